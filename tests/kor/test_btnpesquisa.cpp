// The search button: OnClick only while enabled, by mouse or keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include "Btnpesquisa.h"
#include "Forms.h"
#include "KorTestApp.h"
#include "StdCtrls.h"

namespace {

class BtnPesquisaTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    form = new TForm(Application);
    form->SetBounds(0, 0, 200, 80);
    lista = new TRadioButton(form);
    lista->SetParent(form);
    lista->SetBounds(4, 16, 49, 17);
    btn = new TBtnPesquisa(form);
    btn->SetParent(form);
    btn->SetBounds(60, 14, 21, 21);
    btn->SetAssociate(lista);
    btn->OnClick = [this](TObject* s) {
      ++clicks;
      sender = s;
    };
    form->Show();
  }
  void TearDown() override { delete form; }

  TForm* form = nullptr;
  TRadioButton* lista = nullptr;
  TBtnPesquisa* btn = nullptr;
  int clicks = 0;
  TObject* sender = nullptr;
};

TEST_F(BtnPesquisaTest, ClickOnlyWhileEnabledByMouseAndKeys) {
  QWidget* w = btn->Handle();
  ASSERT_NE(w, nullptr);
  btn->SetEnabled(false);
  QTest::mouseClick(w, Qt::LeftButton);
  QTest::keyClick(lista->Handle(), Qt::Key_F2);
  btn->Press();
  EXPECT_EQ(clicks, 0);

  btn->SetEnabled(true);
  QTest::mouseClick(w, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, btn);
  QTest::keyClick(lista->Handle(), Qt::Key_F2);
  EXPECT_EQ(clicks, 2);
  QTest::keyClick(w, Qt::Key_Space);
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_EQ(clicks, 4);
  // Other keys on the associate are its own.
  QTest::keyClick(lista->Handle(), Qt::Key_F3);
  EXPECT_EQ(clicks, 4);
}

TEST_F(BtnPesquisaTest, BeforePesqMayStopThePressAndErrorsStayInside) {
  btn->SetEnabled(true);
  int before = 0;
  btn->OnBeforePesq = [&](TObject*, bool& go) {
    ++before;
    go = before > 1;
  };
  btn->Press();
  EXPECT_EQ(before, 1);
  EXPECT_EQ(clicks, 0);
  btn->Press();
  EXPECT_EQ(clicks, 1);
  // An abort in the handler ends it quietly; nothing escapes the mouse or the
  // keyboard into Qt's event loop.
  btn->OnClick = [this](TObject*) {
    ++clicks;
    throw EAbort();
  };
  QTest::mouseClick(btn->Handle(), Qt::LeftButton);
  QTest::keyClick(lista->Handle(), Qt::Key_F2);
  EXPECT_EQ(clicks, 3);
}

TEST_F(BtnPesquisaTest, RegisteredWithEveryDefinitionProperty) {
  const TClassInfo* ci = Classes::FindClass("TBtnPesquisa");
  ASSERT_NE(ci, nullptr);
  for (const char* p : {"Enabled", "Hint", "ParentShowHint", "Glyph", "NumGlyphs", "Associate", "Title", "EmptyError",
                        "OnClick", "OnBeforePesq", "Left", "Top", "Width", "Height"})
    EXPECT_NE(ci->FindProp(p), nullptr) << p;
  EXPECT_EQ(ci->FindProp("Associate")->phase, TPropInfo::Phase::Reference);
}

}  // namespace
