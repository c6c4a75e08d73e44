#pragma once
// Unit SysInit: what a package gives its loader. The loader runs the unit
// table's initializations in order after loading a package and its
// finalizations in reverse before unloading it.
#include <cstdint>

namespace SysInit {

using TUnitProc = void (*)();

// One unit of the table. A unit with routines of its own counts its own
// initializations; for a unit without them (Init and FInit both null) the
// package keeps the count here.
struct TPackageUnitEntry {
  const char* UnitName;
  TUnitProc Init;
  TUnitProc FInit;
  std::int32_t InitCount;
};

struct TPackageInfoTable {
  std::int32_t UnitCount;
  TPackageUnitEntry* UnitInfo;
};

// The plain exports of a package and their types.
using TGetPackageInfoTable = TPackageInfoTable* (*)();
using TPackageInitProc = void (*)();
constexpr const char* GetPackageInfoTableName = "@GetPackageInfoTable";
constexpr const char* InitializeName = "Initialize";
constexpr const char* FinalizeName = "Finalize";

}  // namespace SysInit
