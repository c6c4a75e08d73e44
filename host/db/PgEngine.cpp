// PostgreSQL on libpq. Statements go unnamed (PQexecParams), values as text
// with their types, so that nothing outlives its transaction on the server:
// a connection behind a pooler in transaction mode works. Times are bound
// as `timestamp` (a wall clock) and `timestamptz` values are read as UTC,
// so no session setting is needed either.
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ClientApi.h"
#include "Engine.h"
#include "HostRoutines.h"
#include "Postgres.h"
#include "Values.h"

namespace Db {

namespace {

// Type OIDs of the server's catalogue (fixed since the first release).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184;

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A failure copied out of libpq's memory, so that the result can be cleared before the exception
// is thrown.
struct TPgFailure {
  TDbErrorKind kind;
  std::string code, text;
};

// Must run before PQclear(r), whose strings it reads. A null r is allowed. The text is the
// server's primary message if there is one, then the result's whole message, then the
// connection's.
TPgFailure FailureOf(PGconn* c, const PGresult* r) {
  TPgFailure f;
  const char* code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  f.code = code ? code : "";
  const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  f.text = Trimmed(primary ? primary : r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r) : PQerrorMessage(c));
  f.kind = PgKindOf(f.code);
  // An error made by libpq itself has no SQLSTATE, so a broken link is recognised by the
  // connection's state instead.
  if (f.code.empty() && PQstatus(c) == CONNECTION_BAD) f.kind = TDbErrorKind::Lost;
  return f;
}

[[noreturn]] void Raise(const TPgFailure& f) { throw EDatabaseError(f.text, f.kind, f.code, f.text); }

// The time of "hh:mm:ss[.ffffff]" at p in milliseconds (rounded).
int64_t MsOfTime(const char* p, const char** end) {
  int h = 0, mi = 0, s = 0;
  // %n stores how many characters were read and isn't counted in sscanf's result, so 3 means that
  // hours, minutes and seconds were all found. Otherwise the time is 0 and end stays at p.
  int n = 0;
  if (std::sscanf(p, "%2d:%2d:%2d%n", &h, &mi, &s, &n) < 3) {
    *end = p;
    return 0;
  }
  p += n;
  double frac = 0;
  if (*p == '.') {
    const char* q = p + 1;
    double scale = 0.1;
    while (*q >= '0' && *q <= '9') {
      frac += (*q - '0') * scale;
      scale /= 10;
      ++q;
    }
    p = q;
  }
  *end = p;
  // "01:02:03.5" gives 3723 * 1000 + 500 = 3723500.
  return ((h * 60LL + mi) * 60 + s) * 1000 + std::llround(frac * 1000);
}

// The server's text of a date or time type, as the host's date value.
Variant DateValue(Oid type, const char* t) {
  if (type == kTime) {
    const char* end;
    return Variant::FromDateTime(DateTimeOfDays(0, MsOfTime(t, &end)));
  }
  int y = 0, mo = 0, d = 0, n = 0;
  // Text that isn't a plain date, such as "infinity", goes back as a string instead of failing the
  // row.
  if (std::sscanf(t, "%d-%2d-%2d%n", &y, &mo, &d, &n) < 3 || y < 1) return Variant(std::string(t));
  const char* p = t + n;
  int64_t ms = 0;
  if (*p == ' ') ms = MsOfTime(p + 1, &p);
  if (type == kTimestampTz && (*p == '+' || *p == '-')) {
    // The offset the server wrote: back to UTC.
    int oh = 0, om = 0, os = 0;
    std::sscanf(p + 1, "%2d:%2d:%2d", &oh, &om, &os);
    const int64_t off = ((oh * 60LL + om) * 60 + os) * 1000;
    // Local time ahead of UTC has a plus sign, so the offset is taken away: 01:00:00+03 gives
    // 3600000 - 10800000 = -7200000 ms.
    ms += *p == '+' ? -off : off;
  }
  // The era comes at the end of the text. For a plain date, MsOfTime stops at "BC" without moving,
  // so p still points at it here.
  if (std::strstr(p, "BC")) return Variant(std::string(t));
  TDateTime day = DateTimeOf(y, mo, d, 0);
  // A negative time belongs to the day before: -7200000 ms becomes 79200000 ms, 22:00, of the
  // previous day.
  const int64_t days = static_cast<int64_t>(day) + (ms < 0 ? -1 : 0);
  if (ms < 0) ms += 86400000;
  return Variant::FromDateTime(DateTimeOfDays(days, ms));
}

// One SQL text that can be run repeatedly, with its result held in memory. It owns res_ but
// borrows the connection and the transaction flag from the engine, so Run needs that engine still
// open on the same connection.
class TPgStatement : public TEngineStatement {
public:
  // readOnly: outside a transaction (*inTransaction false), the statement
  // runs in a READ ONLY transaction of its own.
  TPgStatement(PGconn* c, std::string sql, const bool* inTransaction = nullptr)
      : c_(c), sql_(std::move(sql)), inTransaction_(inTransaction) {}
  ~TPgStatement() override { PQclear(res_); }

