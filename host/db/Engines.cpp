// Engine set-up that sits outside a connection: a private Firebird
// configuration for the embedded engine, and creating new database files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <sqlite3.h>

#include "ClientApi.h"
#include "Connection.h"
#include "SqlEngine.h"

namespace Db {

namespace {
std::once_flag g_fbOnce;

void WriteFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (f.exists()) {
    if (f.open(QIODevice::ReadOnly) && f.readAll() == text) return;
    f.close();
  }
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
    throw EDatabaseError("Não foi possível gravar '" + f.fileName().toStdString() + "'");
}
}  // namespace

void PrepareFirebird(const std::string& dir) {
  std::call_once(g_fbOnce, [&] {
    QString base = QStr(dir);
    if (base.isEmpty()) {
      base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
      if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
      if (base.isEmpty()) base = QDir::tempPath();
      base += QStringLiteral("/faturamento/firebird");
    }
    if (!std::getenv("FIREBIRD")) {
      QString conf = base + QStringLiteral("/conf");
      QDir().mkpath(conf);
      // Classic: each process runs its own engine over the shared file, so a
      // second program (or a test beside the host) may open the same database.
      // ConnectionTimeout: a program on a server's port that accepts and
      // never answers fails the open in seconds, not minutes.
      WriteFile(conf + QStringLiteral("/firebird.conf"), "ServerMode = Classic\nConnectionTimeout = 10\n");
      setenv("FIREBIRD", QFile::encodeName(conf).constData(), 1);
    }
    if (!std::getenv("FIREBIRD_LOCK")) {
      QString lock = base + QStringLiteral("/lock");
      QDir().mkpath(lock);
      setenv("FIREBIRD_LOCK", QFile::encodeName(lock).constData(), 1);
    }
  });
}

namespace {
std::string FbStatusText(const ISC_STATUS* status) {
  std::string msg;
  char buf[1024];
  const ISC_STATUS* p = status;
  while (fb_interpret(buf, sizeof buf, &p)) {
    if (!msg.empty()) msg += "; ";
    msg += buf;
  }
  return msg;
}

std::string QuoteLiteral(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string FbUser() {
  const char* u = std::getenv("ISC_USER");
  return u && *u ? u : "SYSDBA";
}

// The database named in a message: its path, and the server it is on.
std::string FbWhere(const std::string& name) {
  const std::string server = FirebirdServerOf(name);
  if (server.empty()) return "'" + name + "'";
  return "'" + name.substr(server.size() + 1) + "' no servidor Firebird " + server;
}

void CreateFirebird(const std::string& path) {
  PrepareFirebird();
  std::string sql = "CREATE DATABASE " + QuoteLiteral(path) + " USER " + QuoteLiteral(FbUser());
  if (const char* p = std::getenv("ISC_PASSWORD")) sql += " PASSWORD " + QuoteLiteral(p);
  sql += " PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr))
    throw EDatabaseError("Não foi possível criar o banco de dados " + FbWhere(path) + ": " + FbStatusText(status));
  isc_detach_database(status, &db);
}

void DropFirebird(const std::string& path) {
  PrepareFirebird();
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  auto add = [&](char tag, const std::string& v) {
    dpb += tag;
    dpb += static_cast<char>(std::min<size_t>(v.size(), 255));
    dpb.append(v, 0, std::min<size_t>(v.size(), 255));
  };
  add(isc_dpb_user_name, FbUser());
  if (const char* p = std::getenv("ISC_PASSWORD")) add(isc_dpb_password, p);
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  if (isc_attach_database(status, 0, path.c_str(), &db, static_cast<short>(dpb.size()), dpb.data())) {
    if (status[1] == isc_io_error) return;  // not there
    throw EDatabaseError("Não foi possível remover o banco de dados " + FbWhere(path) + ": " + FbStatusText(status));
  }
  if (isc_drop_database(status, &db)) {
    std::string why = FbStatusText(status);
    isc_detach_database(status, &db);
    throw EDatabaseError("Não foi possível remover o banco de dados " + FbWhere(path) + ": " + why);
  }
}

void CreateSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
  std::string err;
  if (rc == SQLITE_OK) {
    // A file of zero bytes is an empty database only to SQLite itself; writing
    // the header makes it one for everybody.
    char* msg = nullptr;
    rc = sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) err = msg ? msg : "erro";
    sqlite3_free(msg);
  } else {
    err = db ? sqlite3_errmsg(db) : "erro";
  }
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    throw EDatabaseError("Não foi possível criar o banco de dados '" + path + "': " + err);
  }
}
}  // namespace

std::string FirebirdServerOf(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  const std::string prefix = name.substr(0, colon);
  const size_t slash = prefix.find('/');
  if (slash == std::string::npos) return prefix;
  // "host/port": one slash inside the prefix; any other slash makes it a path.
  if (slash == 0 || slash + 1 == prefix.size() || prefix.find('/', slash + 1) != std::string::npos) return "";
  return prefix;
}

void DropDatabase(TDbDriver driver, const std::string& path) {
  if (driver == TDbDriver::Firebird) {
    DropFirebird(FirebirdServerOf(path).empty() ? QFile::encodeName(QFileInfo(QStr(path)).absoluteFilePath()).toStdString()
                                                : path);
  } else if (driver == TDbDriver::SQLite) {
    QFile::remove(QStr(path));
  }
}

void CreateDatabase(TDbDriver driver, const std::string& path) {
  if (driver == TDbDriver::Firebird && !FirebirdServerOf(path).empty()) {
    // The server's own file system: it refuses a database that is there.
    CreateFirebird(path);
    return;
  }
  QFileInfo fi(QStr(path));
  if (fi.exists() || fi.isSymLink())
    throw EDatabaseError("O arquivo '" + path + "' já existe; ele não será sobrescrito");
  std::string abs = QFile::encodeName(fi.absoluteFilePath()).toStdString();
  switch (driver) {
    case TDbDriver::SQLite: CreateSqlite(abs); break;
    case TDbDriver::Firebird: CreateFirebird(abs); break;
    case TDbDriver::PostgreSQL: throw EDatabaseError("Criação de banco PostgreSQL não é feita pelo aplicativo");
  }
}

}  // namespace Db
