/*
 * Turns a module's run declaration into rules and steps, then works the screen's form by them.
 * RunDeclarationOf takes the text from the module file and ParseRunDeclaration builds a
 * TRunDeclaration from it line by line. Refusal tests the given options against the declared rules
 * without touching a form; WorkScreen resolves the controls, performs the steps of the given
 * options and presses the output control. Broken declarations, absent controls and values a list
 * lacks leave as ERunDeclaration, while a screen's own abort comes back as TOutcome::Refused.
 */
#include "ScreenRun.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include <QString>

#include "ElfImage.h"
#include "Forms.h"
#include "Pesqlista.h"
#include "StdCtrls.h"
#include "Sysutils.h"

namespace HostApp {

namespace {

const std::pair<const char*, TRunAction> kActions[] = {
    {"type", TRunAction::Type},     {"select", TRunAction::Select}, {"search", TRunAction::Search},
    {"choose", TRunAction::Choose},
};

std::vector<std::string> SplitCodes(const std::string& s) {
  std::vector<std::string> r;
  size_t start = 0;
  // The <= lets an empty text or a trailing comma go through one last empty piece, which the test
  // below drops; start then becomes size + 1 and ends the loop. "A, B,,C" gives A, B and C.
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
  // The class is proved here, before a step runs, so that Perform can use static_cast on the same
  // component.
  auto* t = dynamic_cast<T*>(c);
  if (!t) throw ERunDeclaration("o controle '" + name + "' da tela não é " + kind);
  return t;
}

TComponent* Resolve(TCustomForm& form, const TRunStep& s) {
  switch (s.action) {
    case TRunAction::Type: return Need<TCustomEdit>(form, s.control, "um campo de texto");
    case TRunAction::Select: return Need<TRadioButton>(form, s.control, "um botão de opção");
    case TRunAction::Choose: return Need<TComboBox>(form, s.control, "uma lista de escolha");
    case TRunAction::Search: return Need<TControl>(form, s.control, "um botão");
  }
  return nullptr;
}

// The step's own words for its failure n, else the host's.
std::string Words(const TRunStep& s, size_t n, const std::string& plain, const std::vector<std::string>& args) {
  if (s.messages.empty()) return Sysutils::Format(plain, args);
  // An n past the end falls back to the last message: with a single one, n = 1 becomes min(1, 0) =
  // 0, so the same words serve one code and several.
  return Sysutils::Format(s.messages[std::min(n, s.messages.size() - 1)], args);
}

TOutcome Click(TControl& button) {
  if (!button.OnClick) return TOutcome::Done;
  return Act([&] { button.OnClick(&button); });
}

// Carries out one step on the control Resolve found for it. Only Type and Search run a screen's
// handler through Act, so only they can return Refused; Select and Choose end in Done or an
// exception.
TOutcome Perform(const TRunStep& s, TComponent* c, const std::string& value) {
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
      // The answerer stands in for the user while Click runs, so the scope object must be alive
      // across that call. The list of missing codes is declared outside it because it is needed
      // after the click.
      const Pesqlista::TAnswererScope answers([&](Pesqlista::TSearch& search) {
        // Items checked beforehand are cleared, so that the answer holds the wanted codes and no
        // others; missing starts afresh as well, in case the button opens more than one search.
        search.CheckAll(false);
        missing.clear();
        // A code absent from the list is noted once even if the value repeats it: "X,X" without an
        // X in the list leaves one entry, and so the singular message.
        for (const auto& code : wanted)
          if (!search.SetChecked(code, true) && std::find(missing.begin(), missing.end(), code) == missing.end())
            missing.push_back(code);
        return missing.empty();
      });
      TOutcome o = Click(*static_cast<TControl*>(c));
      // A missing code outranks the click's outcome: it throws even when the screen refused the
      // request.
      if (!missing.empty())
        throw ERunDeclaration(missing.size() == 1
                                  ? Words(s, 0, "%s não está na pesquisa de " + s.control, {Quoted(missing)})
                                  : Words(s, 1, "%s não estão na pesquisa de " + s.control, {Quoted(missing)}));
      return o;
    }
    case TRunAction::Choose: {
      // An empty value leaves the list's present selection as it is.
      if (value.empty()) return TOutcome::Done;
      auto* list = static_cast<TComboBox*>(c);
      const std::vector<std::string> titles = list->Items().Items();
      // As people type a title in a terminal: without regard to case or
      // accents, whichever normal form their input arrives in.
      const auto plain = [](const std::string& t) {
        // Form KD splits an accented letter into its base and a combining mark, which the loop
        // drops; case folding does the rest. "São" and "SAO" both become "sao".
        QString out;
        for (QChar ch : QString::fromStdString(t).normalized(QString::NormalizationForm_KD))
          if (ch.category() != QChar::Mark_NonSpacing) out += ch;
        return out.toCaseFolded();
      };
      // The first title that matches wins if two differ only in case or accents.
      auto it = std::find_if(titles.begin(), titles.end(), [&](const std::string& t) { return plain(t) == plain(value); });
      if (it == titles.end())
        throw ERunDeclaration(Words(s, 0, "'%s' não está entre os itens de " + s.control + ": %s", {value, Quoted(titles)}));
      list->SetItemIndex(static_cast<int>(it - titles.begin()));
      return TOutcome::Done;
    }
  }
  return TOutcome::Done;
}

