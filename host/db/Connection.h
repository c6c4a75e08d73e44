#pragma once
// Connections to the real engines and the SQL dataset that runs on them.
// No Qt here; each engine sits behind the engine interface (private/Engine.h).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataSet.h"
#include "Scoped.h"

// The engine behind a connection.
enum class TDbDriver {
  SQLite,      // a database file, nothing to start; the host's default
  Firebird,    // Firebird 3 embedded (a database file) or a server "host:path"
  PostgreSQL,  // a server; credentials from the environment or ~/.pgpass
};

class TSQLDataSet;
class TCustomConnection;
struct TConnectionImpl;
namespace Db {
class TEngine;
TEngine& EngineOf(TCustomConnection& c);
}  // namespace Db

// A connection opens on demand: the first dataset that needs it opens it.
// Opening a database file never creates it; a missing, unreadable or foreign
// file raises EDatabaseError naming the file and leaves it as it was.
class TCustomConnection : public TComponent {
  DECLARE_CLASSINFO(TCustomConnection)
public:
  explicit TCustomConnection(TComponent* AOwner, TDbDriver d = TDbDriver::SQLite);
  ~TCustomConnection() override;  // closes; datasets on it let go of it

  TDbDriver Driver() const { return driver_; }
  void SetDriver(TDbDriver d);
  // A file path (SQLite, Firebird embedded), "host:path" (Firebird server) or
  // a libpq connection string or service name (PostgreSQL).
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& s);
  // Server settings; a password is never kept here (see docs/data-layer.md).
  const std::string& HostName() const { return hostName_; }
  void SetHostName(const std::string& s) { hostName_ = s; }
  int Port() const { return port_; }
  void SetPort(int p) { port_ = p; }
  // Empty: the engine's own default (Firebird: $ISC_USER or SYSDBA).
  const std::string& UserName() const { return userName_; }
  void SetUserName(const std::string& s) { userName_ = s; }

  void Open();
  void Close();
  bool Connected() const;

  // Runs one statement that returns no rows, parameters bound by position
  // from the ":NAME" placeholders of the text (params may be nullptr).
  void ExecSQL(const std::string& sql, const TParams* params = nullptr);
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;

  // The connection's name among the process's connections; opens when asked.
  std::string EngineConnectionName();

private:
  friend class TSQLDataSet;
  friend Db::TEngine& Db::EngineOf(TCustomConnection& c);
  // Runs work; when it fails because the server dropped the connection
  // (outside a transaction, whose work went with it) the connection is
  // opened afresh and work runs once more.
  void Reopening(const std::function<void()>& work);
  // After a failure: whether the server's connection is gone (Firebird: a
  // round trip to it fails; PostgreSQL: libpq has marked it bad; SQLite:
  // never).
  bool LinkLost();
  void Register(TSQLDataSet* d);
  void Unregister(TSQLDataSet* d);
  TDbDriver driver_;
  std::string databaseName_, hostName_, userName_;
  int port_ = 0;
  std::unique_ptr<TConnectionImpl> impl_;
  std::vector<TSQLDataSet*> datasets_;
};

// The ADO engine of the host: SQLite by default, PostgreSQL for shared use.
class TADOConnection : public TCustomConnection {
  DECLARE_CLASSINFO(TADOConnection)
public:
  explicit TADOConnection(TComponent* AOwner);
};

// The InterBase engine of the host: Firebird; SQLite also works, so that the
// InterBase dialect can run on the embedded default.
class TIBDatabase : public TCustomConnection {
  DECLARE_CLASSINFO(TIBDatabase)
public:
  explicit TIBDatabase(TComponent* AOwner);
};

class TIBTransaction : public TComponent {
  DECLARE_CLASSINFO(TIBTransaction)
public:
  explicit TIBTransaction(TComponent* AOwner);
  ~TIBTransaction() override;
  TIBDatabase* DefaultDatabase() const { return db_; }
  void SetDefaultDatabase(TIBDatabase* db) { db_ = db; }
  void StartTransaction();
  void Commit();
  void Rollback();
  bool Active() const;

private:
  TIBDatabase* db_ = nullptr;
};

// How rows come from the engine.
enum class TFetchMode {
  All,       // every row at Open: RecordCount is known at once
  OnDemand,  // FetchBatch rows at a time as the cursor or a list asks
};

