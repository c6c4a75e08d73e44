// faturamento run: opens a screen module's screen with no window system and
// works it as a user would, through the screen's own controls and handlers.
// The screen's options, their checks, its usage text and which control each
// option works are the module's own declaration (ScreenRun.h); the command
// adds only its own options: where the data and the reports are, and where
// the report goes.
#include <algorithm>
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

// The command's own options, whatever the screen: every screen is run with
// them, and none may declare one of its own by these names. An output
// option's value is where the report goes.
struct THostOption {
  const char* name;
  bool value;
};
const THostOption kHostOptions[] = {
    {"engine", true},  {"database", true}, {"reports", true},  {"reports-database", true}, {"verbose", false},
    {"preview", true}, {"text", true},     {"export", true},   {"csv-format", true},       {"print", false},
    {"wait", false},
};

const char* kDatabaseSynopsis = "[--engine E] [--database BANCO] [--reports DIR] [--reports-database CONEXÃO]";
const char* kOutputSynopsis =
    "(--preview ARQUIVO.pdf | --text ARQUIVO.txt\n"
    " | --print [FILA [--wait[=SEGUNDOS]] | ARQUIVO.pdf]\n"
    " | --export ARQUIVO.xlsx|ARQUIVO.csv [--csv-format brasil|international]) [--verbose]";
const char* kOutputAbout =
    "O relatório escolhido é visualizado (--preview grava o PDF, --text as páginas\n"
    "como texto), exportado (--export: XLSX ou CSV, pela extensão) ou impresso.\n"
    "--print envia um pedido à FILA do CUPS (sem FILA, à padrão) e escreve o\n"
    "número que o spooler deu ao pedido; com --wait, acompanha o pedido até ser\n"
    "concluído, falhar ou passarem os SEGUNDOS (sem eles, até o pedido terminar).\n"
    "\n"
    "Saída: 0 relatório gerado (impresso: aceito pelo spooler; com --wait,\n"
    "concluído); 1 pedido recusado pela tela (a mensagem da tela vai para a\n"
    "saída de erro); 2 erro de banco de dados, de arquivo, de impressão ou de uso.\n";

// The usage before a screen is named, and the one of a named screen: its own
// synopsis between the command's options.
std::string Usage(const std::string& screen, const TRunDeclaration* run) {
  const std::string indent(std::string("Uso: faturamento run ").size() + screen.size() + 1, ' ');
  std::string u = "Uso: faturamento run " + screen + " " + kDatabaseSynopsis + "\n";
  if (run)
    for (const auto& l : run->usage) u += indent + l + "\n";
  else
    u += indent + "[opções da tela]\n";
  std::string out = kOutputSynopsis;
  for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos; at += indent.size() + 1) out.insert(at + 1, indent);
  u += indent + out + "\n\n";
  if (run) {
    for (const auto& l : run->about) u += l + "\n";
    if (!run->about.empty()) u += "\n";
  } else {
    u += "Abre a tela sem janela e a preenche como um usuário, pelas opções que a\n"
         "tela declara (faturamento run TELA --help as mostra).\n\n";
  }
  return u + kOutputAbout;
}

std::vector<std::string> HostOptionNames() {
  std::vector<std::string> r{"--help"};
  for (const auto& o : kHostOptions) r.push_back(std::string("--") + o.name);
  return r;
}

// The screen is the first word that is no option nor an option's value; an
// option the command does not know before it ends the search, as only the
// screen could tell whether it takes a value. -1: none.
int ScreenWord(const QStringList& args) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--") return i + 1 < args.size() ? i + 1 : -1;
    if (!a.startsWith("-")) return i;
    const QString name = a.mid(2).section('=', 0, 0);
    auto o = std::find_if(std::begin(kHostOptions), std::end(kHostOptions),
                          [&](const THostOption& h) { return name == h.name; });
    if (o == std::end(kHostOptions)) return -1;
    if (a.contains('=')) continue;
    // --print's printer, taken below, counts as its value here.
    if ((o->value || name == "print") && i + 1 < args.size() && (o->value || !args[i + 1].startsWith("--"))) ++i;
  }
  return -1;
}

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

