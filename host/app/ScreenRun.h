#pragma once
// The generic runner behind `faturamento run`: a screen module declares, in a
// text resource beside its form definition ("<FORM CLASS>.RUN"), which of its
// controls each option of the command works and how; the runner reads that
// declaration and acts through the toolkit's controls. The host knows no
// screen's controls.
#include <functional>
#include <map>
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

enum class TRunAction {
  Type,    // focus the field, type the value, leave the field
  Select,  // select the radio button
  Search,  // press the button and answer its list search with the value's codes
  Choose,  // choose the item the value names in the list
  Press,   // press the button that gives the command's output
};

struct TRunStep {
  std::string option;  // "--month"
  TRunAction action;
  std::string control;  // the control's name on the form
};

// Lines "OPTION ACTION CONTROL"; blank lines and "#" comments are passed
// over. Every option must be one of `options`.
std::vector<TRunStep> ParseRunDeclaration(std::string_view text, const std::vector<std::string>& options);

// The declaration the form's module carries for its class.
std::vector<TRunStep> RunDeclarationOf(const TCustomForm& form, const std::vector<std::string>& options);

// Refused: the screen turned the request down (its message shown, then the
// silent abort); Done otherwise.
enum class TOutcome { Done, Refused };

// Works the form: the steps of the given options (option -> value, "" for an
// option without one) in declared order, stopping at the first refusal. Every
// control of the given options is looked up before anything is done. A press
// runs inside `output`, which installs where the output goes around it.
TOutcome WorkScreen(TCustomForm& form, const std::vector<TRunStep>& steps,
                    const std::map<std::string, std::string>& given,
                    const std::function<void(const std::function<void()>&)>& output);

}  // namespace HostApp
