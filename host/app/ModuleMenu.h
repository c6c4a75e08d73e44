#pragma once
// The host's menu of screens: every screen module in the module directory,
// offered under its screen's caption and code. A module is loaded the first
// time its screen is chosen and stays loaded until the menu goes.
#include <memory>
#include <string>
#include <vector>

#include "Loader.h"

namespace HostApp {

struct TModuleEntry {
  std::string Path;
  TPackageIdentity Identity;
};

// The directory of the running executable.
std::string ExecutableDir();
// Where the host's packages and its screen modules live: beside the
// executable in the build tree, else the installed tree's private library
// folder, found from the executable's own location.
std::string PackageDir();

// The screen modules of dir, by file name: every *.bpl whose identity names
// a screen. Files without an identity (the host's own packages) are not
// modules; a file whose identity cannot be read is reported on stderr and
// left out.
std::vector<TModuleEntry> FindScreenModules(const std::string& dir);

class TModuleMenu {
public:
  explicit TModuleMenu(const std::string& moduleDir);
  // Unloads the modules whose screens are gone; the others stay mapped.
  ~TModuleMenu();
  TModuleMenu(const TModuleMenu&) = delete;
  TModuleMenu& operator=(const TModuleMenu&) = delete;

  const std::vector<TModuleEntry>& Entries() const { return entries_; }
  // Opens the screen of entry i, loading its module on first use; failures
  // pass on to the caller (the menu's dispatch shows them).
  void Choose(size_t i);
  // The loaded module of entry i, nullptr before its first choice.
  TPackageModule* Module(size_t i) const { return modules_.at(i).get(); }
  // Adds one item per entry to the application's screen menu.
  void AddToApplication();

private:
  std::string dir_;
  std::vector<TModuleEntry> entries_;
  std::vector<std::unique_ptr<TPackageModule>> modules_;
};

// The menu of the host's own module directory, added to the frame; keep the
// result for as long as the application runs (after DoneApplication is fine).
std::unique_ptr<TModuleMenu> SetupModuleMenu();

}  // namespace HostApp
