#pragma once
// The host's package loader. A module goes through explicit steps, each with
// a readable reason when it fails: its identity is read from the file, its
// required packages are found, then it is loaded and initialized; only then
// does any of its code run. Unloading finalizes it, and is refused while a
// screen of the module is open.
#include <string>
#include <string_view>
#include <vector>

#include "ElfImage.h"
#include "SysInit.h"

class TComponent;

namespace HostApp {

// The package identity, as the module's ".bplinfo" section records it
// (docs/packages.md).
struct TPackageIdentity {
  std::string Name, PackageUnit, Kind;
  bool RunOnly = false, NeverBuild = false;
  std::vector<std::string> Contains, Requires;
  std::string Version, FileVersion, ProductVersion;
  std::string Language, LanguageId;
  int CodePage = 0;
  // The screen a module offers; empty for a package without one.
  std::string ScreenCaption, ScreenCode;

  bool IsScreenModule() const { return !ScreenCode.empty(); }
  // How the host's menu offers the screen: its caption, then its code in
  // parentheses.
  std::string MenuCaption() const { return ScreenCaption + " (" + ScreenCode + ")"; }
};

constexpr std::string_view IdentitySection = ".bplinfo";

// Parses a record; raises EPackageError naming the line at fault. where
// names the file in the message.
TPackageIdentity ParseIdentity(std::string_view record, const std::string& where);
// Reads the identity from the file without loading it.
TPackageIdentity ReadIdentity(const TElfImage& image);
TPackageIdentity ReadIdentity(const std::string& path);

class TPackageModule {
public:
  enum class State { Read, Resolved, Loaded, Initialized, Unloaded };

  // Reads the identity, finds every required package beside the module or in
  // one of packageDirs, loads the module into the process (its required
  // packages are the host's own, already loaded) and calls its Initialize.
  // Raises EPackageError at the first step that fails; a missing package
  // fails before the module is loaded at all.
  explicit TPackageModule(const std::string& path, std::vector<std::string> packageDirs = {});
  // The same, with the identity already read from the file (by the module
  // scan), so that the file is not read again.
  TPackageModule(TPackageIdentity identity, const std::string& path, std::vector<std::string> packageDirs = {});
  // Unloads when no screen of the module is open; otherwise the module
  // stays mapped, because the screen still runs its code.
  ~TPackageModule();
  TPackageModule(const TPackageModule&) = delete;
  TPackageModule& operator=(const TPackageModule&) = delete;

  const std::string& Path() const { return path_; }
  const TPackageIdentity& Identity() const { return identity_; }
  State CurrentState() const { return state_; }

  // Calls the module's IniProc: opens its screen or brings it forward. Runs
  // on the user-interface thread; the module's failures pass on unchanged.
  void OpenScreen();
  // A symbol of the loaded module by its exported name; nullptr for none.
  void* Symbol(const std::string& name) const;
  // The module's unit table (its "@GetPackageInfoTable").
  SysInit::TPackageInfoTable* UnitTable() const;

  // The components owned by the application whose class comes from this
  // module: its open screens.
  std::vector<TComponent*> OpenComponents() const;
  // Finalizes and unloads; raises EPackageError, and does neither, while a
  // screen of the module is open.
  void Unload();

private:
  void Resolve(const std::vector<std::string>& packageDirs);
  void Load();
  template <class F>
  F Required(const char* name) const;

  std::string path_;
  TPackageIdentity identity_;
  State state_ = State::Read;
  void* handle_ = nullptr;
  void* linkMap_ = nullptr;
};

}  // namespace HostApp
