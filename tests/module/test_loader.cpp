// The host's loader on the real module: required packages, the unit table,
// and unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "Classes.h"
#include "Loader.h"
#include "ModuleFile.h"

using namespace HostApp;
namespace fs = std::filesystem;

namespace {
bool Mapped(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}
}  // namespace

TEST(Loader, MissingRequiredPackageIsNamedBeforeAnyCodeRuns) {
  for (const char* missing : kRequired) {
    TempDir dir;
    fs::copy_file(kModuleFile, dir / "PKG_FAI13000.bpl");
    for (const char* p : kRequired)
      if (std::string(p) != missing) fs::copy_file(kPackageDir + "/" + p, dir / p);
    try {
      TPackageModule m(dir / "PKG_FAI13000.bpl");
      ADD_FAILURE() << "loaded without " << missing;
    } catch (const EPackageError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("O pacote '") + missing +
                                           "', requerido pelo módulo 'PKG_FAI13000.bpl', não foi encontrado em '" +
                                           dir.path.string() + "'.");
    }
    EXPECT_FALSE(Mapped(dir / "PKG_FAI13000.bpl")) << missing;
    EXPECT_EQ(Classes::FindClass("TfrmResumoFat"), nullptr);
  }
}

TEST(Loader, CopyWithEveryPackageLoadsAgainstTheHostsOwn) {
  TempDir dir;
  fs::copy_file(kModuleFile, dir / "PKG_FAI13000.bpl");
  for (const char* p : kRequired) fs::copy_file(kPackageDir + "/" + p, dir / p);
  {
    TPackageModule m(dir / "PKG_FAI13000.bpl");
    EXPECT_EQ(m.CurrentState(), TPackageModule::State::Initialized);
    // One run-time: the copy's packages resolved to those already loaded.
    EXPECT_FALSE(Mapped(dir / "_rtl.bpl"));
  }
  EXPECT_FALSE(Mapped(dir / "PKG_FAI13000.bpl"));
}

TEST(Loader, PackagesFoundInTheHostsDirectory) {
  TempDir dir;
  fs::copy_file(kModuleFile, dir / "PKG_FAI13000.bpl");
  TPackageModule m(dir / "PKG_FAI13000.bpl", {kPackageDir});
  EXPECT_EQ(m.CurrentState(), TPackageModule::State::Initialized);
}

TEST(Loader, UnitTableInInitializationOrderScreenUnitLast) {
  TPackageModule m(kModuleFile);
  EXPECT_NE(m.Symbol("@GetPackageInfoTable"), nullptr);
  EXPECT_EQ(m.Symbol("Pkg_Fai13000_GetPackageInfoTable"), nullptr);
  SysInit::TPackageInfoTable* t = m.UnitTable();
  ASSERT_GT(t->UnitCount, 3);
  std::vector<std::string> names;
  for (int i = 0; i < t->UnitCount; ++i) names.push_back(t->UnitInfo[i].UnitName);
  EXPECT_EQ(names.front(), "System");
  EXPECT_EQ(names[1], "SysInit");
  EXPECT_EQ(names.back(), "Cli_Fai13000");
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  // A unit comes after the units it uses.
  EXPECT_LT(at("Classes"), at("Controls"));
  EXPECT_LT(at("Controls"), at("Forms"));
  EXPECT_LT(at("Db"), at("Adoibquery"));
  EXPECT_LT(at("Qrddlgs"), at("Dadosgerrel"));
  EXPECT_LT(at("Dadosgerrel"), at("Cli_Fai13000"));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

  const auto& screen = t->UnitInfo[t->UnitCount - 1];
  EXPECT_EQ(reinterpret_cast<void*>(screen.Init), m.Symbol("_ZN12Cli_Fai1300014InitializationEv"));
  EXPECT_EQ(reinterpret_cast<void*>(screen.FInit), m.Symbol("_ZN12Cli_Fai1300012FinalizationEv"));
  // Units without routines of their own count: one initialization so far.
  for (int i = 0; i < t->UnitCount - 1; ++i) {
    EXPECT_EQ(t->UnitInfo[i].Init, nullptr) << names[i];
    EXPECT_EQ(t->UnitInfo[i].InitCount, 1) << names[i];
  }
  auto init = reinterpret_cast<void (*)()>(m.Symbol("Initialize"));
  auto fini = reinterpret_cast<void (*)()>(m.Symbol("Finalize"));
  init();
  EXPECT_EQ(t->UnitInfo[0].InitCount, 2);
  fini();
  fini();
  EXPECT_EQ(t->UnitInfo[0].InitCount, 0);
  // A finalization with nothing left to undo does not go below zero.
  fini();
  EXPECT_EQ(t->UnitInfo[0].InitCount, 0);
  init();  // the loader's own Finalize at unload balances this one
}

TEST(Loader, LoadAndUnloadManyTimesLeavesNothingBehind) {
  for (int i = 0; i < 25; ++i) {
    {
      TPackageModule m(kModuleFile);
      ASSERT_NE(Classes::FindClass("TfrmResumoFat"), nullptr);
      m.Unload();
      EXPECT_EQ(m.CurrentState(), TPackageModule::State::Unloaded);
    }
    // Unmapped, so the next load starts from the module's load-time state.
    ASSERT_FALSE(Mapped(kModuleFile)) << i;
    ASSERT_EQ(Classes::FindClass("TfrmResumoFat"), nullptr) << i;
  }
}

// The table is made from the includes of the screen's sources: each host unit
// they include is in it, under the name the unit gives itself.
TEST(Loader, UnitTableHoldsTheUnitsTheScreenIncludes) {
  TPackageModule m(kModuleFile);
  SysInit::TPackageInfoTable* t = m.UnitTable();
  std::set<std::string> names;
  for (int i = 0; i < t->UnitCount; ++i) names.insert(t->UnitInfo[i].UnitName);
  const fs::path screen = fs::path(TEST_SOURCE_DIR) / "screen";
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  for (const char* src : {"Cli_Fai13000.h", "Cli_Fai13000.cpp", "TfrmResumoFat.cpp"}) {
    std::ifstream in(screen / src);
    for (std::string line; std::getline(in, line);) {
      std::smatch mt;
      if (!std::regex_search(line, mt, include) || fs::exists(screen / mt[1].str())) continue;
      const std::string unit = fs::path(mt[1].str()).stem().string();
      EXPECT_TRUE(names.count(unit)) << src << " includes " << unit;
    }
  }
  // The message list's unit is Mensagens, whatever its header is called.
  EXPECT_TRUE(names.count("Mensagens"));
  EXPECT_FALSE(names.count("Messages"));
}
