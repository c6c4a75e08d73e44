#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QIcon>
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

int NoDisplay(const std::string& why) {
  std::fprintf(stderr,
               "faturamento: não há tela disponível (%s).\n"
               "Para gerar um relatório sem janela, use faturamento run TELA; as opções\n"
               "de cada tela: faturamento run TELA --help\n",
               why.c_str());
  std::fflush(stderr);
  return 1;
}

// While the application object is made: Qt ends a display it cannot open
// with an English message and an abort; the user gets ours and status 1.
// Its warnings of the moment wait, and are said only if it starts.
std::vector<std::pair<QtMsgType, QString>>* startMessages = nullptr;
void AtStart(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type != QtFatalMsg) {
    if (startMessages) startMessages->emplace_back(type, msg);
    return;
  }
  const char* display = std::getenv("DISPLAY");
  std::_Exit(NoDisplay(display && *display ? std::string("não foi possível abrir a tela '") + display + "'"
                                           : "não foi possível abrir a tela"));
}
}  // namespace

void SetDesktopIdentity() {
  // The desktop matches the window to its menu entry by this name.
  QGuiApplication::setDesktopFileName(kDesktopId);
  // On a platform nobody sees the icon is drawn nowhere (Forms).
  if (!Dialogs::Headless()) QApplication::setWindowIcon(ApplicationIcon());
}

QIcon ApplicationIcon() { return QIcon::fromTheme("faturamento", QIcon(":/faturamento/faturamento.png")); }

int CmdGui(int argc, char** argv, const Settings::TOverrides& given) {
  if (!HasDisplay()) return NoDisplay("DISPLAY e WAYLAND_DISPLAY não estão definidos");
  {
    std::vector<std::pair<QtMsgType, QString>> messages;
    startMessages = &messages;
    const QtMessageHandler before = qInstallMessageHandler(AtStart);
    Forms::InitApplication(argc, argv);
    qInstallMessageHandler(before);
    startMessages = nullptr;
    for (const auto& [type, text] : messages) {
      if (type == QtDebugMsg) qDebug("%s", qPrintable(text));
      else if (type == QtInfoMsg) qInfo("%s", qPrintable(text));
      else if (type == QtWarningMsg) qWarning("%s", qPrintable(text));
      else qCritical("%s", qPrintable(text));
    }
  }
  SetDesktopIdentity();
  // The data module exists before any screen: screens name its connections.
  std::unique_ptr<TdtmDBGeral> dtm;
  std::optional<Qrddlgs::TReportDirScope> reportDir;  // for the life of the frame
  std::string firstStartNotice;
  try {
    // A bad settings file is told, and the host goes on with what it read.
    std::string problem;
    Settings::THostSettings settings = Settings::Load(given, "", &problem);
    if (!problem.empty()) Dialogs::ShowError(problem);
    const bool firstStart = !settings.databaseGiven && settings.engine != "postgresql" &&
                            !std::filesystem::exists(Settings::DefaultDatabasePath(settings.engine));
    Settings::EnsureDatabase(settings);
    if (firstStart) {
      // Said on the terminal and, for a start from the desktop's menu,
      // in the window, once the frame is there.
      firstStartNotice = "Foi criado um banco de demonstração em " + settings.database + ".";
      std::fprintf(stderr, "faturamento: banco de demonstração criado em %s\n", settings.database.c_str());
      std::fflush(stderr);
    }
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
  if (!firstStartNotice.empty()) Dialogs::ShowInformation(firstStartNotice);
  int rc = Application->Run();
  Forms::DoneApplication();
  return rc;
}
}  // namespace HostApp
