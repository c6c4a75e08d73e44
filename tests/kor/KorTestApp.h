#pragma once
// The toolkit's application for tests, made once per test program.
#include "Forms.h"

inline void EnsureApplication() {
  static int argc = 1;
  static char name[] = "test_kor";
  static char* argv[] = {name, nullptr};
  if (!Application) Forms::InitApplication(argc, argv);
}
