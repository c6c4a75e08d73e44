// Package unit Pkg_Fai13000: the unit table and the package's plain exports
// Initialize and Finalize; the table itself is exported as
// "@GetPackageInfoTable" (see Exports.ld).
#include <cstdint>

#include "Cli_Fai13000.h"
#include "SysInit.h"

namespace {
using SysInit::TPackageUnitEntry;

// Every unit the module's units need, directly or through the required
// packages, in initialization order. The host's units initialize with their
// own packages, so here they only keep a count; the screen unit comes last.
TPackageUnitEntry Units[] = {
    {"System", nullptr, nullptr, 0},
    {"SysInit", nullptr, nullptr, 0},
    {"Sysutils", nullptr, nullptr, 0},
    {"Resources", nullptr, nullptr, 0},
    {"Classes", nullptr, nullptr, 0},
    {"Graphics", nullptr, nullptr, 0},
    {"Controls", nullptr, nullptr, 0},
    {"StdCtrls", nullptr, nullptr, 0},
    {"ExtCtrls", nullptr, nullptr, 0},
    {"Buttons", nullptr, nullptr, 0},
    {"Mask", nullptr, nullptr, 0},
    {"Menus", nullptr, nullptr, 0},
    {"Dialogs", nullptr, nullptr, 0},
    {"Forms", nullptr, nullptr, 0},
    {"Db", nullptr, nullptr, 0},
    {"Consiste", nullptr, nullptr, 0},
    {"Messages", nullptr, nullptr, 0},
    {"Adoibquery", nullptr, nullptr, 0},
    {"Dateeditplus", nullptr, nullptr, 0},
    {"Btnpesquisa", nullptr, nullptr, 0},
    {"Pesqlista", nullptr, nullptr, 0},
    {"Qrddlgs", nullptr, nullptr, 0},
    {"Dadosgerrel", nullptr, nullptr, 0},
    {"Pkg_Fai13000", nullptr, nullptr, 0},
    {"Cli_Fai13000", &Cli_Fai13000::Initialization, &Cli_Fai13000::Finalization, 0},
};

SysInit::TPackageInfoTable Table = {static_cast<std::int32_t>(sizeof Units / sizeof Units[0]), Units};

bool CountOnly(const TPackageUnitEntry& u) { return !u.Init && !u.FInit; }
}  // namespace

// Renamed to "@GetPackageInfoTable" at link time.
extern "C" SysInit::TPackageInfoTable* Pkg_Fai13000_GetPackageInfoTable() { return &Table; }

extern "C" void Initialize() {
  for (std::int32_t i = 0; i < Table.UnitCount; ++i) {
    TPackageUnitEntry& u = Table.UnitInfo[i];
    if (CountOnly(u))
      ++u.InitCount;
    else if (u.Init)
      u.Init();
  }
}

extern "C" void Finalize() {
  for (std::int32_t i = Table.UnitCount - 1; i >= 0; --i) {
    TPackageUnitEntry& u = Table.UnitInfo[i];
    if (CountOnly(u)) {
      if (u.InitCount > 0) --u.InitCount;
    } else if (u.FInit) {
      u.FInit();
    }
  }
}
