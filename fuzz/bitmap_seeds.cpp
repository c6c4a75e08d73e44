// Writes every binary value of the given definitions (the glyphs and
// pictures of the forms) into a folder, one file each: the bitmap fuzzer's
// seeds. Usage: fuzz_bitmap_seeds OUT_DIR DEFINITION...
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Classes.h"
#include "Reader.h"

namespace {
int written = 0;

void Write(const std::string& dir, const std::vector<unsigned char>& bin) {
  std::ofstream out(dir + "/bitmap-" + std::to_string(++written), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
}

void Walk(const std::string& dir, const TDefComponent& b) {
  for (const TDefProperty& p : b.props)
    if (p.value.kind == TDefValue::Kind::Binary) Write(dir, p.value.bin);
  for (const TDefComponent& c : b.children) Walk(dir, c);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: fuzz_bitmap_seeds OUT_DIR DEFINITION...\n";
    return 2;
  }
  for (int k = 2; k < argc; ++k) {
    std::ifstream in(argv[k], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    try {
      Walk(argv[1], Reader::Parse(ss.str()));
    } catch (const EReadError& e) {
      std::cerr << argv[k] << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cout << written << " bitmaps\n";
  return 0;
}
