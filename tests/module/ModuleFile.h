#pragma once
// Where the tests find the module and the host's packages.
#include <string>

inline const std::string kModuleFile = MODULE_FILE;
inline const std::string kPackageDir = PACKAGE_DIR;
inline const char* const kRequired[] = {"_kor.bpl", "_rtl.bpl", "_qr.bpl", "_lib.bpl",
                                        "_ger.bpl", "_frm.bpl", "_db.bpl", "_vcl.bpl"};

#include <cstdlib>
#include <filesystem>

// A directory of its own under /tmp, removed with its contents.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "modtestXXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};
