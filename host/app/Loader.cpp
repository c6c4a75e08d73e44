/*
 * Takes a package file from its embedded text record to running code and back. The record is
 * parsed into an identity first, from the file alone; the constructor then checks that the
 * required packages exist, maps the module and calls its initializer, and a failure at any of
 * these steps leaves no object behind. The handle and link map taken at load time serve the later
 * work: symbol lookup, recognising the components whose classes live in the module, and the unload
 * that those components block.
 */
#include "Loader.h"

#include <dlfcn.h>
#include <link.h>

#include <charconv>
#include <filesystem>

#include "Classes.h"
#include "Forms.h"

namespace fs = std::filesystem;

namespace HostApp {

// ---------------------------------------------------------------------------
// Identity

TPackageIdentity ParseIdentity(std::string_view record, const std::string& where) {
  // The text ends at the first NUL; a terminator or padding after it would otherwise be parsed as
  // part of the record.
  if (auto nul = record.find('\0'); nul != std::string_view::npos) record = record.substr(0, nul);
  auto fail = [&](int line, const std::string& why) {
    return EPackageError("Identidade do pacote '" + where + "' inválida (linha " + std::to_string(line) + "): " + why +
                         ".");
  };
  auto boolean = [&](int line, std::string_view v) {
    if (v == "true") return true;
    if (v == "false") return false;
    throw fail(line, "valor lógico '" + std::string(v) + "'");
  };

  TPackageIdentity id;
  int line = 0;
  bool header = false;
  while (!record.empty()) {
    size_t eol = record.find('\n');
    std::string_view text = record.substr(0, eol);
    // A last line without a newline must empty the record explicitly: npos + 1 wraps to 0, and
    // substr(0) would return the same text forever.
    record = eol == std::string_view::npos ? std::string_view() : record.substr(eol + 1);
    ++line;
    if (!header) {
      if (text != "BPLINFO/1") throw fail(line, "cabeçalho 'BPLINFO/1' esperado");
      header = true;
      continue;
    }
    if (text.empty()) continue;
    // Only the first '=' divides the line: `Version=a=b` gives the value `a=b`, and `Version=` a
    // valid empty one.
    size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) throw fail(line, "'chave=valor' esperado");
    std::string_view key = text.substr(0, eq), value = text.substr(eq + 1);
    std::string v(value);
    if (key == "Name") id.Name = v;
    else if (key == "PackageUnit") id.PackageUnit = v;
    else if (key == "Kind") id.Kind = v;
    else if (key == "RunOnly") id.RunOnly = boolean(line, value);
    else if (key == "NeverBuild") id.NeverBuild = boolean(line, value);
    else if (key == "Contains") id.Contains.push_back(v);
    else if (key == "Requires") id.Requires.push_back(v);
    else if (key == "Version") id.Version = v;
    else if (key == "FileVersion") id.FileVersion = v;
    else if (key == "ProductVersion") id.ProductVersion = v;
    else if (key == "Language") id.Language = v;
    else if (key == "LanguageId") id.LanguageId = v;
    else if (key == "CodePage") {
      // from_chars stops at the first non-digit, so the end pointer must be checked too: `1252x`
      // parses 1252 but leaves the x and is refused, as is an empty value.
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), id.CodePage);
      if (ec != std::errc() || p != value.data() + value.size()) throw fail(line, "página de código '" + v + "'");
    } else if (key == "ScreenCaption") id.ScreenCaption = v;
    else if (key == "ScreenCode") id.ScreenCode = v;
    // Keys of later record versions are left for the hosts that know them.
  }
  if (!header) throw fail(1, "registro vazio");
  if (id.Name.empty()) throw fail(line, "falta o nome do pacote (Name)");
  if (id.Kind != "package") throw fail(line, "tipo '" + id.Kind + "' não é 'package'");
  // Both or neither: the screen code alone decides whether a module counts as a screen, and the
  // menu text joins the two.
  if (id.ScreenCaption.empty() != id.ScreenCode.empty())
    throw fail(line, "a tela precisa de título (ScreenCaption) e código (ScreenCode)");
  return id;
}

TPackageIdentity ReadIdentity(const TElfImage& image) {
  auto sec = image.Section(IdentitySection);
  if (!sec) throw EPackageError("O arquivo '" + image.Path() + "' não tem identidade de pacote.");
  return ParseIdentity(*sec, image.Path());
}

TPackageIdentity ReadIdentity(const std::string& path) { return ReadIdentity(TElfImage(path)); }

// ---------------------------------------------------------------------------
// Module

TPackageModule::TPackageModule(const std::string& path, std::vector<std::string> packageDirs)
    : TPackageModule(ReadIdentity(path), path, std::move(packageDirs)) {}

