// The report-definition reader on any text: a definition, or an EReadError
// that names the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Check.h"
#include "Classes.h"
#include "Qrreport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Qrreport::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.rpt");
  } catch (const EReadError& e) {
    CheckMessage(e, "fuzz.rpt");
  }
  return 0;
}
