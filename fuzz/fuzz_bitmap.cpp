// The bitmap reader of the definitions' binary values: a bitmap whose size
// matches its data, or an EReadError.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Check.h"
#include "Classes.h"
#include "Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap b;
  try {
    b.LoadFromBmpData(std::vector<unsigned char>(data, data + size));
    if (b.Width() <= 0 || b.Height() <= 0) std::abort();
  } catch (const EReadError& e) {
    CheckMessage(e);
    if (!b.Empty()) std::abort();
  }
  return 0;
}
