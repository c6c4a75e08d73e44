#pragma once
// The generic runner behind `faturamento run`. A screen module declares its
// own headless run in a section of its file (".bplrun", docs/packages.md):
// the options it takes, their values and checks, its usage text, which of
// its controls each option works and how, and the messages of its refusals.
// The host reads that declaration without running the module's code, adds
// its own options (database, output) and acts through the toolkit's
// controls. The host knows no screen's option, control or word.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TCustomForm;

namespace HostApp {

// A declaration that cannot be read, or a screen that lacks what it declares.
struct ERunDeclaration : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the module file keeps its declaration.
constexpr std::string_view RunSection = ".bplrun";

enum class TRunAction {
  Type,    // focus the field, type the value, leave the field
  Select,  // select the radio button
  Search,  // press the button and answer its list search with the value's codes
  Choose,  // choose the item the value names in the list
};

// An option of the screen: "--cliente CÓDIGO", or a flag without a value.
struct TRunOption {
  std::string name;       // "--cliente"
  std::string valueName;  // "CÓDIGO"; empty for a flag
};

// A value the option must match as a whole (ECMAScript), else the message
// with "%s" for the value.
struct TRunCheck {
  std::string option, pattern, message;
};

// Exactly one of the options must be given, else the message.
struct TRunOneOf {
  std::vector<std::string> options;
  std::string message;
};

struct TRunStep {
  std::string option;
  TRunAction action;
  std::string control;  // the control's name on the form
  // The screen's words for what the step cannot do: a search, the codes
  // its list lacks (one, then several); a choice, the value and the items
  // offered. Empty: the host's plain words.
  std::vector<std::string> messages;
};

// What the host's output options press: "preview" (the PDF, the pages as
// text, the sheet) and "print".
struct TRunOutput {
  std::string kind, control;
};

struct TRunDeclaration {
  std::vector<TRunOption> options;
  std::vector<TRunCheck> checks;
  std::vector<TRunOneOf> oneOf;
  std::vector<std::string> usage;  // the options' synopsis, a line each
  std::vector<std::string> about;  // what the run does with them
  std::vector<TRunStep> steps;
  std::vector<TRunOutput> outputs;

  const TRunOption* Option(const std::string& name) const;
  const TRunOutput* Output(const std::string& kind) const;
  // The first rule the given options (option -> value) break, as the
  // screen words it; nullopt when they keep every rule.
  std::optional<std::string> Refusal(const std::map<std::string, std::string>& given) const;
};

// One statement a line (docs/packages.md); blank lines and "#" comments are
// passed over, words are separated by blanks and "..." quotes a text.
// hostOptions are the command's own: a screen may not declare them.
TRunDeclaration ParseRunDeclaration(std::string_view text, const std::vector<std::string>& hostOptions);

// The declaration in the module file at path, read without loading it.
TRunDeclaration RunDeclarationOf(const std::string& modulePath, const std::vector<std::string>& hostOptions);

// Refused: the screen turned the request down (its message shown, then the
// silent abort); Done otherwise.
enum class TOutcome { Done, Refused };

// Works the form: the steps of the given options (option -> value, "" for an
// option without one) in declared order, stopping at the first refusal, and
// then presses the control of the output kind, inside `output`, which
// installs where the output goes around it. Every control is looked up
// before anything is done.
TOutcome WorkScreen(TCustomForm& form, const TRunDeclaration& run, const std::map<std::string, std::string>& given,
                    const std::string& outputKind, const std::function<void(const std::function<void()>&)>& output);

}  // namespace HostApp