  // Drops the previous result and starts again at the first row. The text vector gets its full
  // size before the loop because ptrs points into its strings, which must stay in place until
  // PQexecParams returns.
  void Run(const std::vector<TBind>& values) override {
    PQclear(res_);
    res_ = nullptr;
    row_ = 0;
    std::vector<std::string> text(values.size());
    std::vector<const char*> ptrs(values.size());
    std::vector<Oid> types(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const Variant& v = *values[i].value;
      types[i] = TypeFor(v, values[i].type);
      // The pointer stays null, which libpq sends as SQL NULL; the type set above still goes with
      // it.
      if (v.IsNull()) continue;
      switch (v.kind()) {
        case Variant::Kind::Boolean: text[i] = v.AsBoolean() ? "t" : "f"; break;
        case Variant::Kind::Money: text[i] = Money::CentsToText(v.Cents()); break;
        case Variant::Kind::DateTime: text[i] = SqliteDateText(v.AsDateTime()); break;
        case Variant::Kind::Float: {
          char buf[40];
          // Seventeen significant digits are enough to bring a double back unchanged.
          std::snprintf(buf, sizeof buf, "%.17g", v.AsFloat());
          text[i] = buf;
          break;
        }
        default: text[i] = v.AsString(); break;
      }
      ptrs[i] = text[i].c_str();
    }
    // The flag is read at each run, not when the statement is made: the same query joins a
    // transaction opened by Begin, or gets its own read-only one outside it. A statement from
    // Prepare has no flag and runs as it is.
    const bool own = inTransaction_ && !*inTransaction_;
    if (own) Simple("BEGIN READ ONLY");
    res_ = PQexecParams(c_, sql_.c_str(), static_cast<int>(values.size()), types.data(), ptrs.data(), nullptr,
                        nullptr, 0);
    const ExecStatusType st = PQresultStatus(res_);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      // The failure is copied before the result is cleared and before ROLLBACK, which would
      // replace the connection's error text. The rollback's own result is dropped, so the caller
      // hears of the first error. Without it the connection would stay in the failed transaction.
      const TPgFailure f = FailureOf(c_, res_);
      PQclear(res_);
      res_ = nullptr;
      if (own && PQstatus(c_) == CONNECTION_OK) PQclear(PQexec(c_, "ROLLBACK"));
      Raise(f);
    }
    // The rows are all here: the transaction has done its work.
    if (own) Simple("COMMIT");
    Describe();
  }

  const std::vector<TColumn>& Columns() const override { return cols_; }

  // Hands over up to max rows, or the rest when max is negative, and tells whether more remain.
  // Five rows taken two at a time return true, true, false. Nothing is asked of the server here.
  bool Fetch(TRowBuffer& rows, int max) override {
    if (!res_) return false;
    const int n = PQntuples(res_);
    int got = 0;
    while (row_ < n && (max < 0 || got < max)) {
      rows.Append([&](size_t c) { return Cell(row_, static_cast<int>(c)); });
      ++row_;
      ++got;
    }
    return row_ < n;
  }

private:
  void Simple(const char* sql) {
    PGresult* r = PQexec(c_, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      const TPgFailure f = FailureOf(c_, r);
      PQclear(r);
      Raise(f);
    }
    PQclear(r);
  }

