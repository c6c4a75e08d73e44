// Package files damaged on purpose: each is refused with the reader's own
// message naming the file, and one bad file beside the executable leaves the
// other modules usable.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "../HostProcess.h"
#include "ElfImage.h"
#include "Loader.h"
#include "ModuleFile.h"
#include "ModuleMenu.h"

using namespace HostApp;
namespace fs = std::filesystem;

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The module's bytes with its header and section headers at hand, for the
// cases to damage.
struct TFile {
  std::string bytes = ReadAll(kModuleFile);
  // When set, the file is made this long with a hole after its bytes.
  unsigned long long sparseTo = 0;
  Elf64_Ehdr& Header() { return *reinterpret_cast<Elf64_Ehdr*>(bytes.data()); }
  Elf64_Shdr* Sections() { return reinterpret_cast<Elf64_Shdr*>(bytes.data() + Header().e_shoff); }
  unsigned Index(const char* name) {
    const char* names = bytes.data() + Sections()[Header().e_shstrndx].sh_offset;
    for (unsigned i = 0; i < Header().e_shnum; ++i)
      if (std::strcmp(names + Sections()[i].sh_name, name) == 0) return i;
    throw std::runtime_error(std::string("no section ") + name);
  }
  Elf64_Shdr& Section(const char* name) { return Sections()[Index(name)]; }
};

struct TCase {
  const char* file;  // what is wrong with it, as a file name
  std::function<void(TFile&)> damage;
  const char* says;
};

// The named section made one of no bytes in the file, its offset far past
// the end.
std::function<void(TFile&)> NoBytes(const char* name) {
  return [name](TFile& f) {
    auto& s = f.Section(name);
    s.sh_type = SHT_NOBITS;
    s.sh_offset = 1ull << 40;
  };
}

// The section names moved into a hole past the file's bytes, the table
// claiming size bytes: the file is that much larger, and holds nothing.
std::function<void(TFile&)> NamesInAHole(unsigned long size) {
  return [size](TFile& f) {
    auto& s = f.Section(".shstrtab");
    s.sh_offset = (f.bytes.size() + 4095) / 4096 * 4096;
    s.sh_size = size;
    f.sparseTo = s.sh_offset + size;
  };
}

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"nomes-sem-bytes.bpl", NoBytes(".shstrtab"), "nomes de seção"},
      {"nomes-apos-o-fim.bpl", [](TFile& f) { f.Section(".shstrtab").sh_offset = f.bytes.size() + 16; },
       "seção fora do arquivo"},
      {"nomes-tamanho-que-da-a-volta.bpl",
       [](TFile& f) {
         auto& s = f.Section(".shstrtab");
         s.sh_offset = 64;
         s.sh_size = ~0ull - 32;
       },
       "seção fora do arquivo"},
      {"indice-dos-nomes-fora-da-tabela.bpl", [](TFile& f) { f.Header().e_shstrndx = f.Header().e_shnum; },
       "sem nomes de seção"},
      {"identidade-sem-bytes.bpl", NoBytes(".bplinfo"), "registro vazio"},
      {"identidade-apos-o-fim.bpl", [](TFile& f) { f.Section(".bplinfo").sh_offset = f.bytes.size(); },
       "seção fora do arquivo"},
      {"identidade-tamanho-que-da-a-volta.bpl", [](TFile& f) { f.Section(".bplinfo").sh_size = ~0ull - 8; },
       "seção fora do arquivo"},
      {"dinamica-com-nomes-sem-bytes.bpl",
       [](TFile& f) { f.Section(".dynamic").sh_link = f.Index(".bss"); },
       "tabela dinâmica"},
      {"simbolos-com-nomes-sem-bytes.bpl", NoBytes(".dynstr"), "símbolos dinâmicos"},
      {"simbolos-ligados-fora-da-tabela.bpl", [](TFile& f) { f.Section(".dynsym").sh_link = 60000; },
       "símbolos dinâmicos"},
      {"tabela-de-secoes-apos-o-fim.bpl", [](TFile& f) { f.Header().e_shoff = f.bytes.size(); },
       "tabela de seções fora do arquivo"},
      {"tabela-de-secoes-que-da-a-volta.bpl", [](TFile& f) { f.Header().e_shoff = ~0ull - 64; },
       "tabela de seções fora do arquivo"},
      {"cortado-ao-meio.bpl", [](TFile& f) { f.bytes.resize(f.bytes.size() / 2); }, "tabela de seções fora do arquivo"},
      {"nomes-maiores-que-o-limite.bpl", NamesInAHole(kMaxTableBytes + 1), "mais que o limite de"},
  };
  return cases;
}

