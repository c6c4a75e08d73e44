#pragma once
// The PostgreSQL side of a connection, inside the data layer: how the
// configured database becomes what libpq is given, how a server is named in
// messages, and what a failed connection attempt means.
#include <string>

#include "System.h"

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

// The message for a connection attempt that failed: a headline by kind
// (the server down or silent, credentials refused, an unknown database,
// something other than PostgreSQL on that port, no slot free, no server
// that takes writes, or else a plain failure), naming the server, and
// libpq's own text after it.
std::string PgOpenError(const TPgTarget& t, TDbErrorKind kind, const std::string& libpqText);

// The kind of a failure with this SQLSTATE.
TDbErrorKind PgKindOf(const std::string& sqlstate);

}  // namespace Db
