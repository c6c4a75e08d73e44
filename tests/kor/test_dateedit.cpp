// The month field on a real masked edit box, driven by real key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "Consiste.h"
#include "Dateeditplus.h"
#include "Dialogs.h"
#include "Forms.h"
#include "KorTestApp.h"
#include "StdCtrls.h"
#include "Sysutils.h"

namespace {

using Sysutils::EncodeDate;

class DateEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    form = new TForm(Application);
    form->SetBounds(0, 0, 300, 120);
    field = new TDateEditPlus(form);
    field->SetParent(form);
    field->SetBounds(10, 10, 100, 21);
    other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 40, 100, 21);
    field->SetShowDia(false);
    field->SetSaveTime(false);
    field->SetEditStyle(desUpDown);
    field->SetValidDateColor(clBlue);
    field->OnChange = [this](TObject*) {
      texts.push_back(field->Text());
      valid.push_back(field->IsDateValid());
    };
    form->Show();
  }
  void TearDown() override {
    delete form;
  }
  QLineEdit* Edit() const { return qobject_cast<QLineEdit*>(field->Handle()); }
  void Clear() {
    field->SetText("");
    texts.clear();
    valid.clear();
  }

  TForm* form = nullptr;
  TDateEditPlus* field = nullptr;
  TEdit* other = nullptr;
  std::vector<std::string> texts;
  std::vector<bool> valid;
  std::vector<std::string> messages;
  const Dialogs::TMessageSinkScope sink{[this](Dialogs::MsgKind, const std::string& t) { messages.push_back(t); }};
};

TEST_F(DateEditTest, MonthTypedDigitByDigit) {
  ASSERT_NE(Edit(), nullptr);
  Clear();
  ASSERT_TRUE(Consiste::EmptyString(field->Text()));
  EXPECT_FALSE(field->IsDateValid());
  EXPECT_EQ(field->Date(), 0);
  Edit()->setFocus();
  QTest::keyClick(Edit(), Qt::Key_Home);
  const char* digits = "052024";
  for (int i = 0; digits[i]; ++i) {
    QTest::keyClick(Edit(), digits[i]);
    ASSERT_EQ(texts.size(), static_cast<size_t>(i + 1)) << "one change per digit, digit " << i;
    EXPECT_FALSE(Consiste::EmptyString(texts.back()));
    // Valid only with the last digit of the year.
    EXPECT_EQ(valid.back(), digits[i + 1] == 0) << texts.back();
  }
  EXPECT_EQ(field->Text(), "05/2024");
  EXPECT_EQ(field->Date(), EncodeDate(2024, 5, 1));
  EXPECT_EQ(Edit()->palette().color(QPalette::Text), QColor(0, 0, 255));

  // Erasing the whole text: one change, blank again, no date.
  Edit()->selectAll();
  QTest::keyClick(Edit(), Qt::Key_Backspace);
  EXPECT_TRUE(Consiste::EmptyString(field->Text())) << field->Text();
  EXPECT_FALSE(valid.back());
  EXPECT_EQ(field->Date(), 0);
  EXPECT_NE(Edit()->palette().color(QPalette::Text), QColor(0, 0, 255));
}

TEST_F(DateEditTest, PastingAndSettingTheDateRaiseChange) {
  Clear();
  Edit()->setFocus();
  QTest::keyClick(Edit(), Qt::Key_Home);
  Edit()->insert("112023");  // as a paste does
  EXPECT_EQ(field->Text(), "11/2023");
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(valid.back());
  size_t before = texts.size();
  field->SetDate(EncodeDate(2022, 3, 9) + 0.75);
  EXPECT_GT(texts.size(), before);
  EXPECT_EQ(field->Text(), "03/2022");
  // The day survives while the text still shows the date; the time does not
  // with SaveTime False.
  EXPECT_EQ(field->Date(), EncodeDate(2022, 3, 9));
  field->SetSaveTime(true);
  field->SetDate(EncodeDate(2022, 3, 9) + 0.75);
  EXPECT_EQ(field->Date(), EncodeDate(2022, 3, 9) + 0.75);
  // Setting the null date empties the field.
  field->SetDate(0);
  EXPECT_TRUE(Consiste::EmptyString(field->Text()));
}

TEST_F(DateEditTest, UpAndDownStepTheMonthAcrossYears) {
  field->SetDate(EncodeDate(2023, 12, 31));
  QTest::keyClick(Edit(), Qt::Key_Up);
  EXPECT_EQ(field->Text(), "01/2024");
  EXPECT_EQ(field->Date(), EncodeDate(2024, 1, 31));
  QTest::keyClick(Edit(), Qt::Key_Up);
  EXPECT_EQ(field->Text(), "02/2024");
  EXPECT_EQ(field->Date(), EncodeDate(2024, 2, 29));  // the day kept as far as the month has it
  QTest::keyClick(Edit(), Qt::Key_Down);
  QTest::keyClick(Edit(), Qt::Key_Down);
  EXPECT_EQ(field->Text(), "12/2023");

  // The small arrows do the same.
  auto* up = Edit()->findChild<QToolButton*>("stepUp");
  auto* down = Edit()->findChild<QToolButton*>("stepDown");
  ASSERT_NE(up, nullptr);
  ASSERT_NE(down, nullptr);
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(field->Text(), "01/2024");
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(field->Text(), "12/2023");

  // An invalid text stays; an empty one starts at the current month (on a
  // clock held at a month's last second, which must not move on).
  const Sysutils::TClockScope clock(Sysutils::FixedClock(EncodeDate(2026, 11, 30) + Sysutils::EncodeTime(23, 59, 59)));
  field->SetText("13/2023");
  QTest::keyClick(Edit(), Qt::Key_Up);
  EXPECT_EQ(field->Text(), "13/2023");
  field->SetText("");
  QTest::keyClick(Edit(), Qt::Key_Down);
  EXPECT_EQ(field->GetPrimDia(), EncodeDate(2026, 11, 1));
}

