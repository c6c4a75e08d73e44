#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Commands.h"
#include "DemoDb.h"

namespace HostApp {

namespace {
int Usage(const char* why) {
  if (why) std::fprintf(stderr, "faturamento demo-db: %s\n", why);
  std::fputs("Uso: faturamento demo-db [--engine sqlite|firebird] [--invoices N] [--seed S] (ARQUIVO | --database BANCO)\n"
             "BANCO: um arquivo ou, no Firebird, SERVIDOR[/PORTA]:CAMINHO num servidor\n",
             stderr);
  return 2;
}

bool ParseCount(const char* s, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(s, &end, 10);
  return errno == 0 && end && *end == '\0' && end != s && out >= 0;
}
}  // namespace

// argv[0] is "demo-db".
int CmdDemoDb(int argc, char** argv) {
  DemoDb::TOptions opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    if (a == "--engine") {
      const char* v = value("--engine");
      if (!v) return Usage("falta o valor de --engine");
      if (std::strcmp(v, "sqlite") == 0)
        opt.driver = TDbDriver::SQLite;
      else if (std::strcmp(v, "firebird") == 0)
        opt.driver = TDbDriver::Firebird;
      else
        return Usage("motor desconhecido (use sqlite ou firebird)");
    } else if (a == "--invoices") {
      const char* v = value("--invoices");
      long long n;
      if (!v || !ParseCount(v, n)) return Usage("quantidade de notas inválida");
      opt.invoices = n;
    } else if (a == "--seed") {
      const char* v = value("--seed");
      long long n;
      if (!v || !ParseCount(v, n)) return Usage("semente inválida");
      opt.seed = static_cast<uint64_t>(n);
    } else if (a == "--database") {
      const char* v = value("--database");
      if (!v || !*v) return Usage("falta o valor de --database");
      if (!opt.path.empty()) return Usage("mais de um arquivo informado");
      opt.path = v;
    } else if (a == "--help" || a == "-h") {
      Usage(nullptr);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(("opção desconhecida: " + a).c_str());
    } else if (opt.path.empty()) {
      opt.path = a;
    } else {
      return Usage("mais de um arquivo informado");
    }
  }
  if (opt.path.empty()) return Usage("informe o arquivo do banco de dados");
  try {
    DemoDb::TSummary s = DemoDb::Create(opt, [](int64_t n) {
      std::fprintf(stderr, "\r%lld notas...", static_cast<long long>(n));
    });
    if (s.invoices >= 100000) std::fputc('\n', stderr);
    std::printf("Banco de demonstração criado em '%s': %d filiais, %d clientes, %lld notas fiscais\n",
                opt.path.c_str(), s.branches, s.customers, static_cast<long long>(s.invoices));
    return 0;
  } catch (const Exception& e) {
    std::fprintf(stderr, "faturamento demo-db: %s\n", e.what());
    return 2;
  }
}

}  // namespace HostApp
