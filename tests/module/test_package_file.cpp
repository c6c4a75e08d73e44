// The module read as a file: identity, dynamic dependencies and exports,
// with no code of the module run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "ElfImage.h"
#include "Inspect.h"
#include "Loader.h"
#include "ModuleFile.h"

using namespace HostApp;

// The client libraries that a package opens on first call are linked as well
// in the sanitizer builds, whose leak checker must see them mapped at start.
#if defined(LAZY_CLIENTS_LINKED)
#define LAZY_DB , "libfbclient.so.2", "libpq.so.5"
#define LAZY_QR , "libxlsxwriter.so.4", "libcups.so.2"
#else
#define LAZY_DB
#define LAZY_QR
#endif

namespace {
// Raw names find symbols exactly as the linker holds them, such as one starting with @; demangled
// names let a C++ function be looked up by its qualified signature.
std::vector<std::string> Names(const std::vector<TElfExport>& l, bool demangled) {
  std::vector<std::string> r;
  for (const auto& e : l) r.push_back(demangled ? e.Demangled : e.Name);
  return r;
}
bool Has(const std::vector<std::string>& l, const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); }

// Runs the command through the shell and returns what it writes to standard output. A command that
// prints nothing there, for instance because the tool is not installed, gives an empty string, so
// the searches made on the result fail.
std::string Output(const std::string& cmd) {
  // The deleter closes the pipe on every way out and is not called for a null pointer, so a popen
  // that fails simply skips the loop below.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p.get())) out += buf;
  return out;
}
}  // namespace

