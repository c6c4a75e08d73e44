/*
 * Reads the section table, needed libraries and exported symbols of an ELF shared library straight
 * from its bytes, without loading it. The constructor opens the file, checks its header and
 * section table and keeps one record per section. Section contents are read only when a query
 * first asks for them, through the descriptor that stays open, and are then cached in the object.
 * The queries rely on the constructor having placed every section inside the file, and a file that
 * breaks a rule raises EPackageError.
 */
#include "ElfImage.h"

#include <cxxabi.h>
#include <elf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace HostApp {

namespace {
// Reads exactly size bytes at offset; false when the file ends first or the
// read fails.
bool ReadExactly(int fd, void* to, size_t size, off_t offset) {
  auto* p = static_cast<char*>(to);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, offset);
    // A signal may interrupt the call before any byte arrives, so that case is retried; a result
    // of 0 is the end of the file. A short read goes on where it stopped: 60 bytes of 100 leave 40
    // to read at offset + 60.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Copies the bytes out because a table inside a string need not be aligned for T. Nothing is
// checked here: the caller ensures that offset + sizeof(T) lies within bytes.
template <class T>
T ReadAt(std::string_view bytes, unsigned long offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

std::string TooLarge(const std::string& what, unsigned long size) {
  return what + " tem " + std::to_string(size) + " bytes, mais que o limite de " + std::to_string(kMaxTableBytes);
}

// A name that does not demangle, such as a plain C one, comes back unchanged. The demangler
// allocates its result with malloc, hence free as the deleter.
std::string Demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                &std::free);
  return status == 0 && d ? std::string(d.get()) : name;
}
}  // namespace

TElfImage::TElfImage(const std::string& path) : path_(path) {
  // Not blocking: a FIFO opened to read waits for a writer that may never
  // come. Whatever is not a regular file is refused before any byte is read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw EPackageError("Não foi possível abrir o arquivo '" + path + "': " + std::strerror(errno) + ".");
  // From here the descriptor has an owner, so a throw further down the constructor still closes
  // it.
  fd_ = std::shared_ptr<const int>(new int(fd), [](const int* f) {
    close(*f);
    delete f;
  });
  struct stat st {};
  if (fstat(fd, &st) != 0) throw EPackageError("Não foi possível abrir o arquivo '" + path + "'.");
  if (!S_ISREG(st.st_mode)) throw EPackageError("O arquivo '" + path + "' não é um arquivo comum: não é lido como pacote.");
  const unsigned long fileSize = static_cast<unsigned long>(st.st_size);

  auto bad = [&](const std::string& why) {
    return EPackageError("O arquivo '" + path + "' não é um pacote válido: " + why + ".");
  };
  // Read from the file as needed; a short read means the file ended.
  auto read = [&](unsigned long offset, unsigned long size, const std::string& why) {
    std::string r(size, '\0');
    if (!ReadExactly(fd, r.data(), size, static_cast<off_t>(offset))) throw bad(why);
    return r;
  };
  if (fileSize < sizeof(Elf64_Ehdr)) throw bad("não é um arquivo ELF");
  const std::string head = read(0, sizeof(Elf64_Ehdr), "não é um arquivo ELF");
  if (std::memcmp(head.data(), ELFMAG, SELFMAG) != 0) throw bad("não é um arquivo ELF");
  // The structures below are copied as they stand, with no byte swapping and no 32-bit layout.
  if (head[EI_CLASS] != ELFCLASS64 || head[EI_DATA] != ELFDATA2LSB)
    throw bad("não é um ELF de 64 bits little-endian");
  auto eh = ReadAt<Elf64_Ehdr>(head, 0);
  if (eh.e_type != ET_DYN) throw bad("não é uma biblioteca compartilhada");
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0) throw bad("sem tabela de seções");
  // Dividing the space that is left avoids a product or sum that could wrap. With 1000 bytes and
  // the table at 900, 100 / 64 gives room for 1 header, so a count of 2 is refused.
  if (eh.e_shoff > fileSize || (fileSize - eh.e_shoff) / sizeof(Elf64_Shdr) < eh.e_shnum)
    throw bad("tabela de seções fora do arquivo");

  const std::string table =
      read(eh.e_shoff, static_cast<unsigned long>(eh.e_shnum) * sizeof(Elf64_Shdr), "tabela de seções fora do arquivo");
  std::vector<Elf64_Shdr> raw;
  for (unsigned i = 0; i < eh.e_shnum; ++i) raw.push_back(ReadAt<Elf64_Shdr>(table, i * sizeof(Elf64_Shdr)));
  // The offset is tested first, so the subtraction cannot go below zero. Sections without file
  // contents are exempt, as their size counts memory only.
  for (const auto& s : raw)
    if (s.sh_type != SHT_NOBITS && (s.sh_offset > fileSize || s.sh_size > fileSize - s.sh_offset))
      throw bad("seção fora do arquivo");
  if (eh.e_shstrndx >= raw.size()) throw bad("sem nomes de seção");
  // A section of no bytes in the file has an offset that points anywhere;
  // the tables read below must hold theirs.
  auto inFile = [&](unsigned long i) { return i < raw.size() && raw[i].sh_type != SHT_NOBITS; };
  if (!inFile(eh.e_shstrndx)) throw bad("a tabela de nomes de seção não tem conteúdo no arquivo");
  for (const auto& s : raw) {
    if (s.sh_type == SHT_DYNAMIC && !inFile(s.sh_link)) throw bad("tabela dinâmica sem nomes no arquivo");
    if (s.sh_type == SHT_DYNSYM && !inFile(s.sh_link)) throw bad("tabela de símbolos dinâmicos sem nomes no arquivo");
  }
  const Elf64_Shdr& names = raw[eh.e_shstrndx];
  if (names.sh_size > kMaxTableBytes) throw bad(TooLarge("a tabela de nomes de seção", names.sh_size));
  const std::string nameBytes = read(names.sh_offset, names.sh_size, "seção fora do arquivo");
  for (const auto& s : raw) {
    const bool nobits = s.sh_type == SHT_NOBITS;
    // With offset and size set to 0, a section without file contents later reads as empty instead
    // of as unrelated bytes.
    Sec sec{"", s.sh_type, nobits ? 0 : s.sh_offset, nobits ? 0 : s.sh_size, s.sh_link, s.sh_entsize};
    // A name offset outside the table leaves the name empty; strnlen stops at the table's end when
    // the terminator is absent.
    if (s.sh_name < names.sh_size) {
      const char* p = nameBytes.data() + s.sh_name;
      sec.name.assign(p, strnlen(p, names.sh_size - s.sh_name));
    }
    secs_.push_back(std::move(sec));
  }
}

