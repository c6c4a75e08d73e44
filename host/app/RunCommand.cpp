// faturamento run: opens a screen module's screen with no window system and
// works it as a user would, through the screen's own controls and handlers.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QPrinterInfo>

#include "Btnpesquisa.h"
#include "Buttons.h"
#include "Commands.h"
#include "DataModule.h"
#include "Dateeditplus.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Loader.h"
#include "ModuleMenu.h"
#include "Pesqlista.h"
#include "Qrddlgs.h"
#include "Settings.h"
#include "StdCtrls.h"
#include "Sysutils.h"

namespace HostApp {

namespace {

const char* kRunUsage =
    "Uso: faturamento run TELA [--engine E] [--database BANCO] [--reports DIR] [--report TÍTULO]\n"
    "                          [--month MM/AAAA] (--todas | --lista CÓDIGOS)\n"
    "                          (--preview ARQUIVO.pdf | --print [IMPRESSORA ou ARQUIVO.pdf])\n"
    "\n"
    "Abre a tela sem janela e a preenche como um usuário: digita o mês, escolhe\n"
    "\"Todas\" ou \"Lista\" (CÓDIGOS separados por vírgula, respondidos na pesquisa\n"
    "de filiais), escolhe o relatório e visualiza (grava o PDF) ou imprime.\n"
    "\n"
    "Saída: 0 relatório gerado; 1 pedido recusado pela tela (a mensagem da tela\n"
    "vai para a saída de erro); 2 erro de banco de dados, de arquivo ou de uso.\n";

// Failures of the run itself (usage, files), as opposed to the screen refusing.
struct RunError {
  std::string message;
};

struct TOptions {
  std::string screen, report, month, lista, output, printer;
  bool todas = false, listaGiven = false, preview = false, print = false;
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
    else if (a == "--report")
      o.report = value(i);
    else if (a == "--month")
      o.month = value(i);
    else if (a == "--todas")
      o.todas = true;
    else if (a == "--lista") {
      o.lista = value(i);
      o.listaGiven = true;
    } else if (a == "--preview") {
      o.preview = true;
      o.output = value(i);
    } else if (a == "--print") {
      o.print = true;
      // The printer is optional: a following option is not a printer's name.
      if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) o.printer = argv[++i];
    } else if (!a.empty() && a[0] != '-' && o.screen.empty())
      o.screen = a;
    else
      throw RunError{"opção desconhecida: " + a};
  }
  if (o.screen.empty()) throw RunError{"informe a tela (por exemplo FAI13000)"};
  if (o.todas == o.listaGiven) throw RunError{"escolha --todas ou --lista CÓDIGOS"};
  if (o.preview == o.print) throw RunError{"escolha --preview ARQUIVO.pdf ou --print"};
  return o;
}

std::vector<std::string> SplitCodes(const std::string& s) {
  std::vector<std::string> r;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    std::string code = Sysutils::Trim(s.substr(start, comma - start));
    if (!code.empty()) r.push_back(code);
    start = comma + 1;
  }
  return r;
}

template <class T>
T* Need(TComponent& form, const char* name) {
  auto* c = dynamic_cast<T*>(form.FindComponent(name));
  if (!c) throw RunError{std::string("a tela não tem o controle '") + name + "'"};
  return c;
}

// Runs an event of the screen the way the toolkit's dispatch does, but keeps
// what happened: a refusal (the silent abort after the screen's message) is
// not the same outcome as an error.
enum class TOutcome { Done, Refused };
template <class F>
TOutcome Act(F&& f) {
  try {
    f();
    return TOutcome::Done;
  } catch (const EAbort&) {
    return TOutcome::Refused;
  }
}

