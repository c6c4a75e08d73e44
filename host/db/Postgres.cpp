/*
 * Turns a configured database into the connection string libpq receives, and turns a failed
 * attempt into an error kind and a message. PgTarget parses the text, merges it with the separate
 * settings and returns both the string for libpq and a readable server name. PgOpenError puts that
 * name into its headline, chosen by a TDbErrorKind such as the one PgKindOf derives from an
 * SQLSTATE. The functions share no state, so TPgTarget is all that passes between them.
 */
#include "Postgres.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "ClientApi.h"
#include "System.h"

namespace Db {

namespace {

// Single quotes let spaces and empty values survive in a conninfo string, with quotes and
// backslashes escaped inside them: O'Neil becomes 'O\'Neil'.
std::string Quote(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Serves only the readable server name. The variables are not copied into conninfo, because libpq
// reads them itself when connecting.
std::string EnvOr(const std::string& v, const char* var) {
  if (!v.empty()) return v;
  const char* e = std::getenv(var);
  return e ? e : "";
}

}  // namespace

TPgTarget PgTarget(const std::string& database, const std::string& host, int port, const std::string& user) {
  // A word with no "=" that is no URI names a service of the service file.
  std::string text = database;
  const bool uri = text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
  // "vendas" becomes "service=vendas", while an empty text stays empty and leaves everything to
  // the settings and libpq's defaults.
  if (!uri && !text.empty() && text.find('=') == std::string::npos) text = "service=" + text;

  char* err = nullptr;
  // Parsing lists every keyword libpq knows, with a null val for those the text does not give, and
  // fills in no defaults.
  PQconninfoOption* opts = PQconninfoParse(text.c_str(), &err);
  if (!opts) {
    std::string why = err ? err : "texto inválido";
    PQfreemem(err);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    throw EDatabaseError("Conexão PostgreSQL inválida: " + why);
  }
  // In the order libpq lists its keywords; the settings' values first, the
  // string's own over them.
  std::vector<std::string> order;
  std::map<std::string, std::string> kv;
  if (!host.empty()) kv["host"] = host;
  if (port > 0) kv["port"] = std::to_string(port);
  if (!user.empty()) kv["user"] = user;
  for (PQconninfoOption* o = opts; o->keyword; ++o) {
    order.push_back(o->keyword);
    // Skipping null values keeps the settings alive: with host "a" and port 5433 set, the text
    // "host=b" gives host b and still port 5433.
    if (o->val) kv[o->keyword] = o->val;
  }
  // order and kv hold copies, so the list can be freed before the password check throws.
  PQconninfoFree(opts);
  if (kv.count("password"))
    throw EDatabaseError(
        "A senha do PostgreSQL não vai na conexão configurada: use PGPASSWORD, o arquivo de senhas (~/.pgpass) "
        "ou um arquivo de serviço");

  TPgTarget t;
  // Walks order because the map would sort the keywords alphabetically.
  for (const std::string& k : order) {
    auto it = kv.find(k);
    if (it == kv.end()) continue;
    if (!t.conninfo.empty()) t.conninfo += ' ';
    t.conninfo += k + "=" + Quote(it->second);
  }
  auto get = [&](const char* k) {
    auto it = kv.find(k);
    return it == kv.end() ? std::string() : it->second;
  };
  std::string h = EnvOr(get("host").empty() ? get("hostaddr") : get("host"), "PGHOST");
  std::string parts[][2] = {{"service", get("service")},
                            {"host", h},
                            {"port", EnvOr(get("port"), "PGPORT")},
                            {"dbname", EnvOr(get("dbname"), "PGDATABASE")}};
  for (const auto& p : parts) {
    if (p[1].empty()) continue;
    if (!t.server.empty()) t.server += ' ';
    t.server += p[0] + "=" + p[1];
  }
  if (t.server.empty()) t.server = "padrão do libpq";
  return t;
}

// Exact codes go before classes because some contradict their class: 42501 is Permission, though
// class 42 means Syntax. Otherwise the first two characters decide, so 23505 becomes Constraint. A
// code that is not five characters long, such as an empty one, is Other.
TDbErrorKind PgKindOf(const std::string& code) {
  if (code.size() != 5) return TDbErrorKind::Other;
  static const std::pair<const char*, TDbErrorKind> kExact[] = {
      {"3D000", TDbErrorKind::UnknownDatabase}, {"42501", TDbErrorKind::Permission},
      {"25006", TDbErrorKind::ReadOnly},        {"53300", TDbErrorKind::TooManyConnections},
      {"55P03", TDbErrorKind::LockTimeout},     {"57014", TDbErrorKind::StatementTimeout},
      {"57P01", TDbErrorKind::Lost},            {"57P02", TDbErrorKind::Lost},
      {"57P03", TDbErrorKind::Refused},         {"40P01", TDbErrorKind::LockTimeout},
  };
  for (const auto& [c, k] : kExact)
    if (code == c) return k;
  const std::string cls = code.substr(0, 2);
  if (cls == "28") return TDbErrorKind::Authentication;
  if (cls == "08") return TDbErrorKind::Lost;
  if (cls == "23") return TDbErrorKind::Constraint;
  if (cls == "42") return TDbErrorKind::Syntax;
  return TDbErrorKind::Other;
}

std::string PgOpenError(const TPgTarget& t, TDbErrorKind kind, const std::string& libpqText) {
  std::string why = libpqText;
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  const std::string at = "servidor PostgreSQL (" + t.server + ")";
  std::string head;
  switch (kind) {
    case TDbErrorKind::UnknownDatabase: head = "O banco de dados não existe no " + at; break;
    case TDbErrorKind::Authentication: head = "Usuário ou senha recusados pelo " + at; break;
    case TDbErrorKind::Refused:
    case TDbErrorKind::NoAnswer: head = "O " + at + " não está respondendo"; break;
    case TDbErrorKind::NotThisEngine:
      head = "O serviço em " + t.server + " não é um servidor PostgreSQL que responda a esta conexão";
      break;
    case TDbErrorKind::TooManyConnections:
      head = "O " + at + " não aceita mais conexões: todas as vagas estão ocupadas ou reservadas";
      break;
    case TDbErrorKind::NoWritableServer:
      head = "Nenhum servidor de " + t.server + " aceita gravação (todos estão somente leitura)";
      break;
    default: head = "Não foi possível conectar ao " + at; break;
  }
  return head + ": " + why;
}

}  // namespace Db
