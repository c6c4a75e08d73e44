// The run declaration a screen module carries for `faturamento run`: how it
// reads, and what it refuses.
#include <gtest/gtest.h>

#include "ScreenRun.h"

using namespace HostApp;

namespace {
// The options the parser may accept in these tests. One outside this list, such as '--mes' below,
// is refused even when the rest of its line is well formed.
const std::vector<std::string> kOptions = {"--month", "--todas", "--print"};
}

TEST(RunDeclaration, StepsInOrderCommentsAndBlankLinesPassedOver) {
  // The text mixes both line endings, repeated, leading and trailing spaces, and ends without a
  // newline, so the last step must be kept too.
  auto steps = ParseRunDeclaration("# comment\n\n--month  type depMesIni\r\n--todas SELECT rdgFilial\n"
                                   "  --print press sbtPrint  \n--month press btnOk",
                                   kOptions);
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].option, "--month");
  EXPECT_EQ(steps[0].action, TRunAction::Type);
  EXPECT_EQ(steps[0].control, "depMesIni");
  EXPECT_EQ(steps[1].action, TRunAction::Select) << "actions compared without regard to case";
  EXPECT_EQ(steps[2].control, "sbtPrint");
  EXPECT_EQ(steps[3].option, "--month") << "an option may take several steps";
}

TEST(RunDeclaration, BrokenLinesSayWhereAndWhat) {
  // The declaration, and what its refusal says.
  const std::pair<const char*, const char*> cases[] = {
      {"--month type\n", "linha 1: 'OPÇÃO AÇÃO CONTROLE' esperado"},
      {"# ok\n--month type a b\n", "linha 2: 'OPÇÃO AÇÃO CONTROLE' esperado"},
      {"--mes type depMesIni\n", "linha 1: a opção '--mes' não é do comando"},
      {"--month click depMesIni\n", "linha 1: ação desconhecida 'click'"},
  };
  // Gives the error text, or "accepted" when nothing is thrown; that word contains none of the
  // expected fragments, so a wrongly accepted line fails the search.
  auto refusal = [](const char* text) -> std::string {
    try {
      ParseRunDeclaration(text, kOptions);
    } catch (const ERunDeclaration& e) {
      return e.what();
    }
    return "accepted";
  };
  for (const auto& [text, says] : cases) EXPECT_NE(refusal(text).find(says), std::string::npos) << refusal(text);
}
