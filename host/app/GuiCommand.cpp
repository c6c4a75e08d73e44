#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <memory>
#include <optional>

#include "Commands.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "Qrddlgs.h"
#include "Settings.h"
#include "Forms.h"
#include "ModuleMenu.h"

namespace HostApp {
namespace {
bool HasDisplay() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* s = std::getenv(v);
    if (s && *s) return true;
  }
  return false;
}
}  // namespace

int CmdGui(int argc, char** argv, const Settings::TOverrides& given) {
  if (!HasDisplay()) {
    std::fputs(
        "faturamento: não há tela disponível (DISPLAY e WAYLAND_DISPLAY não estão definidos).\n"
        "Para gerar um relatório sem janela, use faturamento run TELA; as opções\n"
        "de cada tela: faturamento run TELA --help\n",
        stderr);
    return 1;
  }
  Forms::InitApplication(argc, argv);
  // The data module exists before any screen: screens name its connections.
  std::unique_ptr<TdtmDBGeral> dtm;
  std::optional<Qrddlgs::TReportDirScope> reportDir;  // for the life of the frame
  try {
    // A bad settings file is told, and the host goes on with what it read.
    std::string problem;
    Settings::THostSettings settings = Settings::Load(given, "", &problem);
    if (!problem.empty()) Dialogs::ShowError(problem);
    const bool firstStart = !settings.databaseGiven && settings.engine != "postgresql" &&
                            !std::filesystem::exists(Settings::DefaultDatabasePath(settings.engine));
    Settings::EnsureDatabase(settings);
    if (firstStart)
      std::printf("faturamento: banco de demonstração criado em %s\n", settings.database.c_str());
    dtm = std::make_unique<TdtmDBGeral>(nullptr);
    dtm->Configure(settings);
    reportDir.emplace(settings.reportsDir.empty() ? Settings::DefaultReportDir() : settings.reportsDir);
  } catch (const std::exception& e) {
    Dialogs::ShowError(e.what());
    Forms::DoneApplication();
    return 2;
  }
  auto modules = SetupModuleMenu();  // outlives DoneApplication: unloads once the screens are gone
  TCustomForm* frame = Application->MainForm();
  frame->Show();
  frame->SetWindowState(wsMaximized);
  int rc = Application->Run();
  Forms::DoneApplication();
  return rc;
}
}  // namespace HostApp
