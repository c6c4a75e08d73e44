// The search button: OnClick only while enabled, by mouse or keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QToolButton>
#include <QTest>
#include <QWidget>

#include "Btnpesquisa.h"
#include "Forms.h"
#include "KorTestApp.h"
#include "StdCtrls.h"

namespace {

// Puts a radio button and the search button on a shown form, with the radio button as the
// associate whose key events also count. The tests press the button by mouse, by keys on either
// control or by Press(), then read the click count and last sender that the handler from SetUp
// records. Other tests check the icons taken from a two-glyph bitmap and the properties registered
// for the class.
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
  // Only the form is deleted: both controls were constructed with it as their owner.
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
  // F2 goes to the associate, not to the button, so a disabled button must also refuse a press
  // that arrives through the other control.
  QTest::keyClick(lista->Handle(), Qt::Key_F2);
  btn->Press();
  EXPECT_EQ(clicks, 0);

  btn->SetEnabled(true);
  QTest::mouseClick(w, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, btn);
  QTest::keyClick(lista->Handle(), Qt::Key_F2);
  EXPECT_EQ(clicks, 2);
  // Space and Return on the button itself add one click each, taking the count from 2 to 4.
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
    // The first press has before at 1, so go becomes false and OnClick is held back; the second
    // has it at 2 and goes through.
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
    // Counted before the throw, so the total shows that the handler ran: 1 from the earlier press,
    // then the mouse and F2 make 3.
    ++clicks;
    throw EAbort();
  };
  QTest::mouseClick(btn->Handle(), Qt::LeftButton);
  QTest::keyClick(lista->Handle(), Qt::Key_F2);
  EXPECT_EQ(clicks, 3);
}

// A 24-bit BMP of w x h: the left half red, the right half green, the bottom
// row blue (the colour that glyphs take as their transparent background).
std::vector<unsigned char> TwoGlyphBmp(int w, int h) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 32 gives 96 with no padding, a width
  // of 3 gives 9 rounded up to 12.
  int row = (w * 3 + 3) / 4 * 4;
  int size = 54 + row * h;
  std::vector<unsigned char> b(static_cast<size_t>(size), 0);
  auto put32 = [&](int at, int v) {
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  // The pixels start at 54, after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t at = static_cast<size_t>(54 + y * row + x * 3);  // B, G, R
      if (y == 0) b[at] = 255;  // rows are stored bottom-up
      else if (x < w / 2) b[at + 2] = 255;
      else b[at + 1] = 255;
    }
  return b;
}

TEST_F(BtnPesquisaTest, FirstGlyphEnabledSecondDisabled) {
  TBitmap glyph;
  glyph.LoadFromBmpData(TwoGlyphBmp(32, 16));
  btn->SetGlyph(glyph);
  btn->SetNumGlyphs(2);
  auto* tb = qobject_cast<QToolButton*>(btn->Handle());
  ASSERT_NE(tb, nullptr);
  // Two glyphs in a 32 x 16 bitmap are 16 x 16 each, and the pixel at 8, 8 lies well clear of the
  // blue bottom row.
  QImage on = tb->icon().pixmap(16, 16, QIcon::Normal).toImage();
  QImage off = tb->icon().pixmap(16, 16, QIcon::Disabled).toImage();
  EXPECT_EQ(on.pixelColor(8, 8), QColor(255, 0, 0));
  EXPECT_EQ(off.pixelColor(8, 8), QColor(0, 255, 0));
  btn->SetEnabled(false);
  EXPECT_FALSE(tb->isEnabled());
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
