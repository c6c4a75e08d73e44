// SQLite on its C API: the handle, its statements and the host's SQL
// functions registered on it (SqliteFunctions.cpp).
#include <sqlite3.h>

#include <QFileInfo>
#include <QString>
#include <cstdlib>
#include <string>

#include "Engine.h"
#include "Sysutils.h"
#include "Values.h"

namespace Db {
// Functions belong to one SQLite handle, so this has to run for each handle that is opened.
void RegisterSqliteFunctions(void* sqliteHandle);

namespace {

// The low byte of an extended code is its primary code: 2067 (a unique violation) & 0xFF is 19,
// SQLITE_CONSTRAINT. SQLITE_ERROR covers both bad SQL and failures at run time, so only the
// preparing flag can tell a syntax error apart.
TDbErrorKind KindOf(int extended, bool preparing) {
  switch (extended & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return TDbErrorKind::LockTimeout;
    case SQLITE_READONLY: return TDbErrorKind::ReadOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN: return TDbErrorKind::Permission;
    case SQLITE_INTERRUPT: return TDbErrorKind::Cancelled;
    case SQLITE_CONSTRAINT: return TDbErrorKind::Constraint;
    case SQLITE_ERROR: return preparing ? TDbErrorKind::Syntax : TDbErrorKind::Other;
    default: return TDbErrorKind::Other;
  }
}

// Must run before any other call on the handle, since the next one may replace the code and
// message read here. The rc argument counts only when there is no handle.
[[noreturn]] void Raise(sqlite3* db, int rc, bool preparing = false) {
  const int extended = db ? sqlite3_extended_errcode(db) : rc;
  std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw EDatabaseError(text, KindOf(extended, preparing), std::to_string(extended), text);
}

// The host type of a declared column type, by SQLite's own affinity rules
// (an "INT" anywhere is an integer), with dates, amounts and booleans told
// apart as the host reads them.
struct TDecl {
  TFieldType type = ftString;
  bool dateLike = false, money = false;
};
// The order of the tests matters, as the first match wins. NUMERIC(15,2) has scale 2 and becomes
// ftCurrency; NUMERIC(10,4) and a plain NUMERIC become ftFloat. An expression such as count(*) has
// no declared type, so the value in the first row decides, and with no row it is ftString.
TDecl DeclOf(const char* decl, int firstRowType) {
  TDecl d;
  if (!decl || !*decl) {
    d.type = firstRowType == SQLITE_INTEGER ? ftInteger : firstRowType == SQLITE_FLOAT ? ftFloat : ftString;
    return d;
  }
  const std::string u = Sysutils::UpperCase(decl);
  const auto has = [&](const char* w) { return u.find(w) != std::string::npos; };
  if (has("DATE") || has("TIME")) {
    d.type = ftDateTime;
    d.dateLike = true;
  } else if (u.rfind("NUMERIC", 0) == 0 || u.rfind("DECIMAL", 0) == 0) {
    // NUMERIC(p, s) with one or two places: an amount.
    const size_t comma = u.find(',');
    const int scale = comma == std::string::npos ? 0 : std::atoi(u.c_str() + comma + 1);
    d.money = scale == 1 || scale == 2;
    d.type = d.money ? ftCurrency : ftFloat;
  } else if (has("INT")) {
    d.type = ftInteger;
  } else if (has("REAL") || has("FLOA") || has("DOUB")) {
    d.type = ftFloat;
  } else if (has("BOOL")) {
    d.type = ftBoolean;
  }
  return d;
}

// The text call comes before the byte count because it may convert the value, and the count must
// be that of the converted form. The view points into SQLite's memory and is good only until the
// next step or reset, so callers copy what they keep.
std::string_view TextOf(sqlite3_stmt* st, int c) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st, c))) : std::string_view();
}

// Text that is not clean UTF-8 reads with its faults replaced, as any text
// the host shows.
std::string Repaired(std::string_view t) {
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toStdString();
}

// One prepared statement that can run many times. It always stands one row ahead: Run steps to the
// first row, and Fetch copies the current row before stepping to the next.
class TSqliteStatement : public TEngineStatement {
public:
  TSqliteStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
  ~TSqliteStatement() override { sqlite3_finalize(st_); }