  // The value's own kind decides the type. The declared type matters just for a null, which tells
  // the server nothing by itself: a null declared ftCurrency goes as NUMERIC. Zero leaves the type
  // for the server to infer.
  static Oid TypeFor(const Variant& v, TFieldType declared) {
    switch (v.kind()) {
      case Variant::Kind::Boolean: return kBool;
      case Variant::Kind::Integer: return kInt8;
      case Variant::Kind::Float: return kFloat8;
      case Variant::Kind::Money: return kNumeric;
      case Variant::Kind::DateTime: return kTimestamp;
      case Variant::Kind::String: return 0;  // as a quoted literal: the server infers it
      case Variant::Kind::Null: break;
    }
    switch (declared) {
      case ftInteger: return kInt8;
      case ftFloat: return kFloat8;
      case ftBoolean: return kBool;
      case ftCurrency: return kNumeric;
      case ftDateTime: return kTimestamp;
      default: return 0;
    }
  }

  // What Cell needs to know of a column beyond its TColumn; info_ and cols_ are filled together
  // and share their index.
  struct TCol {
    Oid type;
    bool money;     // NUMERIC with one or two places
    bool anyScale;  // NUMERIC without a declared scale (a SUM's): exact when it has two places or fewer
  };

  void Describe() {
    cols_.clear();
    info_.clear();
    const int n = PQnfields(res_);
    for (int c = 0; c < n; ++c) {
      TCol k{PQftype(res_, c), false, false};
      TColumn ci;
      ci.name = PQfname(res_, c);
      switch (k.type) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid: ci.type = ftInteger; break;
        case kFloat4:
        case kFloat8: ci.type = ftFloat; break;
        case kBool: ci.type = ftBoolean; break;
        case kDate:
        case kTime:
        case kTimestamp:
        case kTimestampTz: ci.type = ftDateTime; break;
        case kNumeric: {
          const int mod = PQfmod(res_, c);
          // The modifier is precision * 65536 + scale + 4, or -1 when none was declared.
          // NUMERIC(15,2) has 983046; less 4, its low 16 bits give 2. A declared scale of 0 or
          // above 2 makes the column a float.
          const int scale = mod >= 4 ? (mod - 4) & 0xFFFF : -1;
          k.money = scale == 1 || scale == 2;
          k.anyScale = scale < 0;
          ci.type = k.money || k.anyScale ? ftCurrency : ftFloat;
          break;
        }
        default: {
          ci.type = ftString;
          const int mod = PQfmod(res_, c);
          // VARCHAR(n) and CHAR(n) carry n + 4 here; TEXT has -1 and leaves the size unset.
          if (mod > 4) ci.size = mod - 4;
        }
      }
      cols_.push_back(ci);
      info_.push_back(k);
    }
  }

  Variant Cell(int r, int c) {
    if (PQgetisnull(res_, r, c)) return Variant();
    const char* t = PQgetvalue(res_, r, c);
    const TCol& k = info_[static_cast<size_t>(c)];
    switch (k.type) {
      case kInt2:
      case kInt4:
      case kInt8:
      case kOid: return Variant(static_cast<int64_t>(std::strtoll(t, nullptr, 10)));
      case kFloat4:
      case kFloat8: return Variant(std::strtod(t, nullptr));
      case kBool: return Variant(t[0] == 't');
      case kDate:
      case kTime:
      case kTimestamp:
      case kTimestampTz: return DateValue(k.type, t);
      case kNumeric: {
        const char* dot = std::strchr(t, '.');
        const size_t places = dot ? std::strlen(dot + 1) : 0;
        // Without a declared scale the choice is made value by value: "12.34" is read as exact
        // cents, "12.345" as a double. The search for 'N' keeps NaN away from the money parser.
        if (k.money || (k.anyScale && places <= 2 && std::strchr(t, 'N') == nullptr)) {
          int64_t cents = 0;
          const Money::TParse p = Money::ParseCents(t, cents);
          // Text the parser doesn't take for a number falls through to strtod; its other outcomes
          // go to CentsOrRaise with the column's name for the message.
          if (p != Money::TParse::NotANumber) return CentsOrRaise(p, cents, cols_[static_cast<size_t>(c)].name, t);
        }
        return Variant(std::strtod(t, nullptr));
      }
      default: return Variant::FromText(std::string_view(t, static_cast<size_t>(PQgetlength(res_, r, c))));
    }
  }

  PGconn* c_;
  std::string sql_;
  const bool* inTransaction_;
  PGresult* res_ = nullptr;
  int row_ = 0;
  std::vector<TColumn> cols_;
  std::vector<TCol> info_;
};

