// faturamento run: opens a screen module's screen with no window system and
// works it as a user would, through the screen's own controls and handlers.
// Which control each option works is the screen's own declaration
// (ScreenRun.h); the command knows no screen's controls.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QWidget>

#include "CommandLine.h"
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
    "Uso: faturamento run TELA [--engine E] [--database BANCO] [--reports DIR] [--reports-database CONEXÃO]\n"
    "                          [--report TÍTULO]\n"
    "                          [--month MM/AAAA] (--todas | --lista CÓDIGOS) [--verbose]\n"
    "                          (--preview ARQUIVO.pdf | --text ARQUIVO.txt\n"
    "                           | --print [FILA [--wait[=SEGUNDOS]] | ARQUIVO.pdf]\n"
    "                           | --export ARQUIVO.xlsx|ARQUIVO.csv [--csv-format brasil|international])\n"
    "\n"
    "Abre a tela sem janela e a preenche como um usuário: digita o mês, escolhe\n"
    "\"Todas\" ou \"Lista\" (CÓDIGOS separados por vírgula, respondidos na pesquisa\n"
    "de filiais), escolhe o relatório e visualiza (grava o PDF, ou as páginas\n"
    "como texto), exporta a planilha (XLSX ou CSV, pela extensão) ou imprime.\n"
    "--print envia um pedido à FILA do CUPS (sem FILA, à padrão) e escreve o\n"
    "número que o spooler deu ao pedido; com --wait, acompanha o pedido até ser\n"
    "concluído, falhar ou passarem os SEGUNDOS (sem eles, até o pedido terminar).\n"
    "\n"
    "Saída: 0 relatório gerado (impresso: aceito pelo spooler; com --wait,\n"
    "concluído); 1 pedido recusado pela tela (a mensagem da tela vai para a\n"
    "saída de erro); 2 erro de banco de dados, de arquivo, de impressão ou de uso.\n";

// The options a screen's run declaration maps onto its controls.
const std::vector<std::string> kScreenOptions = {"--month", "--todas", "--lista", "--report",
                                                 "--preview", "--text", "--print"};

// Failures of the run itself (files, the module), as opposed to the screen refusing.
struct RunError {
  std::string message;
};

struct TOptions {
  std::string screen, output, printer;
  bool preview = false, text = false, print = false, exportSheet = false, csvInternational = false, verbose = false;
  // --wait: follow the print job; a limit in seconds when one is given.
  bool wait = false;
  std::string waitValue;
  Settings::TOverrides settings;
  // The screen's options given, with their values ("" for none).
  std::map<std::string, std::string> given;
};

// --print takes a printer when a word that is no option follows it, and
// --wait a limit after "="; the parser knows no optional values, so those
// are taken out first.
QStringList TakeOptionalValues(const TCommandLine& line, QStringList args, TOptions& o) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--") break;
    if (a.startsWith("--wait=")) {
      o.waitValue = a.mid(7).toStdString();
      if (o.waitValue.empty()) o.waitValue = "=";  // said, and empty
      args[i] = "--wait";
    } else if (a.startsWith("--print=")) {
      o.printer = a.mid(8).toStdString();
      args[i] = "--print";
    } else if (a == "--print" && i + 1 < args.size() && !args[i + 1].startsWith("--")) {
      o.printer = args.takeAt(i + 1).toStdString();
    } else if (a.startsWith("--") && !a.contains('=') && line.TakesValue(a.mid(2))) {
      ++i;  // a value, whatever it reads
    }
  }
  return args;
}

// MM/AAAA: two digits, a slash, four digits. Whether it is a month the
// screen takes is the screen's to say.
bool MonthForm(const std::string& m) { return std::regex_match(m, std::regex("[0-9]{2}/[0-9]{4}")); }

