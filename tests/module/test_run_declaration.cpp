// The run declaration a screen module carries for `faturamento run`: how it
// reads, the rules it gives the command line, and what it refuses.
#include <gtest/gtest.h>

#include "ModuleFile.h"
#include "ScreenRun.h"

using namespace HostApp;

namespace {
// Options the command line keeps for itself. The parser takes them as its second argument and
// refuses a declaration that declares one of them again, as the '--preview' case below shows.
const std::vector<std::string> kHost = {"--database", "--preview", "--print"};

// Irregular on purpose: a comment, a blank line, one \r\n ending, stray spaces around a step, an
// upper-case action and escaped quotes. The expectations below depend on these details, so tidying
// the text would drop what they cover.
const char* kDeclaration =
    "# comment\n"
    "\n"
    "option --mes MM/AAAA\r\n"
    "option --todas\n"
    "option --lista CÓDIGOS\n"
    "check --mes \"[0-9]{2}/[0-9]{4}\" \"mês '%s' inválido\"\n"
    "one-of --todas --lista \"escolha \\\"--todas\\\" ou --lista\"\n"
    "usage \"[--mes MM/AAAA] (--todas | --lista CÓDIGOS)\"\n"
    "about \"Digita o mês.\"\n"
    "  step --mes  type depMes  \n"
    "step --lista SEARCH btpLista \"falta %s\" \"faltam %s\"\n"
    "step --mes select rdgMes\n"
    "output preview sbtPreview\n";
}  // namespace

TEST(RunDeclaration, ReadsOptionsRulesUsageAndStepsInOrder) {
  TRunDeclaration d = ParseRunDeclaration(kDeclaration, kHost);
  ASSERT_EQ(d.options.size(), 3u);
  // This option's line ends in \r\n, so the match holds only if the carriage return is kept out of
  // the value name.
  EXPECT_EQ(d.options[0].valueName, "MM/AAAA");
  EXPECT_EQ(d.Option("--todas")->valueName, "") << "an option without a value is a flag";
  EXPECT_EQ(d.usage, std::vector<std::string>{"[--mes MM/AAAA] (--todas | --lista CÓDIGOS)"});
  EXPECT_EQ(d.about, std::vector<std::string>{"Digita o mês."});
  ASSERT_EQ(d.steps.size(), 3u);
  EXPECT_EQ(d.steps[0].action, TRunAction::Type);
  // The step's line is indented, has a double space and ends in spaces, none of which may reach
  // the control's name.
  EXPECT_EQ(d.steps[0].control, "depMes");
  EXPECT_EQ(d.steps[1].action, TRunAction::Search) << "actions compared without regard to case";
  EXPECT_EQ(d.steps[1].messages, (std::vector<std::string>{"falta %s", "faltam %s"}));
  EXPECT_EQ(d.steps[2].option, "--mes") << "an option may take several steps";
  ASSERT_NE(d.Output("preview"), nullptr);
  EXPECT_EQ(d.Output("preview")->control, "sbtPreview");
  EXPECT_EQ(d.Output("print"), nullptr);

  // The rules, as the command line meets them.
  using G = std::map<std::string, std::string>;
  // An empty result means the arguments are accepted; a flag is passed with an empty value.
  EXPECT_EQ(d.Refusal(G{{"--mes", "11/2026"}, {"--todas", ""}}), std::nullopt);
  // The pattern wants two digits before the slash and '1/2026' has one; the value given replaces
  // %s in the message.
  EXPECT_EQ(d.Refusal(G{{"--mes", "1/2026"}, {"--todas", ""}}), "mês '1/2026' inválido");
  // Neither option of the one-of is given here and both are in the next check; the same message
  // refuses each, so exactly one must be present. The \" of the declaration comes out as a plain
  // quote.
  EXPECT_EQ(d.Refusal(G{{"--mes", "11/2026"}}), "escolha \"--todas\" ou --lista");
  EXPECT_EQ(d.Refusal(G{{"--todas", ""}, {"--lista", "1"}}), "escolha \"--todas\" ou --lista");
}

TEST(RunDeclaration, BrokenLinesSayWhereAndWhat) {
  // The declaration, and what its refusal says.
  const std::pair<const char*, const char*> cases[] = {
      {"option --mes\nstep --mes type\n", "linha 2: 'step --OPÇÃO AÇÃO CONTROLE [MENSAGEM...]' esperado"},
      {"# ok\nstep --mes type depMes\n", "linha 2: a opção '--mes' não foi declarada"},
      {"option --mes\nstep --mes click depMes\n", "linha 2: ação desconhecida 'click'"},
      {"option --preview ARQUIVO\n", "linha 1: a opção '--preview' é do comando, não da tela"},
      {"option mes\n", "linha 1: 'mes' não é um nome de opção"},
      {"option --mes\noption --mes\n", "linha 2: a opção '--mes' já foi declarada"},
      {"option --mes\ncheck --mes \"[0-9]\" \"x\"\n", "linha 2: a opção '--mes' não leva valor"},
      {"option --mes M\ncheck --mes \"[0-9\" \"x\"\n", "linha 2: padrão inválido '[0-9'"},
      {"usage \"sem fim\n", "linha 1: aspas sem fim"},
      {"output save sbtSalvar\n", "linha 1: saída desconhecida 'save'"},
      {"--mes type depMes\n", "linha 1: declaração desconhecida '--mes'"},
  };
  // Text that parses yields "accepted", which contains none of the expected messages, so a wrongly
  // accepted declaration fails its case.
  auto refusal = [](const char* text) -> std::string {
    try {
      ParseRunDeclaration(text, kHost);
    } catch (const ERunDeclaration& e) {
      return e.what();
    }
    return "accepted";
  };
  for (const auto& [text, says] : cases) EXPECT_NE(refusal(text).find(says), std::string::npos) << refusal(text);
}

// The module carries its declaration in its file, read without loading it.
TEST(RunDeclaration, TheModuleFileCarriesItsOwn) {
  TRunDeclaration d = RunDeclarationOf(kModuleFile, {"--preview"});
  EXPECT_NE(d.Option("--month"), nullptr);
  ASSERT_NE(d.Output("print"), nullptr);
  EXPECT_EQ(d.Output("print")->control, "sbtPrint");
  // A host package declares no run.
  EXPECT_THROW(RunDeclarationOf(kPackageDir + "/_rtl.bpl", {}), ERunDeclaration);
}
