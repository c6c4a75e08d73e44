#pragma once
// The engine interface of the data layer: one implementation per database,
// each on the client library made for it (SQLite's C API, libpq,
// libfbclient). Connection.cpp holds what every engine shares and names
// none of them; it reaches an engine through Db::NewEngine only.
//
// An engine raises EDatabaseError with its kind, its native code and its own
// text (the message is the engine's text; the connection puts the headline
// and the subject in front).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Connection.h"
#include "DataSet.h"

class TCustomConnection;

namespace Db {

// A value bound to a placeholder: the value, and the parameter's declared
// type (which a null keeps).
struct TBind {
  const Variant* value;
  TFieldType type;
};

// A column of a result, as the dataset's columns are described.
struct TColumn {
  std::string name;
  TFieldType type = ftUnknown;
  int size = 0;
};

// What an engine can do, for the common layer's decisions.
struct TCapabilities {
  bool server = false;      // a server: a lost connection may be opened afresh
  bool numberedPlaceholders = false;  // "$1, $2 ..." where the others take "?"
  bool copy = false;                  // rows in bulk through CopyBegin/CopyRow/CopyEnd
};

// Where and as whom to connect, from the connection's settings.
struct TOpenArgs {
  std::string database;  // file path, "host:path" or a connection string
  std::string host, user;
  int port = 0;
};

// A prepared statement: run with values, then its rows (if any) stepped.
// Running it again ends the rows of the last run.
class TEngineStatement {
public:
  virtual ~TEngineStatement() = default;
  virtual void Run(const std::vector<TBind>& values) = 0;
  // The result's columns (after Run), with their host types.
  virtual const std::vector<TColumn>& Columns() const = 0;
  // Appends up to max rows (max < 0: all); false once the rows are done.
  virtual bool Fetch(TRowBuffer& rows, int max) = 0;
};

class TEngine {
public:
  virtual ~TEngine() = default;
  virtual TCapabilities Capabilities() const = 0;
  // Opens; a failure is a headline of its own (naming the database or the
  // server, never a password) and the engine's text.
  virtual void Open(const TOpenArgs& a) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The text's placeholders are already in the engine's own form.
  virtual std::unique_ptr<TEngineStatement> Prepare(const std::string& sql) = 0;
  // A dataset's query, which only reads: an engine that can say so to the
  // server runs it, outside a transaction of the connection's, in a
  // read-only transaction of its own.
  virtual std::unique_ptr<TEngineStatement> PrepareQuery(const std::string& sql) { return Prepare(sql); }
  // One statement, no parameters, no rows: prepared, run and any rows let
  // go, unless the engine has a way of its own.
  virtual void Execute(const std::string& sql);
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // After a failure: whether the server's connection is gone.
  virtual bool LinkLost() = 0;
  // The host's SQL functions and procedures (NVL, NVLSTR, PARAM, KEYLIST) in
  // a new database; SQLite registers its own on every handle.
  virtual void CreateHostRoutines() = 0;
  // Rows in bulk into target ("TABLE (COLUMN, ...)"), where the engine has
  // a way (Capabilities().copy): every row's values in column order.
  virtual void CopyBegin(const std::string& target) { (void)target; }
  virtual void CopyRow(const std::vector<TBind>& values) { (void)values; }
  virtual void CopyEnd() {}
};

std::unique_ptr<TEngine> NewEngine(TDbDriver d);
// Whether the database name is a file of this machine's (SQLite; Firebird
// without a server in front), which must exist before it is opened.
bool IsLocalFile(TDbDriver d, const std::string& name);
std::unique_ptr<TEngine> NewSqliteEngine();
std::unique_ptr<TEngine> NewPostgresEngine();
std::unique_ptr<TEngine> NewFirebirdEngine();

// New database files and server databases, each engine its own.
void CreateSqliteFile(const std::string& absolutePath);
void CreateFirebird(const std::string& path);
void DropFirebird(const std::string& path);

// The per-connection configuration that keeps a server's database name
// from the embedded engine.
extern const char* const kServerOnly;

// Whether Firebird's embedded engine (its provider plugin) loads here, and
// the failure that says it is not installed.
bool EmbeddedEngineLoads();
EDatabaseError EmbeddedEngineMissing(const std::string& engineText);
// A Firebird status vector's messages, one after the other.
std::string FbStatusText(const intptr_t* status);

// The open engine of a connection (opens it first), for host code that runs
// statements of its own (the demo load).
TEngine& EngineOf(TCustomConnection& c);

// The statement's text with its ":NAME" placeholders as the engine takes
// them, and the names in order.
struct TParsedSQL;
TParsedSQL ParseSQLFor(const std::string& sql, bool numbered);

}  // namespace Db
