// The engines by driver: which engine a connection opens, and how a new
// database is made or dropped on each.
#include <QFile>
#include <QFileInfo>

#include "Connection.h"
#include "Engine.h"
#include "SqlEngine.h"

namespace Db {

bool IsLocalFile(TDbDriver d, const std::string& name) {
  switch (d) {
    case TDbDriver::SQLite: return true;
    case TDbDriver::Firebird: return FirebirdServerOf(name).empty();
    case TDbDriver::PostgreSQL: return false;
  }
  return false;
}

void TEngine::Execute(const std::string& sql) {
  auto st = Prepare(sql);
  st->Run({});
  TRowBuffer rest;
  rest.Reset(st->Columns().size());
  while (st->Fetch(rest, 1000)) rest.Reset(st->Columns().size());
}

std::unique_ptr<TEngine> NewEngine(TDbDriver d) {
  switch (d) {
    case TDbDriver::SQLite: return NewSqliteEngine();
    case TDbDriver::Firebird: return NewFirebirdEngine();
    case TDbDriver::PostgreSQL: return NewPostgresEngine();
  }
  return NewSqliteEngine();
}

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
    DropFirebird(FirebirdServerOf(path).empty() ? QFile::encodeName(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toStdString()
                                                : path);
  } else if (driver == TDbDriver::SQLite) {
    QFile::remove(QString::fromStdString(path));
  }
}

void CreateDatabase(TDbDriver driver, const std::string& path) {
  if (driver == TDbDriver::Firebird && !FirebirdServerOf(path).empty()) {
    // The server's own file system: it refuses a database that is there.
    CreateFirebird(path);
    return;
  }
  QFileInfo fi(QString::fromStdString(path));
  if (fi.exists() || fi.isSymLink())
    throw EDatabaseError("O arquivo '" + path + "' já existe; ele não será sobrescrito");
  std::string abs = QFile::encodeName(fi.absoluteFilePath()).toStdString();
  switch (driver) {
    case TDbDriver::SQLite: CreateSqliteFile(abs); break;
    case TDbDriver::Firebird: CreateFirebird(abs); break;
    case TDbDriver::PostgreSQL: throw EDatabaseError("Criação de banco PostgreSQL não é feita pelo aplicativo");
  }
}

}  // namespace Db