void TypeMonth(TDateEditPlus& field, const std::string& month) {
  Forms::Dispatch([&] { field.SetFocus(); });
  field.SetText(month);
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
  Dialogs::SetMessageSink([&](Dialogs::MsgKind, const std::string& text) {
    messages.push_back(text);
    std::fprintf(stderr, "%s\n", text.c_str());
  });

  int rc = 0;
  try {
    Settings::THostSettings settings = Settings::Load(argc, argv);
    Settings::EnsureDatabase(settings);
    auto dtm = std::make_unique<TdtmDBGeral>(nullptr);
    dtm->Configure(settings);
    Qrddlgs::SetReportDir(settings.reportsDir.empty() ? Settings::DefaultReportDir() : settings.reportsDir);

    if (opt.print && opt.printer.empty()) {
      // Headless, there is nobody to answer the print dialog.
      opt.printer = QPrinterInfo::defaultPrinterName().toStdString();
      if (opt.printer.empty()) throw RunError{"não há impressora padrão; informe --print IMPRESSORA ou ARQUIVO.pdf"};
    }
    // A file left by an earlier run must not pass for this run's output.
    const std::string out = opt.preview ? opt.output : opt.printer;
    const bool toFile = opt.preview || Sysutils::LowerCase(std::filesystem::path(out).extension().string()) == ".pdf";
    std::filesystem::file_time_type before{};
    // Only a regular file tells by its time stamp that it was written; a pipe
    // or a device written through keeps its own.
    const bool existed = toFile && std::filesystem::is_regular_file(out);
    if (existed) before = std::filesystem::last_write_time(out);

    std::unique_ptr<TPackageModule> module;
    for (const auto& e : FindScreenModules(ExecutableDir()))
      if (Sysutils::SameText(e.Identity.ScreenCode, opt.screen)) module = std::make_unique<TPackageModule>(e.Path);
    if (!module) throw RunError{"não há módulo da tela '" + opt.screen + "' em " + ExecutableDir()};

    module->OpenScreen();
    TCustomForm* form = nullptr;
    for (TComponent* c : module->OpenComponents())
      if (auto* f = dynamic_cast<TCustomForm*>(c)) form = f;
    if (!form) throw RunError{"a tela não abriu"};
    Application->ProcessMessages();

    auto* month = Need<TDateEditPlus>(*form, "depMesIni");
    auto* todas = Need<TRadioButton>(*form, "rdgFilial");
    auto* lista = Need<TRadioButton>(*form, "rdgListaFilial");
    auto* search = Need<TBtnPesquisa>(*form, "btpFilial");
    auto* reports = Need<TComboBox>(*form, "cbbReportNames");
    auto* button = Need<TSpeedButton>(*form, opt.preview ? "sbtPreview" : "sbtPrint");

    TOutcome outcome = TOutcome::Done;
    if (!opt.month.empty()) {
      TypeMonth(*month, opt.month);
      // Leaving the field is where the screen checks what was typed.
      if (month->OnExit) outcome = Act([&] { month->OnExit(month); });
    }
    if (outcome == TOutcome::Done && opt.todas) todas->SetChecked(true);
    if (outcome == TOutcome::Done && opt.listaGiven) {
      lista->SetChecked(true);
      std::vector<std::string> wanted = SplitCodes(opt.lista);
      std::string missing;
      Pesqlista::SetAnswerer([&](Pesqlista::TSearch& s) {
        s.CheckAll(false);
        for (const auto& code : wanted)
          if (!s.SetChecked(code, true)) missing = code;
        return missing.empty();
      });
      if (search->OnClick) outcome = Act([&] { search->OnClick(search); });
      Pesqlista::SetAnswerer(nullptr);
      if (!missing.empty()) throw RunError{"a filial '" + missing + "' não está na lista de filiais"};
    }
    if (outcome == TOutcome::Done && !opt.report.empty()) {
      TStringList titles = reports->Items();
      int idx = titles.IndexOf(opt.report);
      if (idx < 0) throw RunError{"não há relatório com o título '" + opt.report + "'"};
      reports->SetItemIndex(idx);
    }
    if (outcome == TOutcome::Done) {
      if (opt.preview) Qrddlgs::SetPreviewToFile(opt.output);
      if (opt.print) Qrddlgs::SetPrintTarget(opt.printer);
      if (button->OnClick) outcome = Act([&] { button->OnClick(button); });
      Qrddlgs::SetPreviewToFile("");
    }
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
  } catch (const std::exception& e) {
    std::fprintf(stderr, "faturamento run: %s\n", e.what());
    rc = 2;
  }
  Dialogs::SetMessageSink(nullptr);
  return rc;
}

}  // namespace HostApp
