#pragma once
// What every harness holds the readers to beyond "no crash": a refusal is
// the reader's own error, and its message is whole text, never cut short by
// a byte of the input.
#include <cstdlib>
#include <cstring>
#include <string>

#include "System.h"

inline void CheckMessage(const Exception& e, const std::string& mustName = {}) {
  std::string m = e.what();
  if (m.empty() || m.size() != std::strlen(e.what())) std::abort();
  if (!mustName.empty() && m.find(mustName) == std::string::npos) std::abort();
}