TEST(PackageFile, IdentityAsRecorded) {
  TPackageIdentity id = ReadIdentity(kModuleFile);
  EXPECT_EQ(id.Name, "PKG_FAI13000.bpl");
  EXPECT_EQ(id.PackageUnit, "Pkg_Fai13000");
  EXPECT_EQ(id.Kind, "package");
  EXPECT_TRUE(id.RunOnly);
  EXPECT_TRUE(id.NeverBuild);
  // Vector equality checks the order of the units as well as their names.
  EXPECT_EQ(id.Contains, (std::vector<std::string>{"Pkg_Fai13000", "Cli_Fai13000", "SysInit"}));
  EXPECT_EQ(id.Requires, std::vector<std::string>(std::begin(kRequired), std::end(kRequired)));
  EXPECT_EQ(id.Version, MODULE_VERSION_FOUR);
  EXPECT_EQ(id.FileVersion, MODULE_VERSION_TEXT);
  EXPECT_EQ(id.ProductVersion, MODULE_VERSION_TEXT);
  EXPECT_EQ(id.Language, "pt-BR");
  EXPECT_EQ(id.LanguageId, "0x0416");
  EXPECT_EQ(id.CodePage, 1252);
  // The menu test looks for its item by this same text, so a change to how the caption is put
  // together touches both.
  EXPECT_EQ(id.MenuCaption(), "Resumo de Faturamento (FAI13000)");
  // Reading the file did not load it.
  EXPECT_EQ(dlopen(kModuleFile.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(PackageFile, RequiredPackagesAreTheFilesDependenciesInOrder) {
  TElfImage image(kModuleFile);
  auto needed = image.Needed();
  // Stops the test here if the list is shorter, because begin() + 8 below would run past its end.
  ASSERT_GE(needed.size(), 8u);
  // Just the first eight entries are fixed; what the linker adds after them is left free.
  EXPECT_EQ(std::vector<std::string>(needed.begin(), needed.begin() + 8),
            std::vector<std::string>(std::begin(kRequired), std::end(kRequired)));
  // readelf agrees with our reader.
  std::string dyn = Output("readelf -d '" + kModuleFile + "'");
  // Each search starts where the last name was found, so the names must appear in the order of
  // kRequired. Once one is missing, at is npos and the names after it are reported too.
  size_t at = 0;
  for (const char* p : kRequired) {
    at = dyn.find(std::string("Shared library: [") + p + "]", at);
    EXPECT_NE(at, std::string::npos) << p;
  }
}

TEST(PackageFile, ExportsPlainAndQualified) {
  auto exports = TElfImage(kModuleFile).Exports();
  auto plain = Names(exports, false), cpp = Names(exports, true);
  for (const char* n : {"IniProc", "Initialize", "Finalize", "@GetPackageInfoTable"}) EXPECT_TRUE(Has(plain, n)) << n;
  for (const char* n : {"Cli_Fai13000::CriaResumoFat()", "Cli_Fai13000::frmResumoFat",
                        "Cli_Fai13000::Initialization()", "Cli_Fai13000::Finalization()",
                        "typeinfo for Cli_Fai13000::TfrmResumoFat", "vtable for Cli_Fai13000::TfrmResumoFat",
                        "Cli_Fai13000::TfrmResumoFat::FormClose(TObject*, TCloseAction&)"})
    EXPECT_TRUE(Has(cpp, n)) << n;
  // The unit's private state and the renamed placeholder stay inside.
  for (const auto& n : cpp) {
    // A substring search rather than Has, since a leaked name could appear with a namespace, a
    // class or a parameter list around it.
    EXPECT_EQ(n.find("FormCriado"), std::string::npos) << n;
    EXPECT_EQ(n.find("ListaFiliais"), std::string::npos) << n;
    EXPECT_EQ(n.find("Pkg_Fai13000_GetPackageInfoTable"), std::string::npos) << n;
  }
  // nm, the toolchain's own view, shows the name with its sign.
  std::string nm = Output("nm -D --defined-only '" + kModuleFile + "'");
  // The T marks a global symbol in the code section, and the newline pins the end of the name, so
  // a longer name with the same start does not match.
  EXPECT_NE(nm.find(" T @GetPackageInfoTable\n"), std::string::npos) << nm;
}

TEST(PackageFile, InspectPrintsTheIdentityInOrder) {
  std::ostringstream out;
  PrintIdentity(out, TElfImage(kModuleFile));
  std::ifstream golden(GOLDEN_IDENTITY);
  std::stringstream want;
  want << golden.rdbuf();
  std::string got = out.str();
  // Fatal on purpose: if the printed text is shorter than the golden text, the substr that follows
  // would throw instead of reporting a difference.
  ASSERT_EQ(got.substr(0, want.str().size()), want.str());
  std::string rest = got.substr(want.str().size());
  // rfind with position 0 tests for a prefix, so the export list must follow the identity
  // directly, with this routine first.
  EXPECT_EQ(rest.rfind("Exportações:\n  rotina  @GetPackageInfoTable\n", 0), 0u) << rest;
  EXPECT_NE(rest.find("Cli_Fai13000::CriaResumoFat()"), std::string::npos);
  // Library copies that every user of the toolkit holds are not the module's.
  EXPECT_EQ(rest.find("std::"), std::string::npos) << rest;
}

TEST(PackageFile, BrokenRecordsSayWhatIsWrong) {
  struct Case {
    const char* record;
    const char* says;
  } cases[] = {
      {"", "registro vazio"},
      {"PACKAGE\nName=x\n", "linha 1): cabeçalho 'BPLINFO/1' esperado"},
      {"BPLINFO/1\nName=x\nKind=package\nsem igual\n", "linha 4): 'chave=valor' esperado"},
      {"BPLINFO/1\nName=x\nKind=package\nRunOnly=sim\n", "linha 4): valor lógico 'sim'"},
      {"BPLINFO/1\nName=x\nKind=package\nCodePage=12x\n", "página de código '12x'"},
      {"BPLINFO/1\nKind=package\n", "falta o nome do pacote"},
      {"BPLINFO/1\nName=x\nKind=library\n", "tipo 'library' não é 'package'"},
      {"BPLINFO/1\nName=x\nKind=package\nScreenCode=FAI1\n", "título (ScreenCaption) e código"},
  };
  // Lines are counted from 1 with the header included: in the record with 'sem igual' that text is
  // the fourth line, hence 'linha 4'. Only a fragment of each message is compared.
  for (const auto& c : cases) {
    try {
      ParseIdentity(c.record, "x.bpl");
      // Does not end the test, so one accepted record still lets the remaining cases run.
      ADD_FAILURE() << "accepted: " << c.record;
    } catch (const EPackageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      // The name given as the second argument must come back in quotes, so that a user with many
      // modules can tell which one is broken.
      EXPECT_NE(std::string(e.what()).find("'x.bpl'"), std::string::npos) << e.what();
    }
  }
  // Keys a later record version adds are passed over.
  EXPECT_EQ(ParseIdentity("BPLINFO/1\nName=x\nKind=package\nIcon=a.png\n", "x.bpl").Name, "x");
}

TEST(PackageFile, FilesThatAreNotModules) {
  TempDir dir;
  std::string text = dir / "texto.bpl";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // image is opened.
  std::ofstream(text) << "not an ELF file";
  // The braces matter: with parentheses the statement would declare a variable named text instead
  // of building an image from the path.
  EXPECT_THROW(TElfImage{text}, EPackageError);
  // A host package is a shared object with no identity.
  try {
    // This file does open as an ELF image, unlike the one above. Both failures have the same
    // exception type, so the message is checked to tell them apart.
    ReadIdentity(kPackageDir + "/_rtl.bpl");
    ADD_FAILURE();
  } catch (const EPackageError& e) {
    EXPECT_NE(std::string(e.what()).find("não tem identidade de pacote"), std::string::npos) << e.what();
  }
}

// What each package's dynamic section names, and nothing else: the host's
// packages and the libraries whose symbols the package uses. A library that
// a link interface drags in unused (Qt's OpenGL libraries with its Gui) is
// an extra entry and fails, as does a
// package the table does not know. The C and C++ run-time of the toolchain
// (libc, libm, libstdc++, libgcc_s, the dynamic loader) may be named by any
// package: whether a package calls into libm is the compiler's choice.
// Changing what a package links means changing its line here.
TEST(PackageFile, EveryPackageNeedsExactlyItsList) {
  const std::map<std::string, std::vector<std::string>> kNeeded = {
      {"_rtl.bpl", {}},
      {"_vcl.bpl", {"_rtl.bpl", "libQt6Widgets.so.6", "libQt6Gui.so.6", "libQt6Core.so.6"}},
      {"_db.bpl", {"_rtl.bpl", "libsqlite3.so.0", "libQt6Core.so.6" LAZY_DB}},
      {"_kor.bpl", {"_vcl.bpl", "_db.bpl", "_rtl.bpl", "libQt6Widgets.so.6", "libQt6Gui.so.6", "libQt6Core.so.6"}},
      {"_qr.bpl",
       {"_vcl.bpl", "_db.bpl", "_rtl.bpl", "libQt6PrintSupport.so.6", "libQt6Widgets.so.6", "libQt6Gui.so.6",
        "libQt6Core.so.6" LAZY_QR}},
      {"_frm.bpl", {"_kor.bpl", "_qr.bpl", "_vcl.bpl", "_rtl.bpl"}},
      {"_lib.bpl", {}},
      {"_ger.bpl", {}},
      // The modules: their declared packages, used or not, and nothing else.
      {"PKG_FAI13000.bpl", std::vector<std::string>(std::begin(kRequired), std::end(kRequired))},
      {"PKG_TST00001.bpl", {"_kor.bpl", "_rtl.bpl", "_qr.bpl", "_frm.bpl", "_db.bpl", "_vcl.bpl"}},
  };
  auto runtime = [](const std::string& lib) {
    for (const char* r : {"libc.so.", "libm.so.", "libstdc++.so.", "libgcc_s.so.", "ld-linux-"})
      if (lib.rfind(r, 0) == 0) return true;
    return false;
  };
  size_t seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(kPackageDir)) {
    if (e.path().extension() != ".bpl") continue;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    auto want = kNeeded.find(name);
    if (want == kNeeded.end()) {
      ADD_FAILURE() << "a package the table does not list";
      continue;
    }
    ++seen;
    std::vector<std::string> needed;
    for (const std::string& lib : TElfImage(e.path().string()).Needed())
      if (!runtime(lib)) needed.push_back(lib);
    std::vector<std::string> expected = want->second;
    std::sort(needed.begin(), needed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(needed, expected);
  }
  EXPECT_EQ(seen, kNeeded.size()) << "a package of the table was not built";
}
