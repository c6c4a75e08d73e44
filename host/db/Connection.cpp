/*
 * Carries SQL from components to whichever engine the driver selects, and rewords engine failures
 * in Portuguese while keeping their kind and native code. A connection owns its engine from Open
 * to Close; a dataset owns a prepared statement of that engine, so datasets are closed before the
 * engine goes. Text with parameters is parsed for placeholders, prepared, bound by position and
 * run; a dataset then draws its rows in batches from the running statement. Connection and dataset
 * hold plain pointers to each other, kept in step by Register, Unregister and ConnectionGone.
 */
#include "Connection.h"

#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cctype>

#include "Engine.h"

struct TConnectionImpl {
  std::string name;
  std::unique_ptr<Db::TEngine> engine;
  // The connection's own record, not asked of the engine. While it is set Reopening never retries,
  // as a second run would lack the transaction's earlier work.
  bool inTransaction = false;
};

namespace {

// Atomic, so connections made on different threads still get distinct names; the first is
// faturamento-1.
std::atomic<int> g_connSeq{0};

// A dataset in an error message: itself and the database it reads.
std::string Subject(const std::string& dataset, const TCustomConnection& c) {
  return "'" + dataset + "' no banco de dados '" + c.DatabaseName() + "'";
}

// Runs before the engine is opened, so each cause gets its own message. The order matters: a
// missing file is not readable either, and would otherwise be reported as a permission problem.
void CheckDatabaseFile(const std::string& path) {
  if (path.empty()) throw EDatabaseError("Banco de dados não informado");
  QFileInfo fi(QString::fromStdString(path));
  if (!fi.exists()) throw EDatabaseError("Banco de dados '" + path + "' não encontrado");
  if (fi.isDir()) throw EDatabaseError("'" + path + "' é um diretório, não um banco de dados");
  if (!fi.isReadable()) throw EDatabaseError("Sem permissão para ler o banco de dados '" + path + "'");
}

// The headline of a statement's failure of these kinds names the cause; the
// others keep the plain one ("Erro ao abrir ...").
const char* StatementHeadline(TDbErrorKind k) {
  switch (k) {
    case TDbErrorKind::ReadOnly: return "A conexão é somente leitura e o comando precisava gravar";
    case TDbErrorKind::LockTimeout:
      return "Tempo de espera esgotado: os dados estão bloqueados por outra transação";
    case TDbErrorKind::StatementTimeout: return "O comando excedeu o tempo máximo de execução do servidor";
    case TDbErrorKind::Cancelled: return "O comando foi cancelado";
    case TDbErrorKind::TooManyConnections: return "O servidor não aceita mais conexões";
    default: return nullptr;
  }
}

// The failure e with what was being done in front of its engine's text.
[[noreturn]] void Rethrow(const std::string& doing, const EDatabaseError& e) {
  // With doing "Erro ao executar o comando SQL" and kind Cancelled, the message becomes "O comando
  // foi cancelado (erro ao executar o comando SQL): " and the engine's message. A kind without a
  // headline gives doing, a colon and that message.
  std::string head = doing;
  if (const char* h = StatementHeadline(e.Kind())) {
    std::string low = doing;
    // The cast to unsigned char is needed: tolower is undefined for negative values, which a plain
    // char can hold.
    if (!low.empty()) low[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(low[0])));
    head = std::string(h) + " (" + low + ")";
  }
  throw EDatabaseError(head + ": " + e.what(), e.Kind(), e.NativeCode(), e.EngineText());
}

// The values of the placeholders, in the order the text names them.
std::vector<Db::TBind> Binds(const std::vector<std::string>& names, const TParams& params) {
  // Each bind points at a value inside params, so params must stay alive and unchanged until the
  // statement has run. A name that occurs twice in the text gives two binds to the same value.
  std::vector<Db::TBind> out;
  out.reserve(names.size());
  for (const auto& n : names) {
    const TParam* par = params.FindParam(n);
    if (!par) throw EDatabaseError("Parâmetro '" + n + "' não encontrado");
    out.push_back({&par->Value(), par->DataType()});
  }
  return out;
}

}  // namespace