// A line's words: blanks separate them, "..." quotes a text in which \" and
// \\ stand for themselves. false for an unclosed quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) return true;
    std::string w;
    if (line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) return false;
        if (line[i] == '"') break;
        // The backslash is skipped and the next character taken literally, so an escaped quote
        // does not reach the test that ends the text.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        w += line[i];
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
    }
    words.push_back(std::move(w));
  }
}

}  // namespace

const TRunOption* TRunDeclaration::Option(const std::string& name) const {
  for (const auto& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

const TRunOutput* TRunDeclaration::Output(const std::string& kind) const {
  for (const auto& o : outputs)
    if (o.kind == kind) return &o;
  return nullptr;
}

// Checks come before the one-of rules, each group in declared order. An option that wasn't given
// passes its check; whether it had to be given is a matter for one-of.
std::optional<std::string> TRunDeclaration::Refusal(const std::map<std::string, std::string>& given) const {
  for (const auto& c : checks) {
    auto v = given.find(c.option);
    if (v != given.end() && !std::regex_match(v->second, std::regex(c.pattern)))
      return Sysutils::Format(c.message, {v->second});
  }
  for (const auto& r : oneOf) {
    size_t n = 0;
    for (const auto& o : r.options) n += given.count(o);
    // The count adds 0 or 1 for an option, so none given (0) and two given (2) both break the
    // rule.
    if (n != 1) return r.message;
  }
  return std::nullopt;
}

TRunDeclaration ParseRunDeclaration(std::string_view text, const std::vector<std::string>& hostOptions) {
  TRunDeclaration d;
  std::istringstream in{std::string(text)};
  std::string line;
  std::vector<std::string> w;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string where = "declaração de execução da tela, linha " + std::to_string(n) + ": ";
    auto fail = [&](const std::string& what) { return ERunDeclaration(where + what); };
    if (!SplitWords(line, w)) throw fail("aspas sem fim");
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& verb = w[0];
    // Every option named after the verb must be the screen's own, declared
    // on an earlier line.
    auto declared = [&](const std::string& o) {
      if (!d.Option(o)) throw fail("a opção '" + o + "' não foi declarada");
    };
    auto count = [&](size_t lo, size_t hi, const char* form) {
      if (w.size() < lo || w.size() > hi) throw fail(std::string("'") + form + "' esperado");
    };
    if (verb == "option") {
      count(2, 3, "option --OPÇÃO [VALOR]");
      const std::string& o = w[1];
      if (o.size() < 3 || o.compare(0, 2, "--") != 0 || o.find('=') != std::string::npos)
        throw fail("'" + o + "' não é um nome de opção (--nome)");
      if (std::find(hostOptions.begin(), hostOptions.end(), o) != hostOptions.end())
        throw fail("a opção '" + o + "' é do comando, não da tela");
      if (d.Option(o)) throw fail("a opção '" + o + "' já foi declarada");
      d.options.push_back({o, w.size() == 3 ? w[2] : ""});
    } else if (verb == "check") {
      count(4, 4, "check --OPÇÃO PADRÃO MENSAGEM");
      declared(w[1]);
      if (d.Option(w[1])->valueName.empty()) throw fail("a opção '" + w[1] + "' não leva valor");
      try {
        // Compiled only to prove the pattern valid, so that Refusal can build it again later from
        // the same text.
        const std::regex compiled(w[2]);
      } catch (const std::regex_error&) {
        throw fail("padrão inválido '" + w[2] + "'");
      }
      d.checks.push_back({w[1], w[2], w[3]});
    } else if (verb == "one-of") {
      count(3, 64, "one-of --OPÇÃO... MENSAGEM");
      // Between the verb and the last word, the message, stand the options: one-of --a --b TEXT
      // gives --a and --b.
      TRunOneOf r{{w.begin() + 1, w.end() - 1}, w.back()};
      for (const auto& o : r.options) declared(o);
      d.oneOf.push_back(std::move(r));
    } else if (verb == "usage" || verb == "about") {
      count(2, 2, "usage|about TEXTO");
      (verb == "usage" ? d.usage : d.about).push_back(w[1]);
    } else if (verb == "step") {
      count(4, 6, "step --OPÇÃO AÇÃO CONTROLE [MENSAGEM...]");
      declared(w[1]);
      auto a = std::find_if(std::begin(kActions), std::end(kActions),
                            [&](const auto& k) { return Sysutils::SameText(k.first, w[2]); });
      if (a == std::end(kActions)) throw fail("ação desconhecida '" + w[2] + "'");
      d.steps.push_back({w[1], a->second, w[3], {w.begin() + 4, w.end()}});
    } else if (verb == "output") {
      count(3, 3, "output preview|print CONTROLE");
      if (w[1] != "preview" && w[1] != "print") throw fail("saída desconhecida '" + w[1] + "'");
      if (d.Output(w[1])) throw fail("a saída '" + w[1] + "' já foi declarada");
      d.outputs.push_back({w[1], w[2]});
    } else {
      throw fail("declaração desconhecida '" + verb + "'");
    }
  }
  return d;
}

TRunDeclaration RunDeclarationOf(const std::string& modulePath, const std::vector<std::string>& hostOptions) {
  TElfImage image(modulePath);
  auto text = image.Section(RunSection);
  if (!text) throw ERunDeclaration("o módulo '" + modulePath + "' não declara como a tela é executada");
  // The section holds the text with the compiler's closing zero.
  std::string_view t = *text;
  while (!t.empty() && t.back() == '\0') t.remove_suffix(1);
  // The parser copies the text and the result owns its strings, so nothing of image or text is
  // needed after the return.
  return ParseRunDeclaration(t, hostOptions);
}

TOutcome WorkScreen(TCustomForm& form, const TRunDeclaration& run, const std::map<std::string, std::string>& given,
                    const std::string& outputKind, const std::function<void(const std::function<void()>&)>& output) {
  const TRunOutput* out = run.Output(outputKind);
  if (!out) throw ERunDeclaration("a tela não declara a saída '" + outputKind + "'");
  auto* press = Need<TControl>(form, out->control, "um botão");
  std::vector<std::pair<const TRunStep*, TComponent*>> plan;
  // The map is sorted by option name, so the order must come from run.steps. A step whose option
  // wasn't given isn't resolved, and its control may then be absent from the form.
  for (const TRunStep& s : run.steps)
    if (given.count(s.option)) plan.emplace_back(&s, Resolve(form, s));
  for (const auto& [s, c] : plan)
    if (Perform(*s, c, given.at(s->option)) == TOutcome::Refused) return TOutcome::Refused;
  // The outcome starts as Done and changes only if output calls the function it is handed.
  TOutcome o = TOutcome::Done;
  output([&] { o = Click(*press); });
  return o;
}

}  // namespace HostApp
