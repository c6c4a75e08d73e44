// The screen opened and closed many times in one process. Under the
// sanitizer build the leak checker looks at what is left when the process
// ends, so a cycle that leaks fails this test there; in every build the last
// cycle must still work like the first.
#include <cstdlib>
#include <string>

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