TEST_F(DateEditTest, InvalidMonthsEndTheHandlerWithOneMessageAndTheFocusBack) {
  struct Case {
    std::string text;
  } cases[] = {{"00/2024"}, {"13/2024"}, {"1_/2024"}, {"05/0000"}, {"05/20__"}, {"99/9999"}};
  QApplication::setActiveWindow(form->Handle()->window());
  for (const Case& c : cases) {
    field->SetText(c.text);
    EXPECT_FALSE(field->IsDateValid()) << c.text;
    EXPECT_FALSE(Consiste::EmptyString(field->Text())) << c.text;
    EXPECT_EQ(field->Date(), 0) << c.text;
    other->SetFocus();
    messages.clear();
    bool after = false;
    Forms::Dispatch([&] {
      field->CheckValidDate();
      after = true;
    });
    EXPECT_FALSE(after) << c.text;
    ASSERT_EQ(messages.size(), 1u) << c.text;
    EXPECT_NE(messages[0].find("não é um mês válido"), std::string::npos) << messages[0];
    EXPECT_EQ(field->Handle()->window()->focusWidget(), field->Handle()) << c.text;
  }

  // Empty and valid pass without a message.
  for (std::string t : {"", "07/1999"}) {
    field->SetText(t);
    messages.clear();
    bool after = false;
    Forms::Dispatch([&] {
      field->CheckValidDate();
      after = true;
    });
    EXPECT_TRUE(after) << t;
    EXPECT_TRUE(messages.empty()) << t;
  }
}

// The field's key and resize filter goes before its line edit does: while
// the widget is taken apart no event may reach a field that is gone.
TEST_F(DateEditTest, TheEventFilterGoesBeforeItsLineEdit) {
  QLineEdit* edit = Edit();
  QObject* filter = edit->findChild<QObject*>("dateEditFilter", Qt::FindDirectChildrenOnly);
  ASSERT_NE(filter, nullptr);
  bool editWhole = false, gone = false;
  QObject::connect(filter, &QObject::destroyed, [&] {
    gone = true;
    editWhole = qobject_cast<QLineEdit*>(edit) != nullptr;
  });
  delete field;
  field = nullptr;
  EXPECT_TRUE(gone);
  EXPECT_TRUE(editWhole);
}

TEST_F(DateEditTest, FirstAndLastDayOfTheMonth) {
  struct Case {
    int y, m, last;
  } cases[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2100, 2, 28},
               {2023, 12, 31}, {2024, 1, 31}, {2024, 4, 30}, {1, 1, 31},    {9999, 12, 31}};
  for (bool showDia : {false, true}) {
    field->SetShowDia(showDia);
    for (const Case& c : cases) {
      field->SetDate(EncodeDate(c.y, c.m, 15 > c.last ? c.last : 15));
      EXPECT_EQ(field->GetPrimDia(), EncodeDate(c.y, c.m, 1)) << c.y << "-" << c.m;
      EXPECT_EQ(field->GetUltDia(), EncodeDate(c.y, c.m, c.last)) << c.y << "-" << c.m;
    }
  }
  // Typed text counts as well as SetDate.
  field->SetShowDia(false);
  field->SetText("02/1900");
  EXPECT_EQ(field->GetUltDia(), EncodeDate(1900, 2, 28));
  // The empty field is the null date, 30/12/1899: its month is December 1899.
  field->SetText("");
  EXPECT_EQ(field->GetPrimDia(), EncodeDate(1899, 12, 1));
  EXPECT_EQ(field->GetUltDia(), EncodeDate(1899, 12, 31));
  EXPECT_EQ(Consiste::NomeMes(field->Date()), "Dezembro");
}

TEST_F(DateEditTest, FullDatesWithShowDia) {
  field->SetShowDia(true);
  field->SetDate(EncodeDate(2024, 2, 29));
  EXPECT_EQ(field->Text(), "29/02/2024");
  EXPECT_TRUE(field->IsDateValid());
  EXPECT_EQ(field->Handle()->toolTip().toStdString(), "Quinta");
  for (const char* bad : {"30/02/2024", "29/02/2023", "00/01/2024", "31/04/2024", "1_/01/2024"}) {
    field->SetText(bad);
    EXPECT_FALSE(field->IsDateValid()) << bad;
  }
  field->SetDate(EncodeDate(2023, 12, 31));
  QTest::keyClick(Edit(), Qt::Key_Up);
  EXPECT_EQ(field->Text(), "01/01/2024");
  // Switching back to month and year keeps the month.
  field->SetShowDia(false);
  EXPECT_EQ(field->Text(), "01/2024");
}

TEST_F(DateEditTest, ButtonStyleOpensACalendarThatSetsTheDate) {
  field->SetEditStyle(desButton);
  EXPECT_EQ(Edit()->findChild<QToolButton*>("stepUp"), nullptr);
  auto* b = Edit()->findChild<QToolButton*>("calendar");
  ASSERT_NE(b, nullptr);
  field->SetDate(EncodeDate(2024, 6, 10));
  QTest::mouseClick(b, Qt::LeftButton);
  auto* cal = Edit()->findChild<QCalendarWidget*>();
  ASSERT_NE(cal, nullptr);
  EXPECT_TRUE(cal->isVisible());
  EXPECT_EQ(cal->selectedDate(), QDate(2024, 6, 10));
  texts.clear();
  emit cal->clicked(QDate(2025, 1, 7));
  EXPECT_EQ(field->Text(), "01/2025");
  EXPECT_EQ(texts.size(), 1u);
}

}  // namespace
