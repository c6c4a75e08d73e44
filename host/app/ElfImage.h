#pragma once
// Reads a package file as the dynamic loader would see it, without loading
// it: its sections, its dynamic dependencies and its exported symbols.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "System.h"

namespace HostApp {

// A package file that cannot be read, checked or loaded; the message names
// the file or the package at fault.
class EPackageError : public Exception {
public:
  using Exception::Exception;
};

struct TElfExport {
  std::string Name;       // as the dynamic loader finds it
  std::string Demangled;  // the C++ spelling; Name when it is not mangled
  bool Function = false;  // code; otherwise data (variables, type information)
  bool Weak = false;      // an inline or template copy that any user may also hold
};

// The most bytes any one table or section of a package is read with (the
// section names, the dynamic table and its symbols and names, the package's
// own sections): far above what a package holds, and a bound on what a
// damaged header can make the reader allocate.
inline constexpr unsigned long kMaxTableBytes = 16ul << 20;

class TElfImage {
public:
  // Reads the file's headers and section names only; a section's bytes are
  // read when first asked for. Raises EPackageError for a file that is not a
  // 64-bit little-endian ELF shared object or whose tables run off its end.
  explicit TElfImage(const std::string& path);

  const std::string& Path() const { return path_; }
  // The contents of the named section; nullopt when the file has none.
  std::optional<std::string_view> Section(std::string_view name) const;
  // DT_NEEDED entries, in the file's order.
  std::vector<std::string> Needed() const;
  // Defined global and weak symbols of the dynamic symbol table, in table
  // order.
  std::vector<TElfExport> Exports() const;

private:
  struct Sec {
    std::string name;
    unsigned type;
    unsigned long offset, size, link, entsize;
  };
  std::string_view Contents(const Sec& sec) const;
  const Sec* FindType(unsigned type) const;
  std::string StringAt(const Sec& strtab, unsigned long index) const;

  std::string path_;
  std::shared_ptr<const int> fd_;  // open for the sections read later
  std::vector<Sec> secs_;
  // Sections already read, by their index; a node map keeps the views
  // handed out valid as more are read.
  mutable std::map<size_t, std::string> read_;
};

}  // namespace HostApp
