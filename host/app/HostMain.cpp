#include "HostMain.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "Version.h"

namespace HostApp {

namespace {
const char* kUsage =
    "Uso: faturamento [opções]              abre a janela principal\n"
    "     faturamento demo-db [--engine sqlite|firebird] [--invoices N] [--seed S] ARQUIVO\n"
    "     faturamento demo-db --engine postgresql --database CONEXÃO [--replace] [--invoices N] [--seed S]\n"
    "     faturamento inspect [--form CLASSE [--database ARQUIVO]] MODULO.bpl\n"
    "     faturamento run TELA [opções]       executa uma tela sem janela\n"
    "\n"
    "Aplicação de faturamento: janela principal com o menu de telas.\n"
    "\n"
    "Opções:\n"
    "  --engine sqlite|firebird|postgresql  motor do banco de dados\n"
    "  --database BANCO           banco de dados a usar (arquivo, ou conexão do PostgreSQL)\n"
    "  --reports DIR              diretório das definições de relatório\n"
    "  --reports-database CONEXÃO os relatórios consultam esta conexão do PostgreSQL\n"
    "                             (por exemplo uma réplica); sem ela, a das telas\n"
    "  --help                     mostra esta ajuda e sai\n"
    "  --version                  mostra a versão e sai\n";
}

int Main(int argc, char** argv) {
  if (argc > 1) {
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (cmd == "--version") {
      std::puts("faturamento " FATURAMENTO_VERSION);
      return 0;
    }
    // Subcommands see their own arguments with the subcommand as argv[0].
    if (cmd == "demo-db") return CmdDemoDb(argc - 1, argv + 1);
    if (cmd == "inspect") return CmdInspect(argc - 1, argv + 1);
    if (cmd == "run") return CmdRun(argc - 1, argv + 1);
  }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  return CmdGui(argc, argv);
}

}  // namespace HostApp