struct TSQLResult;

// A SELECT on a connection. The text's ":NAME" placeholders (outside quotes
// and comments) are bound from Params by position, never spliced into the
// text; with ParamCheck off the text goes to the engine as it stands.
class TSQLDataSet : public TDataSet {
  DECLARE_CLASSINFO(TSQLDataSet)
public:
  explicit TSQLDataSet(TComponent* AOwner);
  ~TSQLDataSet() override;

  TCustomConnection* Connection() const { return conn_; }
  void SetConnection(TCustomConnection* c);
  TStringList& SQL() { return sql_; }
  const TStringList& SQL() const { return sql_; }
  // Replaces the text; with ParamCheck the parameter list follows it (names
  // kept with their values, new ones added, vanished ones dropped).
  void SetSQL(const TStringList& sql);
  TParams& Params() { return params_; }
  const TParams& Params() const { return params_; }
  TParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool b) { paramCheck_ = b; }

  TFetchMode FetchMode() const { return fetchMode_; }
  void SetFetchMode(TFetchMode m) { fetchMode_ = m; }
  int FetchBatchSize() const { return batch_; }
  void SetFetchBatchSize(int n) { batch_ = n; }
  // 0: no limit.
  int MaxRecords() const { return maxRecords_; }
  void SetMaxRecords(int n) { maxRecords_ = n; }

  // Runs a statement that returns no rows.
  void ExecSQL();

protected:
  std::vector<ColumnInfo> InternalOpen() override;
  bool FetchRows(TRowBuffer& rows, int max) override;
  void InternalClose() override;
  int FetchBatch() const override { return fetchMode_ == TFetchMode::All ? 0 : (batch_ > 0 ? batch_ : 1); }
  int MaxRows() const override { return maxRecords_; }

private:
  friend class TCustomConnection;
  void ConnectionGone();
  std::vector<ColumnInfo> OpenOnEngine();
  TCustomConnection* conn_ = nullptr;
  TStringList sql_;
  TParams params_;
  bool paramCheck_ = true;
  TFetchMode fetchMode_ = TFetchMode::All;
  int batch_ = 100, maxRecords_ = 0;
  std::unique_ptr<TSQLResult> result_;
};

namespace Db {
// The ":NAME" placeholders of a statement, in order of appearance (a name
// may repeat), and the text with each replaced by "?". Quotes ('...', "..."),
// "--" and "/* */" comments and "::" are left alone.
struct TParsedSQL {
  std::string text;
  std::vector<std::string> names;
};
TParsedSQL ParseSQL(const std::string& sql);

// Creates a new, empty database for the engine (a SQLite or Firebird
// embedded file, or a Firebird database on a server). Raises EDatabaseError
// when it exists or cannot be made.
void CreateDatabase(TDbDriver driver, const std::string& path);

// The server of a Firebird database name: "host" or "host/port" of
// "host:path", "host/port:path" or "host:alias"; empty for a file of the
// embedded engine.
std::string FirebirdServerOf(const std::string& name);

// The host's SQL functions and procedures (NVL, NVLSTR, PARAM, KEYLIST) in
// the connection's database; SQLite has them on every connection already.
void CreateHostRoutines(TCustomConnection& c);

// Removes a database made by CreateDatabase (a Firebird database on a server
// too); one that is not there is no error.
void DropDatabase(TDbDriver driver, const std::string& path);

// Before the first Firebird connection of the process: points FIREBIRD at a
// private configuration (ServerMode Classic, so several processes may open
// one file) and FIREBIRD_LOCK at a private lock directory, both under dir
// (empty: the user's runtime or cache directory). Variables already set by
// the caller are kept. Idempotent; connections call it themselves.
void PrepareFirebird(const std::string& dir = "");

// The host picks one of its two database engines for a run; queries written
// once per SQL dialect and the report engine both follow it.
enum class TDBEngine {
  ADO,  // SQL on ADOConnection
  IB,   // SQL_IB on DataBase (and Transaction)
};
// ADO outside every scope. A test that runs on the other engine installs it
// for its scope: `const Db::TEngineScope ib(Db::TDBEngine::IB);`
Rtl::TScoped<TDBEngine>& EngineSetting();
using TEngineScope = Rtl::TScope<TDBEngine, &EngineSetting>;
TDBEngine Engine();
}  // namespace Db