  void Run(const std::vector<TBind>& values) override {
    // SQLite refuses to bind on a statement that is still running, so the reset comes first. A
    // reset keeps the old bindings, hence the separate clear.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(st_))
      throw EDatabaseError("Quantidade de parâmetros diferente da do comando", TDbErrorKind::Syntax,
                           std::to_string(SQLITE_RANGE), "");
    int i = 0;
    for (const TBind& b : values) Bind(++i, *b.value);
    Step();
    // Described once, after the first step, so that undeclared columns can be typed from a real
    // value. Later runs keep these types, and a command that returns no columns leaves the list
    // empty.
    if (cols_.empty() && sqlite3_column_count(st_) > 0) Describe();
  }

  const std::vector<TColumn>& Columns() const override { return cols_; }

  // A negative max reads to the end. The result tells whether another row is waiting: with three
  // rows and max 2, the first call appends two and returns true, the second appends one and
  // returns false.
  bool Fetch(TRowBuffer& rows, int max) override {
    int got = 0;
    while (row_ && (max < 0 || got < max)) {
      rows.Append([&](size_t c) { return Cell(static_cast<int>(c)); });
      ++got;
      Step();
    }
    return row_;
  }

private:
  // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite take its own copy, which the money
  // and date cases need because their strings die at the end of the case, before the statement
  // steps.
  void Bind(int i, const Variant& v) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
      case Variant::Kind::Null: rc = sqlite3_bind_null(st_, i); break;
      case Variant::Kind::Boolean: rc = sqlite3_bind_int(st_, i, v.AsBoolean() ? 1 : 0); break;
      case Variant::Kind::Integer: rc = sqlite3_bind_int64(st_, i, v.AsInteger()); break;
      case Variant::Kind::Float: rc = sqlite3_bind_double(st_, i, v.AsFloat()); break;
      case Variant::Kind::String: {
        const std::string& s = v.AsString();
        rc = sqlite3_bind_text64(st_, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case Variant::Kind::Money: {
        const std::string s = Money::CentsToText(v.Cents());
        rc = sqlite3_bind_text64(st_, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      case Variant::Kind::DateTime: {
        const std::string s = SqliteDateText(v.AsDateTime());
        rc = sqlite3_bind_text64(st_, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
    }
    if (rc != SQLITE_OK) Raise(db_, rc);
  }

  void Step() {
    const int rc = sqlite3_step(st_);
    // Set before the error check, so a failed step leaves no current row for Fetch to read.
    row_ = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    // The statement's own error, and the handle's message for it.
    sqlite3_reset(st_);
    Raise(db_, rc);
  }

  void Describe() {
    const int n = sqlite3_column_count(st_);
    for (int c = 0; c < n; ++c) {
      const TDecl d = DeclOf(sqlite3_column_decltype(st_, c), row_ ? sqlite3_column_type(st_, c) : SQLITE_NULL);
      TColumn ci;
      ci.name = sqlite3_column_name(st_, c);
      ci.type = d.type;
      cols_.push_back(ci);
      decl_.push_back(d);
    }
  }

  // SQLite types each value and not the column, so the stored type is looked at first and the
  // declaration then refines it. The type is read before TextOf, because a conversion to text can
  // make it undefined.
  Variant Cell(int c) {
    const TDecl& d = decl_[static_cast<size_t>(c)];
    const int type = sqlite3_column_type(st_, c);
    switch (type) {
      case SQLITE_NULL: return Variant();
      case SQLITE_INTEGER: {
        const int64_t i = sqlite3_column_int64(st_, c);
        // NUMERIC affinity stores 12.00 as the integer 12, so an amount can arrive as integer,
        // float or text, and each path converts to cents.
        if (!d.money) return Variant(i);
        int64_t cents = 0;
        const Money::TParse r = Money::ToCents(Variant(i), cents);
        return CentsOrRaise(r, cents, cols_[static_cast<size_t>(c)].name, std::to_string(i));
      }
      case SQLITE_FLOAT: {
        const double x = sqlite3_column_double(st_, c);
        if (!d.money) return Variant(x);
        int64_t cents = 0;
        const Money::TParse r = Money::CentsOfDouble(x, cents);
        if (r == Money::TParse::NotANumber) return Variant(x);
        return CentsOrRaise(r, cents, cols_[static_cast<size_t>(c)].name, std::to_string(x));
      }
      default: break;
    }
    const std::string_view raw = TextOf(st_, c);
    const bool clean = PlainUtf8(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    const std::string text = clean ? std::string(raw) : Repaired(raw);
    if (d.money) {
      int64_t cents = 0;
      const Money::TParse r = Money::ParseCents(text, cents);
      // Text in an amount column that is no number is returned as it stands instead of raising.
      if (r == Money::TParse::NotANumber) return Variant(text);
      return CentsOrRaise(r, cents, cols_[static_cast<size_t>(c)].name, text);
    }
    if (type == SQLITE_TEXT && d.dateLike) return DateFromText(text);
    if (type == SQLITE_TEXT && d.type == ftInteger) {
      char* end = nullptr;
      const long long i = std::strtoll(text.c_str(), &end, 10);
      // Converts only when the parse reached the end of the text: "42" becomes an integer, while
      // "42a" stops at the "a" and falls through to FromText.
      if (!text.empty() && end && *end == '\0') return Variant(static_cast<int64_t>(i));
    } else if (type == SQLITE_TEXT && d.type == ftFloat) {
      char* end = nullptr;
      const double x = std::strtod(text.c_str(), &end);
      if (!text.empty() && end && *end == '\0') return Variant(x);
    }
    return Variant::FromText(text);
  }

  // Borrowed from the engine and used for error reports; only st_ is owned and finalized here.
  sqlite3* db_;
  sqlite3_stmt* st_;
  bool row_ = false;
  std::vector<TColumn> cols_;
  // Runs parallel to cols_, with the same index for the same column.
  std::vector<TDecl> decl_;
};

class TSqliteEngine : public TEngine {
public:
  ~TSqliteEngine() override { Close(); }
  TCapabilities Capabilities() const override { return {}; }

  void Open(const TOpenArgs& a) override {
    name_ = a.database;
    const std::string abs = QFileInfo(QString::fromStdString(a.database)).absoluteFilePath().toStdString();
    // Read-write, never created: a missing file is no new database.
    const int rc = sqlite3_open_v2(abs.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    sqlite3_extended_result_codes(db_, 1);
    // A locked database is retried for up to 5000 ms before SQLITE_BUSY comes back, which KindOf
    // reports as LockTimeout.
    sqlite3_busy_timeout(db_, 5000);
    // SQLite reads the file lazily: make it show now whether it is a database.
    char* msg = nullptr;
    const int r2 = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &msg);
    sqlite3_free(msg);
    // A file that is no database opens without complaint and fails only here.
    if (r2 != SQLITE_OK) Fail(r2);
    RegisterSqliteFunctions(db_);
  }
  void Close() override {
    // close_v2 tolerates statements that are still alive: SQLite frees the connection when the
    // last of them is finalized, so a statement may outlive the engine's Close.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  bool IsOpen() const override { return db_ != nullptr; }

  std::unique_ptr<TEngineStatement> Prepare(const std::string& sql) override {
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) Raise(db_, rc, true);
    if (!st) throw EDatabaseError("Comando SQL vazio", TDbErrorKind::Syntax, "", "");
    return std::make_unique<TSqliteStatement>(db_, st);
  }
  // A plain BEGIN takes no lock yet. SQLite locks at the first read or write, so a LockTimeout can
  // come from a later statement.
  void Begin() override { Execute("BEGIN"); }
  void Commit() override { Execute("COMMIT"); }
  void Rollback() override { Execute("ROLLBACK"); }
  bool LinkLost() override { return false; }
  void CreateHostRoutines() override {}  // registered on every handle

private:
  // Text and code are copied before Close, since both belong to the handle. A failed open usually
  // still yields a handle, and closing it here also makes IsOpen return false.
  [[noreturn]] void Fail(int rc) {
    const int extended = db_ ? sqlite3_extended_errcode(db_) : rc;
    std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    Close();
    throw EDatabaseError("Não foi possível abrir o banco de dados '" + name_ + "': " + text,
                         KindOf(extended, false), std::to_string(extended), text);
  }
  sqlite3* db_ = nullptr;
  std::string name_;
};

}  // namespace

void CreateSqliteFile(const std::string& path) {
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
  // Runs after a failed open too, because SQLite may hand out a handle even then, and a null one
  // is accepted. The error text was copied into err beforehand.
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    throw EDatabaseError("Não foi possível criar o banco de dados '" + path + "': " + err);
  }
}

std::unique_ptr<TEngine> NewSqliteEngine() { return std::make_unique<TSqliteEngine>(); }

}  // namespace Db
