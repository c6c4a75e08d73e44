#include <QCoreApplication>
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstring>

#include "DemoDb.h"
#include "System.h"

namespace Settings {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

void CheckEngine(const std::string& e) {
  if (e != "sqlite" && e != "firebird" && e != "postgresql")
    throw EConvertError("Motor de banco de dados desconhecido: '" + e + "' (use sqlite, firebird ou postgresql)");
}
}  // namespace

std::string SettingsFilePath() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          QStringLiteral("/faturamento/faturamento.ini"))
      .toStdString();
}

std::string DefaultDatabasePath(const std::string& engine) {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/faturamento/") +
          (engine == "firebird" ? QStringLiteral("demo.fdb") : QStringLiteral("demo.db")))
      .toStdString();
}

THostSettings Load(int argc, char** argv, const std::string& path) {
  THostSettings s;
  QSettings ini(Q(path.empty() ? SettingsFilePath() : path), QSettings::IniFormat);
  s.engine = ini.value("database/engine", "sqlite").toString().toStdString();
  s.database = ini.value("database/path").toString().toStdString();
  s.host = ini.value("database/host").toString().toStdString();
  s.port = ini.value("database/port", 0).toInt();
  s.user = ini.value("database/user").toString().toStdString();
  s.reportsDir = ini.value("reports/dir").toString().toStdString();
  s.reportsDatabase = ini.value("reports/database").toString().toStdString();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--engine") == 0)
      s.engine = argv[++i];
    else if (std::strcmp(argv[i], "--database") == 0)
      s.database = argv[++i];
    else if (std::strcmp(argv[i], "--reports") == 0)
      s.reportsDir = argv[++i];
    else if (std::strcmp(argv[i], "--reports-database") == 0)
      s.reportsDatabase = argv[++i];
  }
  CheckEngine(s.engine);
  s.databaseGiven = !s.database.empty();
  return s;
}

void Save(const THostSettings& s, const std::string& path) {
  QString file = Q(path.empty() ? SettingsFilePath() : path);
  QDir().mkpath(QFileInfo(file).absolutePath());
  QSettings ini(file, QSettings::IniFormat);
  ini.setValue("database/engine", Q(s.engine));
  ini.setValue("database/path", Q(s.database));
  if (!s.host.empty()) ini.setValue("database/host", Q(s.host));
  if (s.port) ini.setValue("database/port", s.port);
  if (!s.user.empty()) ini.setValue("database/user", Q(s.user));
  ini.setValue("reports/dir", Q(s.reportsDir));
  if (!s.reportsDatabase.empty()) ini.setValue("reports/database", Q(s.reportsDatabase));
  ini.sync();
}

std::string EnsureDatabase(THostSettings& s) {
  if (s.databaseGiven || s.engine == "postgresql") return s.database;
  s.database = DefaultDatabasePath(s.engine);
  if (!QFileInfo::exists(Q(s.database))) {
    QDir().mkpath(QFileInfo(Q(s.database)).absolutePath());
    DemoDb::TOptions opt;
    opt.driver = s.engine == "firebird" ? TDbDriver::Firebird : TDbDriver::SQLite;
    opt.path = s.database;
    opt.invoices = 20000;
    DemoDb::Create(opt);
  }
  return s.database;
}

}  // namespace Settings

namespace Settings {
std::string DefaultReportDir() {
  return (QCoreApplication::applicationDirPath() + QStringLiteral("/reports")).toStdString();
}
}  // namespace Settings