// sec must be an element of secs_, not a copy, because its position there is the cache key. The
// view points into the cached string and must not outlive it. The size limit is tested before the
// buffer is allocated.
std::string_view TElfImage::Contents(const Sec& sec) const {
  const size_t index = static_cast<size_t>(&sec - secs_.data());
  auto it = read_.find(index);
  if (it == read_.end()) {
    if (sec.size > kMaxTableBytes)
      throw EPackageError("O arquivo '" + path_ + "' não é um pacote válido: " +
                          TooLarge("a seção '" + sec.name + "'", sec.size) + ".");
    std::string bytes(sec.size, '\0');
    // The headers placed every section inside the file; one that cannot be
    // read now is a file changed under us.
    if (!ReadExactly(*fd_, bytes.data(), sec.size, static_cast<off_t>(sec.offset)))
      throw EPackageError("O arquivo '" + path_ + "' não é um pacote válido: seção fora do arquivo.");
    it = read_.emplace(index, std::move(bytes)).first;
  }
  return it->second;
}

const TElfImage::Sec* TElfImage::FindType(unsigned type) const {
  for (const auto& s : secs_)
    if (s.type == type) return &s;
  return nullptr;
}

// An index past the table gives an empty string, and a last string without a terminator ends with
// the table.
std::string TElfImage::StringAt(const Sec& strtab, unsigned long index) const {
  if (index >= strtab.size) return {};
  const char* p = Contents(strtab).data() + index;
  return std::string(p, strnlen(p, strtab.size - index));
}

// nullopt means that no section has the name; one that exists without bytes gives an empty view.
// The first match wins.
std::optional<std::string_view> TElfImage::Section(std::string_view name) const {
  for (const auto& s : secs_)
    if (s.name == name) return Contents(s);
  return std::nullopt;
}

std::vector<std::string> TElfImage::Needed() const {
  std::vector<std::string> r;
  const Sec* dyn = FindType(SHT_DYNAMIC);
  if (!dyn || dyn->link >= secs_.size()) return r;
  const Sec& strtab = secs_[dyn->link];
  // A trailing partial entry is ignored: entries take 16 bytes, so a size of 40 yields those at 0
  // and 16. DT_NULL ends the list even when the section has room for more.
  for (unsigned long off = 0; off + sizeof(Elf64_Dyn) <= dyn->size; off += sizeof(Elf64_Dyn)) {
    auto d = ReadAt<Elf64_Dyn>(Contents(*dyn), off);
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_NEEDED) r.push_back(StringAt(strtab, d.d_un.d_val));
  }
  return r;
}

std::vector<TElfExport> TElfImage::Exports() const {
  std::vector<TElfExport> r;
  const Sec* dynsym = FindType(SHT_DYNSYM);
  if (!dynsym || dynsym->link >= secs_.size()) return r;
  const Sec& strtab = secs_[dynsym->link];
  std::string_view bytes = Contents(*dynsym);
  for (unsigned long off = 0; off + sizeof(Elf64_Sym) <= bytes.size(); off += sizeof(Elf64_Sym)) {
    auto s = ReadAt<Elf64_Sym>(bytes, off);
    unsigned bind = ELF64_ST_BIND(s.st_info), type = ELF64_ST_TYPE(s.st_info);
    // Undefined symbols are the library's own imports, and local ones cannot be linked to from
    // outside.
    if (s.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE)) continue;
    // Hidden and internal symbols are not visible to other modules, whatever their binding.
    if (ELF64_ST_VISIBILITY(s.st_other) != STV_DEFAULT && ELF64_ST_VISIBILITY(s.st_other) != STV_PROTECTED) continue;
    if (type != STT_FUNC && type != STT_OBJECT && type != STT_GNU_IFUNC) continue;
    TElfExport e;
    e.Name = StringAt(strtab, s.st_name);
    if (e.Name.empty()) continue;
    e.Demangled = Demangle(e.Name);
    // An indirect function counts as a function, since callers use it like one; its resolver picks
    // the implementation at load time.
    e.Function = type == STT_FUNC || type == STT_GNU_IFUNC;
    e.Weak = bind == STB_WEAK;
    r.push_back(std::move(e));
  }
  return r;
}

}  // namespace HostApp
