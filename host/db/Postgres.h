#pragma once
// The PostgreSQL side of a connection, inside the data layer: how the
// configured database becomes what libpq is given, how a server is named in
// messages, and what a failed connection attempt means.
#include <string>

class QSqlDatabase;

namespace Db {

struct TPgTarget {
  std::string conninfo;  // handed to libpq whole
  std::string server;    // "host=H port=P dbname=D" (or the service), never a password
};

// database: a libpq connection string ("host=... port=... dbname=...") or a
// service name; host, port and user (the settings' own, empty/0: none) come
// before it, so that the string's keywords win. Raises EDatabaseError when
// the string is not one libpq reads, or when it carries a password: the
// password comes only from libpq's own sources (PGPASSWORD, the password
// file, a service file).
TPgTarget PgTarget(const std::string& database, const std::string& host = "", int port = 0,
                   const std::string& user = "");

// The message for a connection attempt that failed with libpq's text: the
// server down, credentials refused, an unknown database, something other
// than PostgreSQL on that port, or else a plain failure; each names the
// server.
std::string PgOpenError(const TPgTarget& t, const std::string& libpqText);

// Whether the server has dropped the engine connection (libpq knows it once
// a statement failed on it).
bool PgConnectionLost(const QSqlDatabase& db);

}  // namespace Db
