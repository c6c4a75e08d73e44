#pragma once
// Checks and messages shared by every screen of the host.
#include <string>

#include "System.h"

namespace Consiste {

// True for "" and for the text of a masked field left blank: a text counts as
// empty while it holds no letter and no digit, whatever literals ("/", "-")
// and blank characters ("_", " ") the mask put there.
bool EmptyString(const std::string& s);

// Shows text as an error through the host's one message place. With Abort
// True it then raises the silent abort (EAbort), which ends the running
// handler together with its callers; the event dispatch swallows it, so one
// action shows at most one message. With False it only shows.
void MensErro(const std::string& text, bool Abort);

// Portuguese name of the date's month: "Janeiro" ... "Dezembro". The null
// date 0 (30/12/1899) gives "Dezembro".
std::string NomeMes(TDateTime d);

}  // namespace Consiste
