// Consiste's routines and the message list, on the screen's own table.
#include <gtest/gtest.h>

#include <vector>

#include "Consiste.h"
#include "Dialogs.h"
#include "Messages.h"
#include "Sysutils.h"

namespace {

struct Recorder {
  std::vector<std::pair<Dialogs::MsgKind, std::string>> got;
  // The lambda holds this Recorder's own address, so a Recorder must not be copied or moved once
  // built. got is declared before sink, so it exists before the first message can arrive and is
  // destroyed only after the sink has gone.
  const Dialogs::TMessageSinkScope sink{[this](Dialogs::MsgKind k, const std::string& t) { got.emplace_back(k, t); }};
};

// A text counts as empty when it holds nothing but blanks and mask characters, here slash,
// underscore, dot, dash and bar. One digit anywhere is enough to make it filled, as in "__/_0__",
// and so is a letter, accented ones included.
TEST(EmptyString, BlankMaskTextsAreEmptyAndADigitIsNot) {
  struct Case {
    const char* text;
    bool empty;
  } cases[] = {
      {"", true},          {"  /    ", true},   {"__/____", true},  {"  /  /    ", true}, {"__.__-___", true},
      {" ", true},         {"|", true},         {"0_/____", false}, {"  /   1", false},   {"05/2024", false},
      {"|0001|", false},   {"a", false},        {"É", false},       {"__/_0__", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Consiste::EmptyString(c.text), c.empty) << '"' << c.text << '"';
}

TEST(NomeMes, AllTwelveMonthsAndTheNullDate) {
  const char* names[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                         "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
  // Month 1 is compared with names[0]. The second date is the month's last day plus 0.99, for
  // January 31/01/1999 at about 23:45, so rounding the fraction up would give the next month's
  // name and fail.
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(Consiste::NomeMes(Sysutils::EncodeDate(2024, m, 1)), names[m - 1]);
    // The time of day and the last day change nothing.
    EXPECT_EQ(Consiste::NomeMes(Sysutils::EncodeDate(1999, m, Sysutils::DaysInMonth(1999, m)) + 0.99), names[m - 1]);
  }
  EXPECT_EQ(Consiste::NomeMes(0), "Dezembro");  // 30/12/1899
}

TEST(MensErro, TrueShowsOnceThenAbortsFalseOnlyShows) {
  Recorder rec;
  // Stays false only if the exception leaves MensErro before the next statement runs.
  bool after = false;
  EXPECT_THROW(
      {
        Consiste::MensErro("Filial deve ser informada.", true);
        after = true;
      },
      EAbort);
  EXPECT_FALSE(after);
  EXPECT_NO_THROW(Consiste::MensErro("Aviso", false));
  // One message from each call: the aborting one is shown once, not again when EAbort is caught.
  // The ASSERT stops the test before got is indexed past its end.
  ASSERT_EQ(rec.got.size(), 2u);
  EXPECT_EQ(rec.got[0].first, Dialogs::MsgKind::Error);
  EXPECT_EQ(rec.got[0].second, "Filial deve ser informada.");
  EXPECT_EQ(rec.got[1].second, "Aviso");
}

TEST(TMessages, KeysIgnoreCaseTextIsAfterTheFirstBar) {
  TMessages m(nullptr);
  m.SetMessages(TStringList{
      "Arq_Rel_Err|O arquivo contendo a definição do relatório de código '%s' não foi encontrado no diretório '%s'.",
      "NovoPrompt|Informe o título do relatório:",
      "Filial|Filial",
      "Pipe|a|b|c",
      "Vazio|",
      "sem barra",
      "DtIni_inf|Mês de Competência deve ser informado.",
      "dtini_INF|segunda entrada com a mesma chave",
  });
  EXPECT_EQ(m.Msg("DtIni_Inf"), "Mês de Competência deve ser informado.");  // first match wins
  EXPECT_EQ(m.Msg("NOVOPROMPT"), "Informe o título do relatório:");
  EXPECT_EQ(m.Msg("Filial"), "Filial");
  // Only the first bar separates: "Pipe|a|b|c" is the key "Pipe" with the text "a|b|c".
  EXPECT_EQ(m.Msg("Pipe"), "a|b|c");
  // An entry with no text gives "", whereas an absent key gives the key itself, so HasMsg is what
  // tells that the entry exists.
  EXPECT_EQ(m.Msg("Vazio"), "");
  EXPECT_TRUE(m.HasMsg("Vazio"));
  // A missing key shows itself; a line without "|" is no entry.
  EXPECT_EQ(m.Msg("Filial_xyz"), "Filial_xyz");
  EXPECT_FALSE(m.HasMsg("sem barra"));
  // The arguments fill the %s marks from left to right.
  EXPECT_EQ(m.Msg("Arq_Rel_Err", {"FAI13000", "/rel"}),
            "O arquivo contendo a definição do relatório de código 'FAI13000' não foi encontrado no diretório '/rel'.");
}

TEST(TMessages, RegisteredForTheDefinitions) {
  const TClassInfo* ci = Classes::FindClass("tmessages");
  ASSERT_NE(ci, nullptr);
  ASSERT_TRUE(ci->CanCreate());
  for (const char* p : {"Messages", "Left", "Top"}) EXPECT_NE(ci->FindProp(p), nullptr) << p;
}

}  // namespace
