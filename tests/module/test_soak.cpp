// The module loaded and unloaded many times in one process: under the
// sanitizer build the leak checker fails the test on what a cycle leaves
// behind; in every build each cycle starts from the module's load-time state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Classes.h"
#include "Loader.h"
#include "ModuleFile.h"

using namespace HostApp;

TEST(Soak, AThousandLoadsAndUnloadsOfTheModule) {
  const char* v = std::getenv("FATURAMENTO_SOAK_CYCLES");
  const int cycles = v && *v ? std::max(1, std::atoi(v) / 10) : 1000;
  for (int i = 0; i < cycles; ++i) {
    TPackageModule m(kModuleFile);
    ASSERT_EQ(m.CurrentState(), TPackageModule::State::Initialized) << "cycle " << i;
    ASSERT_NE(Classes::FindClass("TfrmResumoFat"), nullptr) << "cycle " << i;
    m.Unload();
    ASSERT_EQ(Classes::FindClass("TfrmResumoFat"), nullptr) << "cycle " << i;
  }
}