// The SQLSTATE in an error libpq wrote in its verbose form
// ("SEVERITY:  XXXXX: message"), and the message without it.
std::string TakeCode(std::string& text) {
  // "FATAL:  28P01: text" returns "28P01" and leaves "FATAL:  text". The search goes on past a ":
  // " that isn't followed by five capitals or digits and ": ". The length test comes first so that
  // the indexes stay inside the string. Without a code the text is left untouched.
  for (size_t i = text.find(":  "); i != std::string::npos; i = text.find(":  ", i + 1)) {
    const size_t p = i + 3;
    if (p + 7 > text.size() || text[p + 5] != ':' || text[p + 6] != ' ') continue;
    bool ok = true;
    for (size_t k = p; k < p + 5; ++k) ok = ok && ((text[k] >= '0' && text[k] <= '9') || (text[k] >= 'A' && text[k] <= 'Z'));
    if (!ok) continue;
    std::string code = text.substr(p, 5);
    text.erase(p, 7);
    // The verbose form adds the server's source location on a line of its
    // own after the message: only the message's line is kept.
    const size_t eol = text.find('\n', p);
    if (eol != std::string::npos) text.erase(eol);
    return code;
  }
  return "";
}

// Reads the setting in force on this connection, whether it came from the connection string, the
// environment or libpq's defaults; empty if unset. The value is copied before the options are
// freed.
std::string OptionOf(PGconn* c, const char* keyword) {
  std::string v;
  PQconninfoOption* opts = PQconninfo(c);
  for (PQconninfoOption* o = opts; o && o->keyword; ++o)
    if (std::strcmp(o->keyword, keyword) == 0 && o->val) v = o->val;
  PQconninfoFree(opts);
  return v;
}

// Owns the connection and the transaction flag that query statements read through a pointer.
// Transactions must go through Begin, Commit and Rollback: a BEGIN sent by Execute leaves the flag
// false, and PrepareQuery's statements would then try to open their own.
class TPgEngine : public TEngine {
public:
  ~TPgEngine() override { Close(); }
  TCapabilities Capabilities() const override {
    TCapabilities k;
    k.server = true;
    k.numberedPlaceholders = true;
    k.copy = true;
    return k;
  }

