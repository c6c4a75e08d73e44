#include "ScreenRun.h"

#include <algorithm>
#include <sstream>

#include <QString>

#include "Forms.h"
#include "Pesqlista.h"
#include "Resources.h"
#include "StdCtrls.h"
#include "Sysutils.h"

namespace HostApp {

namespace {

const std::pair<const char*, TRunAction> kActions[] = {
    {"type", TRunAction::Type},     {"select", TRunAction::Select}, {"search", TRunAction::Search},
    {"choose", TRunAction::Choose}, {"press", TRunAction::Press},
};

std::vector<std::string> SplitCodes(const std::string& s) {
  std::vector<std::string> r;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    std::string code = Sysutils::Trim(s.substr(start, comma - start));
    if (!code.empty()) r.push_back(code);
    start = comma + 1;
  }
  return r;
}

// 'A', 'B', 'C'
std::string Quoted(const std::vector<std::string>& l) {
  std::string r;
  for (const auto& s : l) r += (r.empty() ? "'" : ", '") + s + "'";
  return r;
}

// Runs an event of the screen the way the toolkit's dispatch does, but keeps
// what happened: a refusal (the silent abort after the screen's message) is
// not the same outcome as an error.
template <class F>
TOutcome Act(F&& f) {
  try {
    f();
    return TOutcome::Done;
  } catch (const EAbort&) {
    return TOutcome::Refused;
  }
}

template <class T>
T* Need(TCustomForm& form, const std::string& name, const char* kind) {
  TComponent* c = form.FindComponent(name);
  if (!c) throw ERunDeclaration("a tela não tem o controle '" + name + "'");
  auto* t = dynamic_cast<T*>(c);
  if (!t) throw ERunDeclaration("o controle '" + name + "' da tela não é " + kind);
  return t;
}

TComponent* Resolve(TCustomForm& form, const TRunStep& s) {
  switch (s.action) {
    case TRunAction::Type: return Need<TCustomEdit>(form, s.control, "um campo de texto");
    case TRunAction::Select: return Need<TRadioButton>(form, s.control, "um botão de opção");
    case TRunAction::Choose: return Need<TComboBox>(form, s.control, "uma lista de escolha");
    case TRunAction::Search:
    case TRunAction::Press: return Need<TControl>(form, s.control, "um botão");
  }
  return nullptr;
}

TOutcome Click(TControl& button) {
  if (!button.OnClick) return TOutcome::Done;
  return Act([&] { button.OnClick(&button); });
}

TOutcome Perform(const TRunStep& s, TComponent* c, const std::string& value,
                 const std::function<void(const std::function<void()>&)>& output) {
  switch (s.action) {
    case TRunAction::Type: {
      // An empty value is typed too: the field erased, as a user may leave it.
      auto* field = static_cast<TCustomEdit*>(c);
      Forms::Dispatch([&] { field->SetFocus(); });
      field->SetText(value);
      // Leaving the field is where a screen checks what was typed.
      if (!field->OnExit) return TOutcome::Done;
      return Act([&] { field->OnExit(field); });
    }
    case TRunAction::Select:
      static_cast<TRadioButton*>(c)->SetChecked(true);
      return TOutcome::Done;
    case TRunAction::Search: {
      std::vector<std::string> wanted = SplitCodes(value);
      std::vector<std::string> missing;
      const Pesqlista::TAnswererScope answers([&](Pesqlista::TSearch& search) {
        search.CheckAll(false);
        missing.clear();
        for (const auto& code : wanted)
          if (!search.SetChecked(code, true) && std::find(missing.begin(), missing.end(), code) == missing.end())
            missing.push_back(code);
        return missing.empty();
      });
      TOutcome o = Click(*static_cast<TControl*>(c));
      if (!missing.empty())
        throw ERunDeclaration((missing.size() == 1 ? "a filial " : "as filiais ") + Quoted(missing) +
                              (missing.size() == 1 ? " não está" : " não estão") + " na lista de filiais");
      return o;
    }
    case TRunAction::Choose: {
      if (value.empty()) return TOutcome::Done;
      auto* list = static_cast<TComboBox*>(c);
      const std::vector<std::string> titles = list->Items().Items();
      // As people type a title in a terminal: without regard to case or
      // accents, whichever normal form their input arrives in.
      const auto plain = [](const std::string& t) {
        QString out;
        for (QChar ch : QString::fromStdString(t).normalized(QString::NormalizationForm_KD))
          if (ch.category() != QChar::Mark_NonSpacing) out += ch;
        return out.toCaseFolded();
      };
      auto it = std::find_if(titles.begin(), titles.end(), [&](const std::string& t) { return plain(t) == plain(value); });
      if (it == titles.end())
        throw ERunDeclaration("não há relatório com o título '" + value + "'; a tela oferece: " + Quoted(titles));
      list->SetItemIndex(static_cast<int>(it - titles.begin()));
      return TOutcome::Done;
    }
    case TRunAction::Press: {
      TOutcome o = TOutcome::Done;
      output([&] { o = Click(*static_cast<TControl*>(c)); });
      return o;
    }
  }
  return TOutcome::Done;
}

}  // namespace

std::vector<TRunStep> ParseRunDeclaration(std::string_view text, const std::vector<std::string>& options) {
  std::vector<TRunStep> steps;
  std::istringstream in{std::string(text)};
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string where = "declaração de execução da tela, linha " + std::to_string(n) + ": ";
    std::istringstream words(line);
    std::string option, action, control, extra;
    if (!(words >> option) || option[0] == '#') continue;
    if (!(words >> action >> control) || (words >> extra))
      throw ERunDeclaration(where + "'OPÇÃO AÇÃO CONTROLE' esperado");
    if (std::find(options.begin(), options.end(), option) == options.end())
      throw ERunDeclaration(where + "a opção '" + option + "' não é do comando");
    auto a = std::find_if(std::begin(kActions), std::end(kActions),
                          [&](const auto& k) { return Sysutils::SameText(k.first, action); });
    if (a == std::end(kActions)) throw ERunDeclaration(where + "ação desconhecida '" + action + "'");
    steps.push_back({option, a->second, control});
  }
  return steps;
}

std::vector<TRunStep> RunDeclarationOf(const TCustomForm& form, const std::vector<std::string>& options) {
  const std::string name = Sysutils::UpperCase(form.ClassName()) + ".RUN";
  auto text = Resources::Find(name);
  if (!text) throw ERunDeclaration(std::string("a tela ") + form.ClassName() + " não declara como ser executada (" +
                                   name + ")");
  return ParseRunDeclaration(*text, options);
}

TOutcome WorkScreen(TCustomForm& form, const std::vector<TRunStep>& steps,
                    const std::map<std::string, std::string>& given,
                    const std::function<void(const std::function<void()>&)>& output) {
  std::vector<std::pair<const TRunStep*, TComponent*>> plan;
  for (const TRunStep& s : steps)
    if (given.count(s.option)) plan.emplace_back(&s, Resolve(form, s));
  for (const auto& [s, c] : plan)
    if (Perform(*s, c, given.at(s->option), output) == TOutcome::Refused) return TOutcome::Refused;
  return TOutcome::Done;
}

}  // namespace HostApp
