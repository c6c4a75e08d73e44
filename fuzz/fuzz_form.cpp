// The form-definition reader on any text: a tree or a positioned EReadError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Check.h"
#include "Classes.h"
#include "Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Reader::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EReadError& e) {
    CheckMessage(e);
    if (e.Line() < 1 || e.Col() < 1) std::abort();
  }
  return 0;
}
