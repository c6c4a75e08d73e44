#pragma once
// The host's settings: the file faturamento/faturamento.ini in the user's
// configuration directory, overridden by the command line. No credentials
// live here: Firebird takes ISC_USER/ISC_PASSWORD from the environment,
// PostgreSQL its own variables or ~/.pgpass.
#include <optional>
#include <string>

#include "System.h"

namespace Settings {

// A settings file that cannot be read, or whose text is not a settings
// file; the message names the file and, for a bad line, the line.
class ESettingsError : public Exception {
public:
  using Exception::Exception;
};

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

// What the command line gives over the file (--engine, --database, --reports,
// --reports-database).
struct TOverrides {
  std::optional<std::string> engine, database, reportsDir, reportsDatabase;
};

std::string SettingsFilePath();
// Where the host keeps its own demo database when none is configured.
std::string DefaultDatabasePath(const std::string& engine = "sqlite");

// The most bytes a settings file may have: a few hundred is what one holds.
inline constexpr long kMaxSettingsBytes = 1l << 20;

// The settings file (path: empty for SettingsFilePath()), then what the
// command line gives over it. A missing file is no settings. Raises
// ESettingsError for a file that cannot be read or is not well formed (its
// lines: [section], key=value, ; or # comments, blank), unless problem is
// given: then the message goes there and the settings are what could be
// read (none from a file that is not a regular file, or is larger than
// kMaxSettingsBytes). Raises EConvertError for an unknown engine.
THostSettings Load(const TOverrides& given = {}, const std::string& path = "", std::string* problem = nullptr);
void Save(const THostSettings& s, const std::string& path = "");

// With no database configured: the default demo database, created with demo
// data on the first start. Returns the database path to use.
std::string EnsureDatabase(THostSettings& s);

// The host's own report definitions: "reports" beside the executable in the
// build tree, else the installed tree's share/faturamento/reports, found from
// the executable's own location.
std::string DefaultReportDir();

}  // namespace Settings