// ------------------------------------------------------- ParseSQL

Db::TParsedSQL Db::ParseSQLFor(const std::string& sql, bool numbered) {
  // A single pass that copies quoted text and comments whole and rewrites the placeholders. With
  // numbered, "a = :X or b = :Y or c = :X" becomes "a = $1 or b = $2 or c = $3" with names X, Y,
  // X: the number is the position in names, so a repeated name gets a new one.
  TParsedSQL out;
  out.text.reserve(sql.size());
  auto identStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  auto identChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  size_t n = sql.size();
  for (size_t i = 0; i < n;) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          // A doubled quote is a quote inside the literal, not its end: in 'd''agua :X' the scan
          // steps over the pair and :X stays plain text. A literal that is never closed runs to
          // the end of the text.
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out.text.append(sql, i, j - i);
      i = j;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      // The line break is left for the next round, which copies it as an ordinary character.
      size_t j = sql.find('\n', i);
      if (j == std::string::npos) j = n;
      out.text.append(sql, i, j - i);
      i = j;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t j = sql.find("*/", i + 2);
      j = j == std::string::npos ? n : j + 2;
      out.text.append(sql, i, j - i);
      i = j;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      // Both colons of a cast such as "x::text" are taken at once; taken singly, the second would
      // start a placeholder named text.
      out.text += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && identStart(sql[i + 1])) {
      size_t j = i + 1;
      while (j < n && identChar(sql[j])) ++j;
      out.names.push_back(sql.substr(i + 1, j - i - 1));
      if (numbered) out.text += '$' + std::to_string(out.names.size());
      else out.text += '?';
      i = j;
    } else {
      // A colon not followed by a letter or underscore ends up here too, so "a[1:2]" passes
      // through unchanged.
      out.text += c;
      ++i;
    }
  }
  return out;
}

Db::TParsedSQL Db::ParseSQL(const std::string& sql) { return ParseSQLFor(sql, false); }

// ------------------------------------------------------- TCustomConnection

const TClassInfo& TCustomConnection::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo i("TCustomConnection", &TComponent::StaticClassInfo());
    i.Prop<TCustomConnection>("DatabaseName", &TCustomConnection::DatabaseName, &TCustomConnection::SetDatabaseName);
    // The host logs in with the settings' user; a connection never asks.
    i.Ignored("LoginPrompt", BooleanType());
    return i;
  }();
  return info;
}

TCustomConnection::TCustomConnection(TComponent* AOwner, TDbDriver d)
    : TComponent(AOwner), driver_(d), impl_(std::make_unique<TConnectionImpl>()) {
  impl_->name = "faturamento-" + std::to_string(++g_connSeq);
}

TCustomConnection::~TCustomConnection() {
  Close();
  // Clears the dataset's pointer, so that its own destructor does not call Unregister on a
  // connection that no longer exists.
  for (TSQLDataSet* d : std::vector<TSQLDataSet*>(datasets_)) d->ConnectionGone();
}

void TCustomConnection::SetDriver(TDbDriver d) {
  if (d == driver_) return;
  Close();
  driver_ = d;
}

// A real change closes the connection and the datasets on it, and the new name counts from the
// next Open. Setting the same name leaves everything open.
void TCustomConnection::SetDatabaseName(const std::string& s) {
  if (s == databaseName_) return;
  Close();
  databaseName_ = s;
}

bool TCustomConnection::Connected() const { return impl_->engine && impl_->engine->IsOpen(); }

void TCustomConnection::Open() {
  if (impl_->engine) return;
  const std::string& path = databaseName_;
  if (Db::IsLocalFile(driver_, path)) CheckDatabaseFile(path);
  // The engine's own headline names the file or the server.
  std::unique_ptr<Db::TEngine> engine = Db::NewEngine(driver_);
  engine->Open({path, hostName_, userName_, port_});
  // Stored only once it is open: if the engine's Open raises, the local pointer frees it and the
  // connection remains closed, ready for another try.
  impl_->engine = std::move(engine);
  impl_->inTransaction = false;
}

