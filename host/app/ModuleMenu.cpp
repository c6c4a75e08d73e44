/*
 * Finds the packages that offer a screen and turns each into an application menu item. Scanning
 * reads only the files; a package is loaded the first time its item is chosen and is kept for
 * later choices.
 */
#include "ModuleMenu.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Forms.h"

namespace fs = std::filesystem;

namespace HostApp {

std::string ExecutableDir() { return fs::canonical("/proc/self/exe").parent_path().string(); }

std::string PackageDir() {
  const fs::path exe = ExecutableDir();
  std::error_code ec;
  if (fs::is_regular_file(exe / "_rtl.bpl", ec)) return exe.string();
  return (exe / FATURAMENTO_PKGLIBDIR_FROM_BIN).lexically_normal().string();
}

// A directory that cannot be read yields an empty list, and one bad package is reported and
// skipped without hiding the others.
std::vector<TModuleEntry> FindScreenModules(const std::string& dir) {
  std::vector<TModuleEntry> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec) || e.path().extension() != ".bpl") continue;
    try {
      TElfImage image(e.path().string());
      if (!image.Section(IdentitySection)) continue;
      TPackageIdentity id = ReadIdentity(image);
      if (id.IsScreenModule()) r.push_back({e.path().string(), std::move(id)});
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "faturamento: %s\n", ex.what());
    }
  }
  // Directory order is unspecified; sorting by path keeps the menu order stable.
  std::sort(r.begin(), r.end(), [](const TModuleEntry& a, const TModuleEntry& b) { return a.Path < b.Path; });
  return r;
}

TModuleMenu::TModuleMenu(const std::string& moduleDir) : dir_(moduleDir), entries_(FindScreenModules(moduleDir)) {
  modules_.resize(entries_.size());
}

TModuleMenu::~TModuleMenu() {
  // Last loaded first, as the packages came in.
  for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) it->reset();
}

void TModuleMenu::Choose(size_t i) {
  auto& m = modules_.at(i);
  // If loading raises, the slot stays null and the next choice tries again.
  if (!m) m = std::make_unique<TPackageModule>(entries_.at(i).Identity, entries_.at(i).Path,
                                              std::vector<std::string>{PackageDir()});
  m->OpenScreen();
}

// The menu items capture this, so the TModuleMenu must stay alive and in place while they can be
// chosen.
void TModuleMenu::AddToApplication() {
  for (size_t i = 0; i < entries_.size(); ++i)
    Application->AddScreenMenuItem(entries_[i].Identity.MenuCaption(), [this, i] { Choose(i); });
}

std::unique_ptr<TModuleMenu> SetupModuleMenu() {
  auto menu = std::make_unique<TModuleMenu>(PackageDir());
  menu->AddToApplication();
  return menu;
}

}  // namespace HostApp