// What the parsed command line says, made into the run's options.
void ReadOptions(const TCommandLine& line, TOptions& o) {
  o.settings = line.Overrides();
  o.verbose = line.Verbose();
  for (const std::string& opt : kScreenOptions)
    if (line.IsSet(QString::fromStdString(opt.substr(2)))) o.given[opt] = line.Get(QString::fromStdString(opt.substr(2)));
  const QStringList words = line.Positional();
  if (words.isEmpty()) throw EUsage{"informe a tela (por exemplo FAI13000)"};
  if (words.size() > 1) throw EUsage{"argumento a mais: " + words[1].toStdString()};
  o.screen = words.first().toStdString();
  o.preview = o.given.count("--preview");
  o.text = o.given.count("--text");
  o.print = o.given.count("--print");
  o.exportSheet = line.IsSet("export");
  if (o.preview) o.output = o.given["--preview"];
  if (o.exportSheet) o.output = line.Get("export");
  if (o.text) o.output = o.given["--text"];
  if (o.given.count("--month") && !o.given["--month"].empty() && !MonthForm(o.given["--month"]))
    throw EUsage{"mês inválido '" + o.given["--month"] + "': use MM/AAAA, por exemplo 11/2026"};
  if (o.given.count("--todas") == o.given.count("--lista")) throw EUsage{"escolha --todas ou --lista CÓDIGOS"};
  if (o.preview + o.text + o.print + o.exportSheet != 1)
    throw EUsage{"escolha --preview ARQUIVO.pdf, --text ARQUIVO.txt, --export ARQUIVO.xlsx ou --print"};
  if (o.exportSheet) {
    const std::string ext = Sysutils::LowerCase(std::filesystem::path(o.output).extension().string());
    if (ext != ".xlsx" && ext != ".csv") throw EUsage{"--export grava um arquivo .xlsx ou .csv"};
    // The screen's preview button makes the sheet: the file given decides.
    o.given["--preview"] = o.output;
  }
  if (line.IsSet("csv-format")) {
    const std::string f = line.Get("csv-format");
    if (f != "brasil" && f != "international") throw EUsage{"--csv-format é brasil ou international"};
    o.csvInternational = f == "international";
  }
  if (o.text && Sysutils::LowerCase(std::filesystem::path(o.output).extension().string()) != ".txt")
    throw EUsage{"--text grava um arquivo .txt"};
  o.wait = line.IsSet("wait");
  if (o.wait) {
    if (!o.print || Sysutils::LowerCase(std::filesystem::path(o.printer).extension().string()) == ".pdf")
      throw EUsage{"--wait acompanha um pedido de --print a uma impressora"};
    if (!o.waitValue.empty() && !std::regex_match(o.waitValue, std::regex("[1-9][0-9]{0,5}")))
      throw EUsage{"--wait=SEGUNDOS espera um número inteiro de segundos (1 a 999999)"};
  }
}

}  // namespace