void TCustomConnection::Close() {
  if (!impl_->engine) return;
  // Datasets go first, as their statements belong to this engine. The loop walks a copy because
  // closing a dataset can call its watchers, and their code may attach or detach datasets.
  for (TSQLDataSet* d : std::vector<TSQLDataSet*>(datasets_)) d->Close();
  // Work not committed is undone on Close. A failure here is swallowed so that the engine is still
  // closed and released below.
  if (impl_->inTransaction) {
    try {
      impl_->engine->Rollback();
    } catch (const EDatabaseError&) {  // gone with the connection
    }
  }
  impl_->engine->Close();
  impl_->engine.reset();
  impl_->inTransaction = false;
}

std::string TCustomConnection::EngineConnectionName() {
  Open();
  return impl_->name;
}

// The reference is good until the connection closes. Reopening may close it between two runs, so
// code run under it must fetch the engine again each time.
Db::TEngine& Db::EngineOf(TCustomConnection& c) {
  c.Open();
  return *c.impl_->engine;
}

void Db::CreateHostRoutines(TCustomConnection& c) { EngineOf(c).CreateHostRoutines(); }

void TCustomConnection::ExecSQL(const std::string& sql, const TParams* params) {
  Reopening([&] {
    Open();
    Db::TEngine& e = *impl_->engine;
    // Without params the text goes to the engine unparsed, so a ":NAME" in it is not replaced. An
    // empty parameter list still takes the parsing path, where any placeholder raises.
    if (!params) {
      try {
        e.Execute(sql);
      } catch (const EDatabaseError& x) {
        Rethrow("Erro ao executar o comando SQL", x);
      }
      return;
    }
    Db::TParsedSQL p = Db::ParseSQLFor(sql, e.Capabilities().numberedPlaceholders);
    std::unique_ptr<Db::TEngineStatement> st;
    try {
      st = e.Prepare(p.text);
    } catch (const EDatabaseError& x) {
      Rethrow("Erro no comando SQL", x);
    }
    // Stays outside the try blocks, so a missing parameter is reported in its own words and not as
    // a failure of the SQL.
    const std::vector<Db::TBind> values = Binds(p.names, *params);
    try {
      st->Run(values);
      // Rows the statement may still give are read and dropped, 1000 at a time, so that it runs to
      // its end and an error on the way is raised here. The Reset after each lot keeps memory to
      // one lot.
      TRowBuffer rest;
      rest.Reset(st->Columns().size());
      while (st->Fetch(rest, 1000)) rest.Reset(st->Columns().size());
    } catch (const EDatabaseError& x) {
      Rethrow("Erro ao executar o comando SQL", x);
    }
  });
}

// work can run twice, so it must start from nothing: open, fetch the engine, prepare again and
// overwrite its results. There is one retry at most, and an error that does not qualify for it
// goes on unchanged.
void TCustomConnection::Reopening(const std::function<void()>& work) {
  const bool wasOpen = impl_->engine != nullptr;
  try {
    work();
  } catch (const EDatabaseError&) {
    // A connection that work itself has just opened is not retried, as its link was not a stale
    // one. LinkLost comes last because it may cost a round trip to the server.
    if (!wasOpen || impl_->inTransaction || !impl_->engine || !impl_->engine->Capabilities().server || !LinkLost())
      throw;
    // This closes every dataset on the connection, not just the one being worked for.
    Close();
    work();  // opens afresh; a server still away fails it with its own message
  }
}

bool TCustomConnection::LinkLost() { return impl_->engine && impl_->engine->LinkLost(); }

void TCustomConnection::StartTransaction() {
  if (impl_->inTransaction) throw EDatabaseError("Já existe uma transação ativa");
  Reopening([&] {
    Open();
    try {
      impl_->engine->Begin();
    } catch (const EDatabaseError& e) {
      Rethrow("Não foi possível iniciar a transação", e);
    }
  });
  // Set only after Begin has succeeded. Set earlier, it would stop Reopening from retrying, and
  // Close would roll back a transaction that never began.
  impl_->inTransaction = true;
}