// The path is made absolute because dlopen searches the library path for a name without a slash.
// If Resolve or Load raises, the destructor does not run, so Load has to close its own handle.
TPackageModule::TPackageModule(TPackageIdentity identity, const std::string& path, std::vector<std::string> packageDirs)
    : path_(fs::absolute(path).lexically_normal().string()), identity_(std::move(identity)) {
  Resolve(packageDirs);
  Load();
}

TPackageModule::~TPackageModule() {
  if (!handle_ || !OpenComponents().empty()) return;
  try {
    Unload();
  } catch (...) {
    // Nothing to report from a destructor; a module that cannot finalize stays.
  }
}

// Only checks that each file exists, trying the module's own directory first; the location found
// is not kept.
void TPackageModule::Resolve(const std::vector<std::string>& packageDirs) {
  std::vector<fs::path> dirs{fs::path(path_).parent_path()};
  for (const auto& d : packageDirs) dirs.emplace_back(d);
  for (const auto& req : identity_.Requires) {
    bool found = false;
    for (const auto& d : dirs) {
      std::error_code ec;
      if (fs::is_regular_file(d / req, ec)) {
        found = true;
        break;
      }
    }
    if (!found)
      throw EPackageError("O pacote '" + req + "', requerido pelo módulo '" + identity_.Name +
                          "', não foi encontrado em '" + dirs.front().string() + "'.");
  }
  state_ = State::Resolved;
}

template <class F>
F TPackageModule::Required(const char* name) const {
  void* p = Symbol(name);
  if (!p) throw EPackageError("O módulo '" + identity_.Name + "' não exporta '" + name + "'.");
  return reinterpret_cast<F>(p);
}

void TPackageModule::Load() {
  // RTLD_LOCAL: a module's names stay its own; its required packages resolve
  // by their names to the host's copies already in the process.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* err = dlerror();
    throw EPackageError("Não foi possível carregar o módulo '" + identity_.Name + "': " + (err ? err : "erro desconhecido") +
                        ".");
  }
  dlinfo(handle_, RTLD_DI_LINKMAP, &linkMap_);
  state_ = State::Loaded;
  try {
    // The result is dropped: this and the Finalize lookup only prove that the exports exist. Both
    // precede init, so a module that could not be finalized later never gets initialized.
    Required<SysInit::TGetPackageInfoTable>(SysInit::GetPackageInfoTableName);
    auto init = Required<SysInit::TPackageInitProc>(SysInit::InitializeName);
    Required<SysInit::TPackageInitProc>(SysInit::FinalizeName);
    init();
  } catch (...) {
    dlclose(handle_);
    handle_ = nullptr;
    linkMap_ = nullptr;
    state_ = State::Unloaded;
    throw;
  }
  state_ = State::Initialized;
}

void* TPackageModule::Symbol(const std::string& name) const {
  return handle_ ? dlsym(handle_, name.c_str()) : nullptr;
}

SysInit::TPackageInfoTable* TPackageModule::UnitTable() const {
  return Required<SysInit::TGetPackageInfoTable>(SysInit::GetPackageInfoTableName)();
}

// IniProc is looked up at each call and is not among the exports checked at load, so a package
// without a screen still loads and fails only here.
void TPackageModule::OpenScreen() {
  if (state_ != State::Initialized)
    throw EPackageError("O módulo '" + identity_.Name + "' não está carregado.");
  Required<void (*)()>("IniProc")();
}

std::vector<TComponent*> TPackageModule::OpenComponents() const {
  std::vector<TComponent*> r;
  if (!handle_ || !Application) return r;
  // A component belongs to the module when its class's type information
  // lives in the module's mapping: the module's code runs for it.
  for (int i = 0; i < Application->ComponentCount(); ++i) {
    TComponent* c = Application->Components(i);
    Dl_info info;
    void* map = nullptr;
    // dladdr1 gives the link map of the object that holds the address; a host class yields another
    // map than the one saved at load and is passed over.
    if (dladdr1(&c->ClassInfo(), &info, &map, RTLD_DL_LINKMAP) && map == linkMap_) r.push_back(c);
  }
  return r;
}

void TPackageModule::Unload() {
  if (!handle_) return;
  auto open = OpenComponents();
  if (!open.empty()) {
    std::string what = open.front()->ClassInfo().Name();
    if (auto* f = dynamic_cast<TCustomForm*>(open.front()); f && !f->Caption().empty())
      what = "'" + f->Caption() + "' (" + what + ")";
    throw EPackageError("O módulo '" + identity_.Name + "' não pode ser descarregado enquanto a tela " + what +
                        " estiver aberta.");
  }
  // Finalize is code inside the mapping, so it runs before dlclose. If it raises, the handle and
  // state stay as they were and the module is still loaded.
  Required<SysInit::TPackageInitProc>(SysInit::FinalizeName)();
  dlclose(handle_);
  handle_ = nullptr;
  linkMap_ = nullptr;
  state_ = State::Unloaded;
}

}  // namespace HostApp
