// The month of competence and its name box, typed and left as a user does.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "Consiste.h"
#include "ScreenFixture.h"
#include "Sysutils.h"

namespace {
void Erase(TControl* c) {
  QTest::keyClick(c->Handle(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(c->Handle(), Qt::Key_Backspace);
}
}  // namespace

TEST_F(ScreenTest, TypingAMonthDigitByDigitKeepsTheOldNameUntilTheMonthIsWhole) {
  TfrmResumoFat* f = Open();
  f->depMesIni->SetFocus();
  f->depMesIni->SetDate(Sysutils::EncodeDate(2026, 11, 15));
  ASSERT_EQ(f->edtNmMesIni->Text(), "Novembro");

  Erase(f->depMesIni);
  EXPECT_TRUE(Consiste::EmptyString(f->depMesIni->Text()));
  EXPECT_EQ(f->edtNmMesIni->Text(), "") << "erasing empties the box at once";

  f->edtNmMesIni->SetText("Novembro");  // what the box showed before the erase
  const std::string digits = "032025";
  for (size_t i = 0; i < digits.size(); ++i) {
    QTest::keyClick(f->depMesIni->Handle(), digits[i]);
    if (i + 1 < digits.size()) {
      EXPECT_FALSE(f->depMesIni->IsDateValid()) << i;
      EXPECT_EQ(f->edtNmMesIni->Text(), "Novembro") << "half-typed, step " << i;
    }
  }
  EXPECT_EQ(f->depMesIni->Text(), "03/2025");
  EXPECT_TRUE(f->depMesIni->IsDateValid());
  EXPECT_EQ(f->edtNmMesIni->Text(), "Março");
  EXPECT_TRUE(messages.empty());
}

TEST_F(ScreenTest, LeavingTheField) {
  TfrmResumoFat* f = Open();
  // Empty: the check is made and passes, the box is emptied.
  f->depMesIni->SetFocus();
  Erase(f->depMesIni);
  f->edtNmMesIni->SetText("Novembro");
  f->rdgFilial->SetFocus();
  Pump();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(f->edtNmMesIni->Text(), "");

  // A valid month: its name is written again even when already there.
  f->depMesIni->SetFocus();
  QTest::keyClicks(f->depMesIni->Handle(), "122026");
  f->edtNmMesIni->SetText("");
  f->rdgFilial->SetFocus();
  Pump();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(f->edtNmMesIni->Text(), "Dezembro");

  // Not a month: one message, the focus back in the field, the box as it was.
  f->depMesIni->SetFocus();
  Erase(f->depMesIni);
  f->edtNmMesIni->SetText("Dezembro");
  QTest::keyClicks(f->depMesIni->Handle(), "132026");
  f->rdgFilial->SetFocus();
  Pump();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("13/2026"), std::string::npos) << messages[0];
  EXPECT_EQ(Focused(), f->depMesIni);
  EXPECT_EQ(f->edtNmMesIni->Text(), "Dezembro");
}

TEST_F(ScreenTest, EveryActivationRewritesTheNameFromTheField) {
  TfrmResumoFat* f = Open();
  TForm* other = nullptr;
  Application->CreateForm(other);
  other->SetFormStyle(fsMDIChild);
  other->SetCaption("Outra tela");

  f->depMesIni->SetDate(Sysutils::EncodeDate(2024, 2, 10));
  f->edtNmMesIni->SetText("x");
  other->Show();
  Pump();
  f->Show();
  Pump();
  EXPECT_EQ(f->edtNmMesIni->Text(), "Fevereiro");

  // With the field empty the name is the month of the date it reports then.
  f->depMesIni->SetText("");
  other->Show();
  Pump();
  f->Show();
  Pump();
  EXPECT_EQ(f->edtNmMesIni->Text(), Consiste::NomeMes(f->depMesIni->Date()));
  delete other;
}

TEST_F(ScreenTest, TheInvalidMonthMessageQuotesWhatTheUserTyped) {
  TfrmResumoFat* f = Open();
  struct Case {
    const char* keys;
    const char* quoted;
  } cases[] = {{"0520", "\"05/20\""}, {"132026", "\"13/2026\""}, {"1", "\"1\""}, {"00", "\"00\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    f->depMesIni->SetFocus();
    Erase(f->depMesIni);
    QTest::keyClicks(f->depMesIni->Handle(), c.keys);
    messages.clear();
    f->rdgFilial->SetFocus();
    Pump();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(c.quoted), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find('_'), std::string::npos) << messages[0];
  }
}
