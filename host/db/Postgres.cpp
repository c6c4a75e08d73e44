/*
 * Builds the libpq connection string and a short server description from the configured values,
 * words connection failures for the user, and tells whether an open connection has died. PgTarget
 * yields both texts together, and PgOpenError uses the description to say which server failed.
 * Environment variables only fill in the description; the connection string carries just what was
 * configured.
 */
#include "Postgres.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <cstdlib>
#include <map>
#include <vector>

#include "ClientApi.h"
#include "System.h"

namespace Db {

namespace {

// Quotes a value for a libpq connection string, where a backslash escapes both the quote and
// itself: it's becomes 'it\'s'.
std::string Quote(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

bool Has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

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
  // Empty text stays empty, which libpq parses as no settings at all.
  if (!uri && !text.empty() && text.find('=') == std::string::npos) text = "service=" + text;

  char* err = nullptr;
  // Accepts both the URI and the keyword form, and returns every keyword libpq knows, with a null
  // value for those the text does not set.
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
    // With port 5433 in the settings and "port=5432" in the string, 5432 wins.
    if (o->val) kv[o->keyword] = o->val;
  }
  PQconninfoFree(opts);
  // Checked before either text is built, so a password reaches neither the connection string nor
  // the messages that show the server.
  if (kv.count("password"))
    throw EDatabaseError(
        "A senha do PostgreSQL não vai na conexão configurada: use PGPASSWORD, o arquivo de senhas (~/.pgpass) "
        "ou um arquivo de serviço");

  TPgTarget t;
  // Walks libpq's order because the map would sort the keywords alphabetically.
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
  // For display only: the host, else its numeric address, else PGHOST.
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

// Picks a Portuguese heading by searching libpq's English text, and appends that text in full. The
// tests run in order and the first match wins; wording that none recognises, such as a translated
// message, gets the general heading.
std::string PgOpenError(const TPgTarget& t, const std::string& libpqText) {
  std::string why = libpqText;
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  const std::string at = "servidor PostgreSQL (" + t.server + ")";
  std::string head;
  // Asking for the word database keeps a missing role, which also "does not exist", for the
  // credentials branch below.
  if (Has(why, "does not exist") && Has(why, "database \""))
    head = "O banco de dados não existe no " + at;
  else if (Has(why, "password authentication failed") || Has(why, "no password supplied") ||
           Has(why, "authentication failed for user") || (Has(why, "role \"") && Has(why, "does not exist")))
    head = "Usuário ou senha recusados pelo " + at;
  else if (Has(why, "Connection refused") || Has(why, "No such file or directory") || Has(why, "timeout expired") ||
           Has(why, "could not translate host name") || Has(why, "No route to host") ||
           Has(why, "the database system is starting up") || Has(why, "the database system is shutting down"))
    head = "O " + at + " não está respondendo";
  else if (Has(why, "SSL negotiation") || Has(why, "expected authentication request") ||
           Has(why, "invalid response") || Has(why, "unsupported frontend protocol") ||
           Has(why, "server closed the connection unexpectedly"))
    head = "O serviço em " + t.server + " não é um servidor PostgreSQL que responda a esta conexão";
  else
    head = "Não foi possível conectar ao " + at;
  return head + ": " + why;
}

// Reads the status libpq has already recorded, without contacting the server, so a dropped link
// shows only after some operation has run into it. A missing driver or another database's handle
// gives false.
bool PgConnectionLost(const QSqlDatabase& db) {
  QSqlDriver* d = db.driver();
  if (!d) return false;
  QVariant h = d->handle();
  // Qt names the handle by libpq's struct tag.
  if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0)) return false;
  // The variant stores the connection pointer itself, so its data is a pointer to that pointer;
  // the type name check above must come first.
  PGconn* c = *static_cast<PGconn* const*>(h.data());
  return !c || PQstatus(c) == CONNECTION_BAD;
}

}  // namespace Db
