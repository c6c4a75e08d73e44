#include "HostMain.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace HostApp {

namespace {
const char* kUsage =
    "Uso: faturamento [opções]\n"
    "\n"
    "Aplicação de faturamento: abre a janela principal com o menu de telas.\n"
    "\n"
    "Opções:\n"
    "  --help       mostra esta ajuda e sai\n"
    "  --version    mostra a versão e sai\n";
}

int Main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("faturamento 6.00.003");
      return 0;
    }
  }
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace HostApp