int CmdRun(int argc, char** argv) {
  TCommandLine line("run", kRunUsage);
  line.DatabaseOptions();
  line.Values({"report", "month", "lista", "preview", "text", "export", "csv-format"});
  line.Flags({"todas", "print", "wait"});
  line.VerboseOption();
  TOptions opt;
  if (auto rc = line.Read(TakeOptionalValues(line, Arguments(argc, argv, 1), opt), [&] { ReadOptions(line, opt); }))
    return *rc;
  // No window system is needed: the screen lives on the offscreen platform.
  HeadlessQt(opt.verbose);
  InitHeadlessApplication();
  // Every message the screen shows goes to standard error; the last one is
  // what a refusal reports.
  std::vector<std::string> messages;
  const Dialogs::TMessageSinkScope toStderr([&](Dialogs::MsgKind, const std::string& text) {
    messages.push_back(text);
    std::fprintf(stderr, "%s\n", text.c_str());
  });
  // What a report says of its data (a standby's date) goes there too.
  const Qrddlgs::TNoteScope notes([](const std::string& note) { std::fprintf(stderr, "%s\n", note.c_str()); });

  int rc = kExitDone;
  try {
    Settings::THostSettings settings = Settings::Load(opt.settings);
    Settings::EnsureDatabase(settings);
    auto dtm = std::make_unique<TdtmDBGeral>(nullptr);
    dtm->Configure(settings);
    const Qrddlgs::TReportDirScope reportDir(settings.reportsDir.empty() ? Settings::DefaultReportDir()
                                                                        : settings.reportsDir);

    if (opt.print && opt.printer.empty()) {
      // Headless, there is nobody to answer the print dialog.
      opt.printer = Qrddlgs::DefaultPrinter();
      if (opt.printer.empty()) throw RunError{"não há impressora padrão; informe --print FILA ou ARQUIVO.pdf"};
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
    for (const auto& e : FindScreenModules(PackageDir()))
      if (Sysutils::SameText(e.Identity.ScreenCode, opt.screen)) module = std::make_unique<TPackageModule>(e.Identity, e.Path);
    if (!module) throw RunError{"não há módulo da tela '" + opt.screen + "' em " + PackageDir()};

    module->OpenScreen();
    TCustomForm* form = nullptr;
    for (TComponent* c : module->OpenComponents())
      if (auto* f = dynamic_cast<TCustomForm*>(c)) form = f;
    if (!form) throw RunError{"a tela não abriu"};
    // Nobody sees an offscreen window: painting it would only fill a buffer
    // nothing reads. A run on a real display (QT_QPA_PLATFORM set) paints.
    if (QGuiApplication::platformName() == "offscreen" && form->Handle()) form->Handle()->window()->setUpdatesEnabled(false);
    Application->ProcessMessages();

    const std::vector<TRunStep> steps = RunDeclarationOf(*form, kScreenOptions);
    // The job's id goes to standard output, for whoever follows or cancels it.
    std::vector<Qrddlgs::TPrintJob> jobs;
    TOutcome outcome = WorkScreen(*form, steps, opt.given, [&](const std::function<void()>& press) {
      const Qrddlgs::TPreviewToFileScope preview(opt.print ? Qrddlgs::PreviewToFile() : opt.output);
      const Qrddlgs::TPrintTargetScope print(opt.print ? opt.printer : Qrddlgs::PrintTarget());
      const Qrddlgs::TCsvInternationalScope csv(opt.csvInternational);
      const Qrddlgs::TPrintedScope printed([&](const Qrddlgs::TPrintJob& job) {
        jobs.push_back(job);
        std::printf("%s\n", Qrddlgs::PrintedMessage(job).c_str());
        std::fflush(stdout);
      });
      press();
    });
    if (outcome == TOutcome::Refused) {
      rc = kExitRefused;
    } else if (opt.print && !toFile && jobs.empty()) {
      throw RunError{"nenhum pedido foi enviado para a impressora '" + opt.printer + "'"};
    } else if (opt.wait) {
      std::optional<std::chrono::seconds> limit;
      if (!opt.waitValue.empty()) limit = std::chrono::seconds(std::stol(opt.waitValue));
      for (const Qrddlgs::TPrintJob& job : jobs) {
        std::string message;
        const bool done = Qrddlgs::WaitForPrintJob(job, limit, message);
        if (!done) throw RunError{message};
        std::printf("%s\n", message.c_str());
      }
    } else if (toFile && (!std::filesystem::exists(out) || (existed && std::filesystem::last_write_time(out) == before))) {
      throw RunError{"o relatório não foi gravado em '" + out + "'"};
    }

    form->Close();
    Application->ProcessMessages();
    module->Unload();
  } catch (const RunError& e) {
    std::fprintf(stderr, "faturamento run: %s\n", e.message.c_str());
    rc = kExitFailed;
  } catch (const std::exception& e) {  // ERunDeclaration among them
    std::fprintf(stderr, "faturamento run: %s\n", e.what());
    rc = kExitFailed;
  }
  return rc;
}

}  // namespace HostApp
