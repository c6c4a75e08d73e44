// The package-identity reader on any file: its tables, or an EPackageError
// naming the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Check.h"
#include "ElfImage.h"

namespace {
// One scratch file per process, rewritten for every input.
const std::string& Scratch() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_package.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}
struct Cleanup {
  ~Cleanup() { std::remove(Scratch().c_str()); }
} cleanup;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = Scratch();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  try {
    HostApp::TElfImage img(path);
    for (const char* name : {".bplinfo", ".dynstr", ".text", ""}) img.Section(name);
    img.Needed();
    img.Exports();
  } catch (const HostApp::EPackageError& e) {
    CheckMessage(e, path);
  }
  return 0;
}