// What the parsed command line says, made into the run's options.
void ReadOptions(const TCommandLine& line, const TRunDeclaration& run, TOptions& o) {
  o.settings = line.Overrides();
  o.verbose = line.Verbose();
  for (const TRunOption& opt : run.options)
    if (line.IsSet(QString::fromStdString(opt.name.substr(2))))
      o.given[opt.name] = line.Get(QString::fromStdString(opt.name.substr(2)));
  const QStringList words = line.Positional();
  if (!words.isEmpty()) throw EUsage{"argumento a mais: " + words[0].toStdString()};
  if (auto refusal = run.Refusal(o.given)) throw EUsage{*refusal};
  o.preview = line.IsSet("preview");
  o.text = line.IsSet("text");
  o.print = line.IsSet("print");
  o.exportSheet = line.IsSet("export");
  if (o.preview) o.output = line.Get("preview");
  if (o.exportSheet) o.output = line.Get("export");
  if (o.text) o.output = line.Get("text");
  if (o.preview + o.text + o.print + o.exportSheet != 1)
    throw EUsage{"escolha --preview ARQUIVO.pdf, --text ARQUIVO.txt, --export ARQUIVO.xlsx ou --print"};
  if (o.exportSheet) {
    const std::string ext = Sysutils::LowerCase(std::filesystem::path(o.output).extension().string());
    if (ext != ".xlsx" && ext != ".csv") throw EUsage{"--export grava um arquivo .xlsx ou .csv"};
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

// The parser of the command with the screen's options (none before a screen
// is named) beside its own.
void AddOptions(TCommandLine& line, const TRunDeclaration* run) {
  for (const auto& o : kHostOptions) {
    if (std::string(o.name) == "verbose")
      line.VerboseOption();
    else if (o.value)
      line.Values({o.name});
    else
      line.Flags({o.name});
  }
  if (!run) return;
  for (const TRunOption& opt : run->options) {
    const std::string n = opt.name.substr(2);
    if (opt.valueName.empty())
      line.Flags({n.c_str()});
    else
      line.Values({n.c_str()});
  }
}

}  // namespace

int CmdRun(int argc, char** argv) {
  QStringList args = Arguments(argc, argv, 1);
  const int at = ScreenWord(args);
  if (at < 0) {
    // No screen named: its options are unknown, the command's own are read
    // (--help among them) and the missing screen is told.
    const std::string usage = Usage("TELA", nullptr);
    TCommandLine line("run", usage.c_str());
    AddOptions(line, nullptr);
    TOptions ignored;
    return *line.Read(TakeOptionalValues(line, args, ignored),
                      [] { throw EUsage{"informe a tela (o código que o menu mostra entre parênteses)"}; });
  }
  TOptions opt;
  opt.screen = args.takeAt(at).toStdString();
  // The module is found, and its declaration read, before the rest of the
  // command line: the declaration says what the rest may hold.
  std::string modulePath;
  TPackageIdentity identity;
  TRunDeclaration run;
  try {
    for (const auto& e : FindScreenModules(PackageDir()))
      if (Sysutils::SameText(e.Identity.ScreenCode, opt.screen)) {
        modulePath = e.Path;
        identity = e.Identity;
      }
    if (modulePath.empty()) throw RunError{"não há módulo da tela '" + opt.screen + "' em " + PackageDir()};
    run = RunDeclarationOf(modulePath, HostOptionNames());
  } catch (const RunError& e) {
    std::fprintf(stderr, "faturamento run: %s\n", e.message.c_str());
    return kExitFailed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "faturamento run: %s\n", e.what());
    return kExitFailed;
  }
  const std::string usage = Usage(opt.screen, &run);
  TCommandLine line("run", usage.c_str());
  AddOptions(line, &run);
  if (auto rc = line.Read(TakeOptionalValues(line, args, opt), [&] { ReadOptions(line, run, opt); })) return *rc;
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

    auto module = std::make_unique<TPackageModule>(identity, modulePath);

    module->OpenScreen();
    TCustomForm* form = nullptr;
    for (TComponent* c : module->OpenComponents())
      if (auto* f = dynamic_cast<TCustomForm*>(c)) form = f;
    if (!form) throw RunError{"a tela não abriu"};
    // Nobody sees an offscreen window: painting it would only fill a buffer
    // nothing reads. A run on a real display (QT_QPA_PLATFORM set) paints.
    if (QGuiApplication::platformName() == "offscreen" && form->Handle()) form->Handle()->window()->setUpdatesEnabled(false);
    Application->ProcessMessages();

    // The job's id goes to standard output, for whoever follows or cancels it.
    std::vector<Qrddlgs::TPrintJob> jobs;
    // The text and the sheet are the preview written to a file: the file's
    // name decides which.
    TOutcome outcome = WorkScreen(*form, run, opt.given, opt.print ? "print" : "preview",
                                  [&](const std::function<void()>& press) {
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
