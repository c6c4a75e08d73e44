// The billing screen's own definition blocks for the month field and the
// search button, read through the registry onto real controls.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Btnpesquisa.h"
#include "Dateeditplus.h"
#include "Forms.h"
#include "KorTestApp.h"
#include "Reader.h"
#include "StdCtrls.h"
#include "Sysutils.h"
#include "Shots.h"

namespace {

// Takes two blocks from the screen's definition text, hangs them under a small form definition and
// applies that to a live form, so that real controls get their properties and events from the
// text. The form class registers its handlers by name, and each one just appends its name to
// calls, which shows the test which events arrived. The order is parse, apply, call Loaded on the
// components, show, and only then check.
class TTestKorForm : public TForm {
  DECLARE_CLASSINFO(TTestKorForm)
public:
  explicit TTestKorForm(TComponent* o) : TForm(o) {}
  std::vector<std::string> calls;
};

// The lambdas keep the name as a bare pointer, so it must outlive them, as the string literals
// passed here do. The outer lambda receives the instance and returns a handler bound to it; its
// static_cast holds because these entries are registered only for TTestKorForm.
TMethodInfo Method(const char* name) {
  return TMethodInfo{name, "TNotifyEvent", [name](TComponent& self) {
                       auto* f = static_cast<TTestKorForm*>(&self);
                       return std::any(TNotifyEvent([f, name](TObject*) { f->calls.push_back(name); }));
                     }};
}

const TClassInfo& TTestKorForm::StaticClassInfo() {
  // Built once, on the first call, so later callers share the same object and its method list.
  static TClassInfo info = [] {
    TClassInfo i("TTestKorForm", &TForm::StaticClassInfo(), [](TComponent* o) { return new TTestKorForm(o); });
    for (const char* m : {"rdgFilialClick", "rdgListaFilialClick", "btpFilialClick", "depMesIniChange", "depMesIniExit"})
      i.Methods().push_back(Method(m));
    return i;
  }();
  return info;
}

// Searches depth first, a block before its children, and gives nullptr when no name matches. The
// result points into the tree passed in, so it is valid only while that tree lives unchanged.
const TDefComponent* FindBlock(const TDefComponent& b, const std::string& name) {
  if (b.name == name) return &b;
  for (const TDefComponent& c : b.children)
    if (const TDefComponent* f = FindBlock(c, name)) return f;
  return nullptr;
}

TEST(ScreenDefinition, MonthFieldAndSearchButtonReadAsTheScreenWritesThem) {
  EnsureApplication();
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/screen/TfrmResumoFat.form");
  ASSERT_TRUE(in) << "screen definition not found";
  std::stringstream ss;
  ss << in.rdbuf();
  TDefComponent screen = Reader::Parse(ss.str());

  TDefComponent def;
  def.name = "frmTeste";
  def.className = "TTestKorForm";
  for (const char* n : {"GroupBox1", "depMesIni"}) {
    const TDefComponent* b = FindBlock(screen, n);
    ASSERT_NE(b, nullptr) << n;
    // Stores a copy, nested children included, so def does not depend on the parsed screen.
    def.children.push_back(*b);
  }
  TTestKorForm form(Application);
  form.SetBounds(0, 0, 400, 150);
  Reader::Apply(form, def);
  for (int i = 0; i < form.ComponentCount(); ++i) form.Components(i)->Loaded();
  form.Show();

  auto* dep = dynamic_cast<TDateEditPlus*>(form.FindComponent("depMesIni"));
  ASSERT_NE(dep, nullptr);
  EXPECT_FALSE(dep->ShowDia());
  EXPECT_FALSE(dep->SaveTime());
  EXPECT_EQ(dep->EditStyle(), desUpDown);
  EXPECT_EQ(dep->ValidDateColor(), clBlue);
  EXPECT_EQ(dep->Color(), clInfoBk);
  EXPECT_EQ(dep->NomeSemana().Count(), 7);
  EXPECT_EQ(dep->NomeSemana()[6], "Sábado");
  EXPECT_EQ(dep->ButtonBitmap().Width(), 16);
  EXPECT_EQ(dep->ButtonBitmap().BitsPerPixel(), 8);
  EXPECT_EQ(dep->EditMask(), "99/9999;1;_");

  auto* btp = dynamic_cast<TBtnPesquisa*>(form.FindComponent("btpFilial"));
  ASSERT_NE(btp, nullptr);
  // Compared with the component found by name, which shows that the reference in the text was
  // resolved to the live control.
  EXPECT_EQ(btp->Associate(), form.FindComponent("rdgListaFilial"));
  EXPECT_EQ(btp->Title(), "Filial");
  EXPECT_EQ(btp->EmptyError(), "Não há filial cadastrada.");
  EXPECT_FALSE(btp->Enabled());
  EXPECT_EQ(btp->NumGlyphs(), 2);
  EXPECT_EQ(btp->Glyph().Width(), 32);
  EXPECT_EQ(btp->Glyph().BitsPerPixel(), 16);
  EXPECT_EQ(btp->Hint(), "Pesquisar");
  EXPECT_FALSE(btp->ParentShowHint());

  // The bound events reach the form's methods.
  form.calls.clear();
  dep->SetDate(Sysutils::EncodeDate(2024, 5, 20));
  // Comparing the whole list proves that setting the date raised one change and did not call the
  // exit handler.
  EXPECT_EQ(form.calls, std::vector<std::string>{"depMesIniChange"});
  btp->Press();  // disabled: nothing
  btp->SetEnabled(true);
  btp->Press();
  EXPECT_EQ(form.calls.back(), "btpFilialClick");

  // For a person to look at: the controls as the screen lays them out.
  EXPECT_TRUE(SaveShot(form.Handle()->grab(), "kor_definition.png"));
}

}  // namespace
