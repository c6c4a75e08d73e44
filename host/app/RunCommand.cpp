// faturamento run: opens a screen module's screen with no window system and
// works it as a user would, through the screen's own controls and handlers.
// Which control each option works is the screen's own declaration
// (ScreenRun.h); the command knows no screen's controls.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPrinterInfo>

#include "Commands.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Loader.h"
#include "ModuleMenu.h"
#include "Qrddlgs.h"
#include "ScreenRun.h"
#include "Settings.h"
#include "Sysutils.h"

namespace HostApp {

namespace {

const char* kRunUsage =
    "Uso: faturamento run TELA [--engine E] [--database BANCO] [--reports DIR] [--report TÍTULO]\n"
    "                          [--month MM/AAAA] (--todas | --lista CÓDIGOS)\n"
    "                          (--preview ARQUIVO.pdf | --text ARQUIVO.txt | --print [IMPRESSORA ou ARQUIVO.pdf])\n"
    "\n"
    "Abre a tela sem janela e a preenche como um usuário: digita o mês, escolhe\n"
    "\"Todas\" ou \"Lista\" (CÓDIGOS separados por vírgula, respondidos na pesquisa\n"
    "de filiais), escolhe o relatório e visualiza (grava o PDF, ou as páginas\n"
    "como texto) ou imprime.\n"
    "\n"
    "Saída: 0 relatório gerado; 1 pedido recusado pela tela (a mensagem da tela\n"
    "vai para a saída de erro); 2 erro de banco de dados, de arquivo ou de uso.\n";

// The options a screen's run declaration maps onto its controls.
const std::vector<std::string> kScreenOptions = {"--month", "--todas", "--lista", "--report",
                                                 "--preview", "--text", "--print"};

// Failures of the run itself (usage, files), as opposed to the screen refusing.
struct RunError {
  std::string message;
};

struct TOptions {
  std::string screen, output, printer;
  bool preview = false, text = false, print = false;
  // The screen's options given, with their values ("" for none).
  std::map<std::string, std::string> given;
};

TOptions ParseArgs(int argc, char** argv) {
  TOptions o;
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) throw RunError{std::string("falta o valor de ") + argv[i]};
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--engine" || a == "--database" || a == "--reports")
      value(i);  // read by the host's settings
    else if (a == "--report" || a == "--month" || a == "--lista")
      o.given[a] = value(i);
    else if (a == "--todas")
      o.given[a] = "";
    else if (a == "--preview" || a == "--text") {
      (a == "--preview" ? o.preview : o.text) = true;
      o.output = o.given[a] = value(i);
    } else if (a == "--print") {
      o.print = true;
      // The printer is optional: a following option is not a printer's name.
      if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) o.printer = argv[++i];
      o.given[a] = "";
    } else if (!a.empty() && a[0] != '-' && o.screen.empty())
      o.screen = a;
    else
      throw RunError{"opção desconhecida: " + a};
  }
  if (o.screen.empty()) throw RunError{"informe a tela (por exemplo FAI13000)"};
  if (o.given.count("--todas") == o.given.count("--lista")) throw RunError{"escolha --todas ou --lista CÓDIGOS"};
  if (o.preview + o.text + o.print != 1) throw RunError{"escolha --preview ARQUIVO.pdf, --text ARQUIVO.txt ou --print"};
  if (o.text && Sysutils::LowerCase(std::filesystem::path(o.output).extension().string()) != ".txt")
    throw RunError{"--text grava um arquivo .txt"};
  return o;
}

}  // namespace

int CmdRun(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help") {
      std::fputs(kRunUsage, stdout);
      return 0;
    }
  // No window system is needed: the screen lives on the offscreen platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOptions opt;
  try {
    opt = ParseArgs(argc, argv);
  } catch (const RunError& e) {
    std::fprintf(stderr, "faturamento run: %s\n\n%s", e.message.c_str(), kRunUsage);
    return 2;
  }

  static int qargc = 1;
  static char arg0[] = "faturamento";
  static char* qargv[] = {arg0, nullptr};
  Forms::InitApplication(qargc, qargv);

  // Every message the screen shows goes to standard error; the last one is
  // what a refusal reports.
  std::vector<std::string> messages;
  const Dialogs::TMessageSinkScope toStderr([&](Dialogs::MsgKind, const std::string& text) {
    messages.push_back(text);
    std::fprintf(stderr, "%s\n", text.c_str());
  });

  int rc = 0;
  try {
    Settings::THostSettings settings = Settings::Load(argc, argv);
    Settings::EnsureDatabase(settings);
    auto dtm = std::make_unique<TdtmDBGeral>(nullptr);
    dtm->Configure(settings);
    const Qrddlgs::TReportDirScope reportDir(settings.reportsDir.empty() ? Settings::DefaultReportDir()
                                                                        : settings.reportsDir);

    if (opt.print && opt.printer.empty()) {
      // Headless, there is nobody to answer the print dialog.
      opt.printer = QPrinterInfo::defaultPrinterName().toStdString();
      if (opt.printer.empty()) throw RunError{"não há impressora padrão; informe --print IMPRESSORA ou ARQUIVO.pdf"};
    }
    // A file left by an earlier run must not pass for this run's output.
    const std::string out = opt.print ? opt.printer : opt.output;
    const bool toFile = !opt.print || Sysutils::LowerCase(std::filesystem::path(out).extension().string()) == ".pdf";
    std::filesystem::file_time_type before{};
    // Only a regular file tells by its time stamp that it was written; a pipe
    // or a device written through keeps its own.
    const bool existed = toFile && std::filesystem::is_regular_file(out);
    if (existed) before = std::filesystem::last_write_time(out);

    std::unique_ptr<TPackageModule> module;
    for (const auto& e : FindScreenModules(ExecutableDir()))
      if (Sysutils::SameText(e.Identity.ScreenCode, opt.screen)) module = std::make_unique<TPackageModule>(e.Identity, e.Path);
    if (!module) throw RunError{"não há módulo da tela '" + opt.screen + "' em " + ExecutableDir()};

    module->OpenScreen();
    TCustomForm* form = nullptr;
    for (TComponent* c : module->OpenComponents())
      if (auto* f = dynamic_cast<TCustomForm*>(c)) form = f;
    if (!form) throw RunError{"a tela não abriu"};
    Application->ProcessMessages();

    const std::vector<TRunStep> steps = RunDeclarationOf(*form, kScreenOptions);
    TOutcome outcome = WorkScreen(*form, steps, opt.given, [&](const std::function<void()>& press) {
      const Qrddlgs::TPreviewToFileScope preview(opt.print ? Qrddlgs::PreviewToFile() : opt.output);
      const Qrddlgs::TPrintTargetScope print(opt.print ? opt.printer : Qrddlgs::PrintTarget());
      press();
    });
    if (outcome == TOutcome::Refused) {
      rc = 1;
    } else if (toFile && (!std::filesystem::exists(out) || (existed && std::filesystem::last_write_time(out) == before))) {
      throw RunError{"o relatório não foi gravado em '" + out + "'"};
    }

    form->Close();
    Application->ProcessMessages();
    module->Unload();
  } catch (const RunError& e) {
    std::fprintf(stderr, "faturamento run: %s\n", e.message.c_str());
    rc = 2;
  } catch (const std::exception& e) {  // ERunDeclaration among them
    std::fprintf(stderr, "faturamento run: %s\n", e.what());
    rc = 2;
  }
  return rc;
}

}  // namespace HostApp
