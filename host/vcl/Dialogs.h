#pragma once
// Save dialogs, and the one place that shows messages to the user.
#include <functional>
#include <string>

#include "Classes.h"

class TSaveDialog : public TComponent {
  DECLARE_CLASSINFO(TSaveDialog)
public:
  explicit TSaveDialog(TComponent* AOwner);
  std::string FileName, Filter, DefaultExt, Title, InitialDir;
  // Asks for a file name; false when the user cancels.
  bool Execute();
};

namespace Dialogs {
enum class MsgKind { Error, Warning, Information };

// Where messages go: a message box in the GUI (the default when the platform
// has a screen), standard error in a headless run, a recorder in tests.
using MessageSink = std::function<void(MsgKind, const std::string& text)>;
void SetMessageSink(MessageSink sink);  // empty restores the default
void ShowMessage(MsgKind kind, const std::string& text);
void ShowError(const std::string& text);
void ShowInformation(const std::string& text);

// Asks for a line of text; false when cancelled. Tests and headless runs
// answer through SetInputAnswerer.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
using InputAnswerer = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
void SetInputAnswerer(InputAnswerer a);

// True when the platform has no screen a person looks at (offscreen,
// minimal): modal dialogs would wait for nobody.
bool Headless();
}  // namespace Dialogs