  // Connects through libpq's non-blocking calls, so that silence, a refusal and a listener of
  // another kind can be told apart. conn_ is set on success alone; on failure the half-open
  // connection is released here before the exception.
  void Open(const TOpenArgs& a) override {
    Close();
    target_ = PgTarget(a.database, a.host, a.port, a.user);
    // Our defaults first: the connection string's own keywords win over them.
    std::vector<const char*> keys, vals;
    // A keyword passed here would override the environment variable, so the default is left out
    // when that is set.
    const bool envTimeout = std::getenv("PGCONNECT_TIMEOUT") != nullptr;
    if (!envTimeout) keys.push_back("connect_timeout"), vals.push_back("10");
    keys.push_back("fallback_application_name"), vals.push_back("faturamento");
    keys.push_back("dbname"), vals.push_back(target_.conninfo.c_str());
    keys.push_back(nullptr), vals.push_back(nullptr);
    // The last argument makes libpq expand dbname as a connection string; for a keyword given
    // twice the later one wins.
    PGconn* c = PQconnectStartParams(keys.data(), vals.data(), 1);
    if (!c) throw EDatabaseError(PgOpenError(target_, TDbErrorKind::Other, "sem memória"));
    // Connection errors come as text without a result to query, and the verbose form is what puts
    // the SQLSTATE in that text for TakeCode. Ordinary verbosity returns once connected.
    PQsetErrorVerbosity(c, PQERRORS_VERBOSE);
    const int timeout = std::atoi(OptionOf(c, "connect_timeout").c_str());
    const bool wantsWriter = OptionOf(c, "target_session_attrs") == "read-write" ||
                             OptionOf(c, "target_session_attrs") == "primary";
    using Clock = std::chrono::steady_clock;
    // PQconnectPoll leaves connect_timeout to its caller, so the limit is kept here. Zero, a
    // negative number or no number means no limit, and 1 is raised to 2 seconds.
    const auto limit = std::chrono::seconds(timeout <= 0 ? 0 : std::max(timeout, 2));
    auto deadline = Clock::now() + limit;
    std::string host = PQhost(c) ? PQhost(c) : "";
    bool reached = false, silent = false;
    // libpq asks that the first wait be for writing, as if PQconnectPoll had just returned
    // PGRES_POLLING_WRITING.
    PostgresPollingStatusType st = PQstatus(c) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
      // The socket is asked for on each round, since libpq may open another one when it moves to
      // the next address.
      pollfd pfd{PQsocket(c), static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
      int wait = -1;
      if (limit.count() > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = static_cast<int>(std::max<long long>(left, 0));
      }
      const int pr = pfd.fd >= 0 ? ::poll(&pfd, 1, wait) : 1;
      if (pr == 0) {
        silent = true;
        break;
      }
      const ConnStatusType before = PQstatus(c);
      // Past CONNECTION_STARTED something has accepted the connection. The mark outlives a change
      // of host and later separates a refusal from a failed conversation.
      if (before != CONNECTION_STARTED && before != CONNECTION_NEEDED) reached = true;
      st = PQconnectPoll(c);
      const std::string now = PQhost(c) ? PQhost(c) : "";
      if (now != host) {  // the next host of the list: its own time limit
        host = now;
        deadline = Clock::now() + limit;
      }
    }
    if (st == PGRES_POLLING_OK && PQstatus(c) == CONNECTION_OK) {
      PQsetErrorVerbosity(c, PQERRORS_DEFAULT);
      // The server's notices ("does not exist, skipping") are no output of
      // the host's.
      PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
      conn_ = c;
      return;
    }
    std::string why = silent ? "sem resposta do servidor em " + std::to_string(limit.count()) + " s"
                             : Trimmed(PQerrorMessage(c));
    const std::string code = silent ? "" : TakeCode(why);
    TDbErrorKind kind = PgKindOf(code);
    // The order matters: silence leaves no code, a server's own code outranks guesses from the
    // connection's state, and a missing password is checked before reached, which is true in that
    // case too.
    if (silent) {
      kind = TDbErrorKind::NoAnswer;
    } else if (!code.empty()) {
      // A server starting or shutting down is not there yet, or any more.
      if (kind == TDbErrorKind::Lost) kind = TDbErrorKind::Refused;
    } else if (PQconnectionNeedsPassword(c)) {
      kind = TDbErrorKind::Authentication;
    } else if (reached) {
      // Something answered but gave no SQLSTATE: either no listed host was the writer asked for,
      // or the listener doesn't talk as PostgreSQL does.
      kind = wantsWriter ? TDbErrorKind::NoWritableServer : TDbErrorKind::NotThisEngine;
    } else {
      kind = TDbErrorKind::Refused;
    }
    PQfinish(c);
    throw EDatabaseError(PgOpenError(target_, kind, why), kind, code, why);
  }

  void Close() override {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    inTransaction_ = false;
  }
  // The status is the last one libpq saw; no question goes to the server, so a link cut in silence
  // still counts as open until a call fails.
  bool IsOpen() const override { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }

  // Nothing is sent yet: a mistake in the SQL shows at Run.
  std::unique_ptr<TEngineStatement> Prepare(const std::string& sql) override {
    return std::make_unique<TPgStatement>(conn_, sql);
  }
  std::unique_ptr<TEngineStatement> PrepareQuery(const std::string& sql) override {
    return std::make_unique<TPgStatement>(conn_, sql, &inTransaction_);
  }
  // PQexec takes several statements in one string, unlike PQexecParams in Run. Rows that come back
  // are dropped.
  void Execute(const std::string& sql) override {
    PGresult* r = PQexec(conn_, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
      PQclear(r);
      return;
    }
    const TPgFailure f = FailureOf(conn_, r);
    PQclear(r);
    Raise(f);
  }
  void Begin() override {
    Execute("BEGIN");
    // Set after BEGIN has succeeded, so a failed one leaves the flag false.
    inTransaction_ = true;
  }
  void Commit() override {
    // Cleared before the server answers, so that the flag is already down when an error is raised
    // below.
    inTransaction_ = false;
    PGresult* r = PQexec(conn_, "COMMIT");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // A transaction that failed ends in ROLLBACK even when COMMIT is asked.
    const bool undone = ok && std::strcmp(PQcmdStatus(r), "ROLLBACK") == 0;
    if (ok && !undone) {
      PQclear(r);
      return;
    }
    // The server reports this case as a successful command with the tag ROLLBACK, so there is no
    // error to read and the failure is made up here; otherwise the caller would take lost changes
    // for saved ones.
    TPgFailure f = ok ? TPgFailure{TDbErrorKind::Other, "25P02", "a transação falhou e foi desfeita pelo servidor"}
                      : FailureOf(conn_, r);
    PQclear(r);
    Raise(f);
  }
  void Rollback() override {
    // Cleared first because Execute may throw.
    inTransaction_ = false;
    Execute("ROLLBACK");
  }
  bool LinkLost() override { return !conn_ || PQstatus(conn_) == CONNECTION_BAD; }
  void CreateHostRoutines() override {
    // Each text is a CREATE OR REPLACE, so running them again over existing routines replaces
    // those.
    for (const char* s : PostgresRoutines()) Execute(s);
  }