void TCustomConnection::Commit() {
  if (!impl_->inTransaction) throw EDatabaseError("Não há transação ativa");
  impl_->inTransaction = false;
  if (!impl_->engine) throw EDatabaseError("Não foi possível confirmar a transação: a conexão foi fechada");
  try {
    impl_->engine->Commit();
  } catch (const EDatabaseError& e) {
    Rethrow("Não foi possível confirmar a transação", e);
  }
}

void TCustomConnection::Rollback() {
  // Unlike Commit, a call without a transaction is no error, so cleanup code may call this without
  // asking first.
  if (!impl_->inTransaction) return;
  impl_->inTransaction = false;
  if (!impl_->engine) return;
  try {
    impl_->engine->Rollback();
  } catch (const EDatabaseError& e) {
    Rethrow("Não foi possível desfazer a transação", e);
  }
}

bool TCustomConnection::InTransaction() const { return impl_->inTransaction; }

void TCustomConnection::Register(TSQLDataSet* d) { datasets_.push_back(d); }
void TCustomConnection::Unregister(TSQLDataSet* d) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), d), datasets_.end());
}

// ------------------------------------------------------- ADO / IB

const TClassInfo& TADOConnection::StaticClassInfo() {
  static const TClassInfo info("TADOConnection", &TCustomConnection::StaticClassInfo(),
                               [](TComponent* o) { return new TADOConnection(o); });
  return info;
}
TADOConnection::TADOConnection(TComponent* AOwner) : TCustomConnection(AOwner, TDbDriver::SQLite) {}

const TClassInfo& TIBDatabase::StaticClassInfo() {
  static const TClassInfo info("TIBDatabase", &TCustomConnection::StaticClassInfo(),
                               [](TComponent* o) { return new TIBDatabase(o); });
  return info;
}
TIBDatabase::TIBDatabase(TComponent* AOwner) : TCustomConnection(AOwner, TDbDriver::Firebird) {}

const TClassInfo& TIBTransaction::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo i("TIBTransaction", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TIBTransaction(o); });
    i.Prop<TIBTransaction>("DefaultDatabase", &TIBTransaction::DefaultDatabase, &TIBTransaction::SetDefaultDatabase,
                           RefType<TIBDatabase>{"um banco de dados InterBase"});
    return i;
  }();
  return info;
}
TIBTransaction::TIBTransaction(TComponent* AOwner) : TComponent(AOwner) {}
TIBTransaction::~TIBTransaction() = default;

namespace {
// The three commands raise without a database, while Active just answers false. The transaction's
// state lives in the connection, so two TIBTransaction objects on one database share a single
// transaction.
TIBDatabase& NeedDb(TIBDatabase* db) {
  if (!db) throw EDatabaseError("Transação sem banco de dados");
  return *db;
}
}  // namespace
void TIBTransaction::StartTransaction() { NeedDb(db_).StartTransaction(); }
void TIBTransaction::Commit() { NeedDb(db_).Commit(); }
void TIBTransaction::Rollback() { NeedDb(db_).Rollback(); }
bool TIBTransaction::Active() const { return db_ && db_->InTransaction(); }

// ------------------------------------------------------- TSQLDataSet

struct TSQLResult {
  std::unique_ptr<Db::TEngineStatement> statement;
  // Set at the end of the rows or after a failed read; from then on FetchRows leaves the statement
  // alone.
  bool finished = false;
};

const TClassInfo& TSQLDataSet::StaticClassInfo() {
  static const TClassInfo info("TSQLDataSet", &TDataSet::StaticClassInfo(),
                               [](TComponent* o) { return new TSQLDataSet(o); });
  return info;
}

TSQLDataSet::TSQLDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TSQLDataSet::~TSQLDataSet() {
  // Must happen here: once this destructor is done, the base class can no longer reach this
  // class's InternalClose. The quiet form is used because a destructor must not raise.
  CloseQuietly();
  if (conn_) conn_->Unregister(this);
}

void TSQLDataSet::SetConnection(TCustomConnection* c) {
  if (c == conn_) return;
  // Closes while the old connection is still attached, since the open statement belongs to its
  // engine.
  Close();
  if (conn_) conn_->Unregister(this);
  conn_ = c;
  if (conn_) conn_->Register(this);
}

