#pragma once
// The host's settings: the file faturamento/faturamento.ini in the user's
// configuration directory, overridden by the command line. No credentials
// live here: Firebird takes ISC_USER/ISC_PASSWORD from the environment,
// PostgreSQL its own variables or ~/.pgpass.
#include <string>

namespace Settings {

struct THostSettings {
  std::string engine = "sqlite";  // sqlite | firebird | postgresql
  std::string database;           // file path, or PostgreSQL connection string
  std::string host;               // PostgreSQL / Firebird server (empty: local)
  int port = 0;
  std::string user;
  std::string reportsDir;
  // PostgreSQL: where the reports' queries run (a standby, say); empty: the
  // screens' database.
  std::string reportsDatabase;
  bool databaseGiven = false;     // by the file or the command line
};

std::string SettingsFilePath();
// Where the host keeps its own demo database when none is configured.
std::string DefaultDatabasePath(const std::string& engine = "sqlite");

// The settings file (path: empty for SettingsFilePath()), then --engine,
// --database, --reports and --reports-database of argv. Raises EConvertError for an unknown engine.
THostSettings Load(int argc, char** argv, const std::string& path = "");
void Save(const THostSettings& s, const std::string& path = "");

// With no database configured: the default demo database, created with demo
// data on the first start. Returns the database path to use.
std::string EnsureDatabase(THostSettings& s);

// The host's own report definitions: "reports" beside the executable.
std::string DefaultReportDir();

}  // namespace Settings