// Writes every damaged file into dir; returns their paths.
std::vector<std::string> WriteCases(const TempDir& dir) {
  std::vector<std::string> paths;
  for (const auto& c : Cases()) {
    TFile f;
    c.damage(f);
    paths.push_back(dir / c.file);
    std::ofstream(paths.back(), std::ios::binary) << f.bytes;
    if (f.sparseTo) fs::resize_file(paths.back(), f.sparseTo);
  }
  return paths;
}

}  // namespace

TEST(BadPackageFile, RefusedWithTheReadersMessageNamingTheFile) {
  TempDir dir, home;
  auto paths = WriteCases(dir);
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(Cases()[i].file);
    try {
      ReadIdentity(paths[i]);
      ADD_FAILURE() << "accepted";
    } catch (const EPackageError& e) {
      EXPECT_NE(std::string(e.what()).find("'" + paths[i] + "'"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(Cases()[i].says), std::string::npos) << e.what();
    }
    // inspect reads the exports and the dependencies as well.
    THostRun r = RunHost(kPackageDir + "/faturamento", {"inspect", QString::fromStdString(paths[i])}, home.path);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.rfind("faturamento inspect: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("'" + paths[i] + "'"), std::string::npos) << r.err;
  }
}

// A names table just at the limit is read (and found to hold no names); a
// package that is a FIFO is refused at once, neither read nor waited on.
TEST(BadPackageFile, TablesAtTheLimitAreReadAndFifosAreRefused) {
  TempDir dir, home;
  TFile f;
  NamesInAHole(kMaxTableBytes)(f);
  const std::string atLimit = dir / "nomes-no-limite.bpl";
  std::ofstream(atLimit, std::ios::binary) << f.bytes;
  fs::resize_file(atLimit, f.sparseTo);
  try {
    ReadIdentity(atLimit);
    ADD_FAILURE() << "accepted";
  } catch (const EPackageError& e) {
    EXPECT_EQ(std::string(e.what()), "O arquivo '" + atLimit + "' não tem identidade de pacote.");
  }
  const std::string fifo = dir / "fila.bpl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  THostRun r = RunHost(kPackageDir + "/faturamento", {"inspect", QString::fromStdString(fifo)}, home.path);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("O arquivo '" + fifo + "' não é um arquivo comum"), std::string::npos) << r.err;
}

TEST(BadPackageFile, TheMenuListsTheOtherModules) {
  TempDir dir;
  auto paths = WriteCases(dir);
  fs::copy_file(kModuleFile, dir / "PKG_FAI13000.bpl");
  testing::internal::CaptureStderr();
  auto entries = FindScreenModules(dir.path.string());
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(entries.size(), 1u) << err;
  EXPECT_EQ(entries[0].Identity.MenuCaption(), "Resumo de Faturamento (FAI13000)");
  for (const auto& p : paths) EXPECT_NE(err.find("'" + p + "'"), std::string::npos) << p << "\n" << err;
}

// The host reads every package beside its executable: a copy of the
// executable and its packages with bad files among them, so that none ever
// lies in the build's own folder.
TEST(BadPackageFile, HeadlessRunBesideBadFiles) {
  TempDir bin, home;
  for (const auto& e : fs::directory_iterator(kPackageDir))
    if (e.path().extension() == ".bpl" || e.path().filename() == "faturamento")
      fs::copy_file(e.path(), bin / e.path().filename().string());
  auto paths = WriteCases(bin);
  const std::string exe = bin / "faturamento", db = home / "demo.db", pdf = home / "saida.pdf";
  THostRun made = RunHost(exe, {"demo-db", "--invoices", "200", QString::fromStdString(db)}, home.path);
  ASSERT_EQ(made.code, 0) << made.err;
  THostRun r = RunHost(exe,
               {"run", "FAI13000", "--database", QString::fromStdString(db), "--reports",
                QString::fromStdString(std::string(TEST_SOURCE_DIR) + "/reports"), "--month", "11/2026", "--todas",
                "--preview", QString::fromStdString(pdf)},
               home.path);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(pdf));
  for (const auto& p : paths) EXPECT_NE(r.err.find("'" + p + "'"), std::string::npos) << p << "\n" << r.err;
}
