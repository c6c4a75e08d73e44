/*
 * Chooses which command the process runs and returns that command's result. Three subcommand names
 * are recognised, only as the first argument, and each handler parses its own arguments. Anything
 * else is read here as options of the window mode, whose settings are then passed on to the
 * window.
 */
#include "HostMain.h"

#include <cstdio>
#include <string>

#include "CommandLine.h"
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
    // Subcommands see their own arguments with the subcommand as argv[0].
    const std::string cmd = argv[1];
    if (cmd == "demo-db") return CmdDemoDb(argc - 1, argv + 1);
    if (cmd == "inspect") return CmdInspect(argc - 1, argv + 1);
    if (cmd == "run") return CmdRun(argc - 1, argv + 1);
  }
  TCommandLine line("", kUsage);
  line.DatabaseOptions();
  line.Flags({"version"});
  // An engaged result ends the run with that code. The check rejects stray words: `faturamento
  // abrir` matches no subcommand, stays positional and is reported as an unknown command.
  if (auto rc = line.Read(Arguments(argc, argv, 1), [&] {
        if (!line.Positional().isEmpty())
          throw EUsage{"comando desconhecido: " + line.Positional().first().toStdString()};
      }))
    return *rc;
  if (line.IsSet("version")) {
    // Adjacent literals are joined at compile time, so the version macro must expand to a string
    // literal.
    std::puts("faturamento " FATURAMENTO_VERSION);
    return kExitDone;
  }
  return CmdGui(argc, argv, line.Overrides());
}

}  // namespace HostApp
