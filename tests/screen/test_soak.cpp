// The screen opened and closed many times in one process. Under the
// sanitizer build the leak checker looks at what is left when the process
// ends, so a cycle that leaks fails this test there; in every build the last
// cycle must still work like the first.
#include <cstdlib>
#include <map>
#include <string>

#include <QApplication>
#include <QMdiArea>
#include <QWidget>

#include "ScreenFixture.h"
#include "StdCtrls.h"

namespace {
// FATURAMENTO_SOAK_CYCLES lowers or raises the count for a local run.
int Cycles(int standard) {
  const char* v = std::getenv("FATURAMENTO_SOAK_CYCLES");
  return v && *v ? std::max(1, std::atoi(v)) : standard;
}
}  // namespace

TEST_F(ScreenTest, TenThousandOpensAndClosesLeaveTheScreenAsNew) {
  const int cycles = Cycles(10000);
  for (int i = 0; i < cycles; ++i) {
    TfrmResumoFat* f = Open();
    ASSERT_NE(f, nullptr) << "cycle " << i;
    ASSERT_TRUE(f->rdgFilial->Checked()) << "cycle " << i;
    CloseScreen();
    ASSERT_FALSE(*state.FormCriado) << "cycle " << i;
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// What a closed screen might leave behind on what lives on: widgets anywhere,
// windows, objects of the application, of the frame and of its MDI area, and
// forms. The first cycle may make what is made once; the later ones add
// nothing.
TEST_F(ScreenTest, AClosedScreenLeavesNothingOnTheLongLivedObjects) {
  auto counts = [] {
    QWidget* frame = Application->MainForm()->Handle();
    auto* mdi = frame->findChild<QMdiArea*>();
    return std::map<std::string, qsizetype>{
        {"widgets", QApplication::allWidgets().size()},
        {"windows", QApplication::topLevelWidgets().size()},
        {"application's objects", qApp->children().size()},
        {"frame's objects", frame->findChildren<QObject*>().size()},
        {"sub-windows", mdi ? mdi->subWindowList().size() : -1},
        {"forms", Screen->FormCount()},
    };
  };
  Open();
  CloseScreen();
  const auto once = counts();
  for (int i = 0; i < 20; ++i) {
    Open();
    CloseScreen();
  }
  const auto later = counts();
  for (const auto& [what, n] : once) EXPECT_EQ(later.at(what), n) << what;
}