void TSQLDataSet::ConnectionGone() {
  CloseQuietly();
  conn_ = nullptr;
}

void TSQLDataSet::SetSQL(const TStringList& sql) {
  Close();
  sql_ = sql;
  if (!paramCheck_) return;
  Db::TParsedSQL p = Db::ParseSQL(sql_.Text());
  TParams next;
  // A repeated name makes one parameter. With old parameters A and C and a text naming :A, :B, :A,
  // the result is A with its old value and type, a new B, and no C.
  for (const auto& n : p.names) {
    if (next.FindParam(n)) continue;
    TParam& np = next.Add(n);
    if (const TParam* old = params_.FindParam(n)) {
      np.SetDataType(old->DataType());
      np.SetParamType(old->ParamType());
      np.SetAsVariant(old->Value());
      np.SetName(old->Name());
    }
  }
  // The new list was built aside because the old values had to be read from params_ before this
  // clears it.
  params_.Clear();
  for (int i = 0; i < next.Count(); ++i) {
    const TParam& s = next.Items(i);
    TParam& d = params_.Add(s.Name(), s.DataType(), s.ParamType());
    d.SetAsVariant(s.Value());
  }
}

std::vector<TDataSet::ColumnInfo> TSQLDataSet::InternalOpen() {
  if (!conn_) throw EDatabaseError("O conjunto de dados '" + Name() + "' não tem conexão");
  std::vector<ColumnInfo> cols;
  conn_->Reopening([&] { cols = OpenOnEngine(); });
  return cols;
}

std::vector<TDataSet::ColumnInfo> TSQLDataSet::OpenOnEngine() {
  result_.reset();
  Db::TEngine& e = Db::EngineOf(*conn_);
  std::string text = sql_.Text();
  std::vector<std::string> names;
  // With ParamCheck off, names stays empty and nothing is bound.
  if (paramCheck_) {
    Db::TParsedSQL p = Db::ParseSQLFor(text, e.Capabilities().numberedPlaceholders);
    text = std::move(p.text);
    names = std::move(p.names);
  }
  auto res = std::make_unique<TSQLResult>();
  try {
    res->statement = e.PrepareQuery(text);
  } catch (const EDatabaseError& x) {
    Rethrow("Erro no comando SQL de " + Subject(Name(), *conn_), x);
  }
  const std::vector<Db::TBind> values = Binds(names, params_);
  try {
    res->statement->Run(values);
  } catch (const EDatabaseError& x) {
    Rethrow("Erro ao abrir " + Subject(Name(), *conn_), x);
  }
  std::vector<ColumnInfo> cols;
  for (const Db::TColumn& c : res->statement->Columns()) cols.push_back({c.name, c.type, c.size});
  // Kept only after a successful run, so a failure on the way leaves no result and FetchRows
  // answers false.
  result_ = std::move(res);
  return cols;
}

bool TSQLDataSet::FetchRows(TRowBuffer& rows, int max) {
  if (!result_ || result_->finished) return false;
  bool more = false;
  try {
    more = result_->statement->Fetch(rows, max);
  } catch (const EDatabaseError& x) {
    // Marked before raising, so a further call does not read from the failed statement. There is
    // no reopening here: a fresh run would start from the first row again, not after those already
    // handed over.
    result_->finished = true;
    Rethrow("Erro ao ler " + Subject(Name(), *conn_), x);
  }
  if (!more) result_->finished = true;
  return more;
}

void TSQLDataSet::InternalClose() { result_.reset(); }

void TSQLDataSet::ExecSQL() {
  if (!conn_) throw EDatabaseError("O conjunto de dados '" + Name() + "' não tem conexão");
  conn_->ExecSQL(sql_.Text(), paramCheck_ ? &params_ : nullptr);
}

namespace {
// These run during static initialization. Each StaticClassInfo builds its information on first
// call, parent included, so the order in which source files are initialized does not matter to it.
const Classes::ClassRegistration regAdo(&TADOConnection::StaticClassInfo());
const Classes::ClassRegistration regIb(&TIBDatabase::StaticClassInfo());
const Classes::ClassRegistration regIbt(&TIBTransaction::StaticClassInfo());
}  // namespace
