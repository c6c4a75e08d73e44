/*
 * Turns the demo-db arguments into options, has DemoDb::Create build the database and prints what
 * was made. Values are checked in the callback given to Read, which throws EUsage for a bad one;
 * when Read yields an exit code, the command ends with it before any database is touched. From
 * then on a failed build is told on stderr and ends in kExitFailed, while the summary goes to
 * stdout.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CommandLine.h"
#include "Commands.h"
#include "DemoDb.h"
#include "Postgres.h"

namespace HostApp {

namespace {
const char* kDemoDbUsage =
    "Uso: faturamento demo-db [--engine sqlite|firebird] [--invoices N] [--seed S] [--verbose] (ARQUIVO | --database BANCO)\n"
    "     faturamento demo-db --engine postgresql --database CONEXÃO [--replace] [--invoices N] [--seed S] [--verbose]\n"
    "BANCO: um arquivo ou, no Firebird, SERVIDOR[/PORTA]:CAMINHO num servidor\n"
    "CONEXÃO: uma conexão do libpq (host=... port=... dbname=... user=...) ou o nome de um serviço\n";

long long Count(const std::string& s, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(s.c_str(), &end, 10);
  // The whole text must be a number: "12x" stops at the x, and an empty text leaves end at its
  // start. errno is cleared above because strtoll reports overflow only there and never resets it.
  if (errno != 0 || !end || *end != '\0' || end == s.c_str() || n < 0) throw EUsage{what};
  return n;
}
}  // namespace

// argv[0] is "demo-db".
int CmdDemoDb(int argc, char** argv) {
  TCommandLine line("demo-db", kDemoDbUsage);
  line.Values({"engine", "invoices", "seed", "database"});
  line.Flags({"replace"});
  line.VerboseOption();
  DemoDb::TOptions opt;
  if (auto rc = line.Read(Arguments(argc, argv, 1), [&] {
        if (line.IsSet("engine")) {
          const std::string e = line.Get("engine");
          if (e == "sqlite")
            opt.driver = TDbDriver::SQLite;
          else if (e == "firebird")
            opt.driver = TDbDriver::Firebird;
          else if (e == "postgresql")
            opt.driver = TDbDriver::PostgreSQL;
          else
            throw EUsage{"motor desconhecido (use sqlite, firebird ou postgresql)"};
        }
        opt.replace = line.IsSet("replace");
        if (line.IsSet("invoices")) opt.invoices = Count(line.Get("invoices"), "quantidade de notas inválida");
        if (line.IsSet("seed")) opt.seed = static_cast<uint64_t>(Count(line.Get("seed"), "semente inválida"));
        QStringList files = line.Positional();
        if (line.IsSet("database")) {
          if (line.Get("database").empty()) throw EUsage{"falta o valor de --database"};
          // Joined with the positional arguments, so that a file given along with --database
          // counts as two and is refused below.
          files.prepend(QString::fromStdString(line.Get("database")));
        }
        if (files.isEmpty()) throw EUsage{"informe o arquivo do banco de dados"};
        if (files.size() > 1) throw EUsage{"mais de um arquivo informado"};
        opt.path = files.first().toStdString();
      }))
    return *rc;
  HeadlessQt(line.Verbose());
  try {
    DemoDb::TSummary s = DemoDb::Create(opt, [](int64_t n) {
      std::fprintf(stderr, "\r%lld notas...", static_cast<long long>(n));
    });
    // The counter rewrites one line with \r and is first called at invoice 100000. A smaller load,
    // such as the default 20000, has no line to end.
    if (s.invoices >= 100000) std::fputc('\n', stderr);
    // A connection string is named by its server only (the same words as a
    // connection error).
    const std::string where = opt.driver == TDbDriver::PostgreSQL ? Db::PgTarget(opt.path).server : opt.path;
    std::printf("Banco de demonstração criado em '%s': %d filiais, %d clientes, %lld notas fiscais\n",
                where.c_str(), s.branches, s.customers, static_cast<long long>(s.invoices));
    return kExitDone;
  } catch (const Exception& e) {
    std::fprintf(stderr, "faturamento demo-db: %s\n", e.what());
    return kExitFailed;
  }
}

}  // namespace HostApp
