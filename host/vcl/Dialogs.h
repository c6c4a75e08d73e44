#pragma once
// Save dialogs, and the one place that shows messages to the user.
#include <functional>
#include <memory>
#include <string>

#include "Classes.h"
#include "Scoped.h"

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

// Where messages go: a message box in the GUI (outside every scope, when the
// platform has a screen; standard error when it has none), or what a headless
// run or a test installs for its scope (Scoped.h):
//   const Dialogs::TMessageSinkScope recorder([&](MsgKind, const std::string& t) { got.push_back(t); });
using MessageSink = std::function<void(MsgKind, const std::string& text)>;
Rtl::TScoped<MessageSink>& MessageSinkSetting();
using TMessageSinkScope = Rtl::TScope<MessageSink, &MessageSinkSetting>;
void ShowMessage(MsgKind kind, const std::string& text);
void ShowError(const std::string& text);
void ShowInformation(const std::string& text);

// Asks for a line of text; false when cancelled. Tests and headless runs
// answer within a TInputAnswererScope.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
using InputAnswerer = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
Rtl::TScoped<InputAnswerer>& InputAnswererSetting();
using TInputAnswererScope = Rtl::TScope<InputAnswerer, &InputAnswererSetting>;

// True when the platform has no screen a person looks at (offscreen,
// minimal): modal dialogs would wait for nobody.
bool Headless();

// Held around a modal dialog: when it ends (the dialog closed) the window
// that opened it is active again and the control that had the focus has it
// back, as if it had never left (no OnExit, no OnEnter).
class TFocusKeeper {
public:
  TFocusKeeper();
  ~TFocusKeeper();
  TFocusKeeper(const TFocusKeeper&) = delete;
  TFocusKeeper& operator=(const TFocusKeeper&) = delete;

private:
  struct Kept;
  std::unique_ptr<Kept> kept_;
};
}  // namespace Dialogs
