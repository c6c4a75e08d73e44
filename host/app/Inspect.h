#pragma once
// The printouts of `faturamento inspect`, apart from the command line so the
// tests compare the very same text.
#include <ostream>
#include <string>

#include "ElfImage.h"
#include "Settings.h"

class TComponent;

namespace HostApp {

// The package identity, one field a line, the lists in their order, then the
// module's exports; reads the file only.
void PrintIdentity(std::ostream& out, const TElfImage& image);

// The live form: one line per component (name, class, parent, left, top,
// width, height, tab order), then each component's other properties as the
// definitions left them, its message list and its query texts.
void PrintForm(std::ostream& out, TComponent& form);

// Loads the module, creates the form of class formClass on the database of
// the settings (those of the command line over the file), prints it, closes
// it and unloads the module.
int InspectForm(std::ostream& out, const Settings::TOverrides& given, const std::string& module,
                const std::string& formClass);

}  // namespace HostApp
