// faturamento inspect: what a module is and what it exports, read from the
// file without running any of its code; with --form, the live form the
// module builds.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Inspect.h"
#include "Loader.h"
#include "Settings.h"

namespace HostApp {

namespace {
std::string Join(const std::vector<std::string>& l) {
  std::string r;
  for (const auto& s : l) r += (r.empty() ? "" : ", ") + s;
  return r;
}
const char* kInspectUsage =
    "Uso: faturamento inspect [--form CLASSE [--engine MOTOR] [--database ARQUIVO]] [--verbose] MODULO.bpl\n";

const char* YesNo(bool b) { return b ? "sim" : "não"; }

// The module's own exports: every strong one, and the inline or template
// copies only when they belong to one of its units (type information, the
// class's inline methods), not the library copies every user holds.
bool OwnExport(const TElfExport& e, const TPackageIdentity& id) {
  if (!e.Weak) return true;
  for (const auto& unit : id.Contains)
    if (e.Demangled.find(unit + "::") != std::string::npos) return true;
  return false;
}
}  // namespace

void PrintIdentity(std::ostream& out, const TElfImage& image) {
  TPackageIdentity id = ReadIdentity(image);
  out << "Nome: " << id.Name << "\n"
      << "Unidade do pacote: " << id.PackageUnit << "\n"
      << "Tipo: " << (id.Kind == "package" ? "pacote" : id.Kind) << "\n"
      << "Somente execução: " << YesNo(id.RunOnly) << "\n"
      << "Nunca recompilar: " << YesNo(id.NeverBuild) << "\n"
      << "Unidades contidas: " << Join(id.Contains) << "\n"
      << "Pacotes requeridos: " << Join(id.Requires) << "\n"
      << "Versão: " << id.Version << "\n"
      << "Versão do arquivo: " << id.FileVersion << "\n"
      << "Versão do produto: " << id.ProductVersion << "\n"
      << "Idioma: " << id.Language << " (" << id.LanguageId << ")\n"
      << "Página de código: " << id.CodePage << "\n";
  if (id.IsScreenModule()) out << "Tela: " << id.MenuCaption() << "\n";
  out << "Dependências dinâmicas: " << Join(image.Needed()) << "\n";

  std::vector<TElfExport> exports;
  for (auto& e : image.Exports())
    if (OwnExport(e, id)) exports.push_back(e);
  // Plain names first (the loader's entries), then the units' qualified names.
  std::stable_sort(exports.begin(), exports.end(), [](const TElfExport& a, const TElfExport& b) {
    bool pa = a.Name == a.Demangled, pb = b.Name == b.Demangled;
    if (pa != pb) return pa;
    return a.Demangled < b.Demangled;
  });
  out << "Exportações:\n";
  // A constructor or destructor has several symbols of one spelling; the
  // loader's name tells them apart.
  for (const auto& e : exports) {
    out << "  " << (e.Function ? "rotina " : "dado   ") << " " << e.Demangled;
    if (e.Demangled != e.Name) out << "  [" << e.Name << "]";
    out << "\n";
  }
}

int CmdInspect(int argc, char** argv) {
  TCommandLine line("inspect", kInspectUsage);
  line.Values({"form", "engine", "database"});
  line.VerboseOption();
  std::string file;
  if (auto rc = line.Read(Arguments(argc, argv, 1), [&] {
        const QStringList files = line.Positional();
        if (files.isEmpty()) throw EUsage{"informe o módulo"};
        if (files.size() > 1) throw EUsage{"informe um único módulo"};
        file = files.first().toStdString();
        if ((line.IsSet("database") || line.IsSet("engine")) && !line.IsSet("form"))
          throw EUsage{"--database e --engine só valem com --form"};
      }))
    return *rc;
  try {
    if (!line.IsSet("form")) {
      PrintIdentity(std::cout, TElfImage(file));
      return kExitDone;
    }
    HeadlessQt(line.Verbose());
    return InspectForm(std::cout, line.Overrides(), file, line.Get("form"));
  } catch (const std::exception& e) {
    // The settings, the module file and the database alike.
    std::fprintf(stderr, "faturamento inspect: %s\n", e.what());
    return kExitFailed;
  }
}

}  // namespace HostApp
