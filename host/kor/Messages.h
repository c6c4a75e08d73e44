#pragma once
// TMessages: a form's table of texts by key, so that screens ask for a message
// by name and the words live in the definition.
#include <string>
#include <vector>

#include "Classes.h"

class TMessages : public TComponent {
  DECLARE_CLASSINFO(TMessages)
public:
  explicit TMessages(TComponent* AOwner);

  // Lines "key|text". The text is everything after the first "|", so a text
  // may itself hold "|".
  const TStringList& Messages() const { return messages_; }
  void SetMessages(const TStringList& l) { messages_ = l; }

  // The text of the first entry whose key equals key regardless of case
  // ("DtIni_Inf" finds "DtIni_inf"). A key that no entry has gives the key
  // itself, so a missing entry shows up on screen instead of an empty box.
  std::string Msg(const std::string& key) const;
  // As Msg, with each "%s" of the text replaced by the next argument.
  std::string Msg(const std::string& key, const std::vector<std::string>& args) const;
  // False when no entry has the key.
  bool HasMsg(const std::string& key) const;

private:
  const std::string* Find(const std::string& key) const;
  TStringList messages_;
};

// The unit of the message list; the class itself is global, as the definitions
// name it without a unit. The screen module's unit table takes the name from
// here (cmake/screen-module/UnitTable.cmake).
namespace Mensagens {
inline constexpr const char* UnitName = "Mensagens";
}
