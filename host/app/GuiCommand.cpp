#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Commands.h"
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

int CmdGui(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fputs(
        "faturamento: não há tela disponível (DISPLAY e WAYLAND_DISPLAY não estão definidos).\n"
        "Para gerar um relatório sem janela, use por exemplo:\n"
        "  faturamento run FAI13000 --month MM/AAAA --todas --preview saida.pdf\n",
        stderr);
    return 1;
  }
  Forms::InitApplication(argc, argv);
  auto modules = SetupModuleMenu();  // outlives DoneApplication: unloads once the screens are gone
  TCustomForm* frame = Application->MainForm();
  frame->Show();
  frame->SetWindowState(wsMaximized);
  int rc = Application->Run();
  Forms::DoneApplication();
  return rc;
}
}  // namespace HostApp