  // COPY ... FROM STDIN in its text format, sent in pieces of some 256 KB.
  void CopyBegin(const std::string& target) override {
    // The target goes into the command as it stands, so the caller supplies it as valid SQL. From
    // here until CopyEnd the connection takes copy data, not other statements.
    PGresult* r = PQexec(conn_, ("COPY " + target + " FROM STDIN").c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
      const TPgFailure f = FailureOf(conn_, r);
      PQclear(r);
      Raise(f);
    }
    PQclear(r);
    copy_.clear();
  }
  // Adds one line to the buffer, with fields in the order of the target's columns. A null is \N
  // while an empty string is an empty field.
  void CopyRow(const std::vector<TBind>& values) override {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) copy_ += '\t';
      const Variant& v = *values[i].value;
      switch (v.kind()) {
        case Variant::Kind::Null: copy_ += "\\N"; break;
        case Variant::Kind::Boolean: copy_ += v.AsBoolean() ? 't' : 'f'; break;
        case Variant::Kind::Integer: copy_ += std::to_string(v.AsInteger()); break;
        case Variant::Kind::Money: copy_ += Money::CentsToText(v.Cents()); break;
        case Variant::Kind::DateTime: copy_ += SqliteDateText(v.AsDateTime()); break;
        case Variant::Kind::Float: {
          char buf[40];
          std::snprintf(buf, sizeof buf, "%.17g", v.AsFloat());
          copy_ += buf;
          break;
        }
        case Variant::Kind::String:
          for (char c : v.AsString()) {
            switch (c) {
              // A raw tab or line break would end the field or the row. Doubling the backslash
              // also keeps a text that reads \N from becoming a null.
              case '\\': copy_ += "\\\\"; break;
              case '\t': copy_ += "\\t"; break;
              case '\n': copy_ += "\\n"; break;
              case '\r': copy_ += "\\r"; break;
              default: copy_ += c;
            }
          }
          break;
      }
    }
    copy_ += '\n';
    // Tested after a whole row, so the buffer may pass 256 KB by part of the last one.
    if (copy_.size() >= 256 * 1024) Flush();
  }
  // The server's verdict on the rows comes with the result after the end mark. Results must be
  // read until null before the connection takes another command, so the failure is copied first
  // and raised after that loop.
  void CopyEnd() override {
    Flush();
    if (PQputCopyEnd(conn_, nullptr) != 1) Raise(FailureOf(conn_, nullptr));
    PGresult* r = PQgetResult(conn_);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    TPgFailure f{};
    if (!ok) f = FailureOf(conn_, r);
    PQclear(r);
    while ((r = PQgetResult(conn_))) PQclear(r);
    if (!ok) Raise(f);
  }

private:
  // An empty buffer sends nothing, as when CopyEnd follows a flush that had just emptied it.
  void Flush() {
    if (!copy_.empty() && PQputCopyData(conn_, copy_.data(), static_cast<int>(copy_.size())) != 1)
      Raise(FailureOf(conn_, nullptr));
    copy_.clear();
  }

  PGconn* conn_ = nullptr;
  TPgTarget target_;
  std::string copy_;
  bool inTransaction_ = false;
};

}  // namespace

std::unique_ptr<TEngine> NewPostgresEngine() { return std::make_unique<TPgEngine>(); }

}  // namespace Db
