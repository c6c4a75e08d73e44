// Firebird on its client library's object API (IAttachment, IStatement,
// IMessageMetadata): exact NUMERIC/DECIMAL values read as scaled integers,
// text BLOBs read as text, the embedded engine for a file and a server for
// "host:path". A statement outside a transaction runs in one of its own,
// committed when its rows are done.
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ClientApi.h"
#include "Connection.h"
#include "Engine.h"
#include "HostRoutines.h"
#include "Values.h"

namespace Db {

namespace {

using namespace Firebird;

// Days from the engine's day 0 (1858-11-17) to the host's (1899-12-30).
constexpr int64_t kFbDayShift = 15018;
// Units of ISC_TIME per millisecond (ISC_TIME_SECONDS_PRECISION / 1000).
constexpr int64_t kFbUnitsPerMs = 10;
// Run tags bound text with this character set id. Describe and Cell use it to count four bytes of
// room per character.
constexpr unsigned kUtf8 = 4;

// Used for explicit transactions and for a statement's own alike: read-write, a snapshot of the
// data, and waiting on a lock held by another transaction.
const unsigned char kTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};

// Every GDS code of a status vector, the first (the main one) first.
std::vector<ISC_STATUS> Codes(const intptr_t* e) {
  std::vector<ISC_STATUS> out;
  // A null vector gives an empty list. {gds, A, string, p, gds, B, end} gives {A, B}.
  for (size_t i = 0; e && e[i] != isc_arg_end;) {
    const intptr_t tag = e[i];
    if (tag == isc_arg_gds) out.push_back(e[i + 1]);
    // A cstring argument takes three slots (tag, length, pointer) and the others two. A wrong step
    // would read a value as a tag.
    i += tag == isc_arg_cstring ? 3 : 2;
  }
  return out;
}

// The whole vector is searched for each test and the first match wins, so the order is part of the
// result. A vector holding both isc_sqlerr and isc_lock_conflict becomes LockTimeout, because the
// general SQL codes are tested near the end.
TDbErrorKind KindOf(const std::vector<ISC_STATUS>& codes, bool opening) {
  auto has = [&](ISC_STATUS c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
  if (has(isc_login)) return TDbErrorKind::Authentication;
  if (has(isc_connect_reject)) return TDbErrorKind::NotThisEngine;
  // A link that breaks during the open means the other side did not speak the protocol; the same
  // code on an open connection means the link was lost.
  if (has(isc_net_read_err) || has(isc_net_write_err) || has(isc_conn_lost) || has(isc_lost_db_connection) ||
      has(isc_shutdown) || has(isc_att_shutdown) || has(isc_net_server_shutdown))
    return opening ? TDbErrorKind::NotThisEngine : TDbErrorKind::Lost;
  if (has(isc_net_connect_err) || has(isc_net_lookup_err) || has(isc_network_error) || has(isc_unavailable))
    return TDbErrorKind::Refused;
  // An I/O error names a missing database during an open only; later it falls through to the tests
  // below.
  if (opening && has(isc_io_error)) return TDbErrorKind::UnknownDatabase;
  if (has(isc_no_priv)) return TDbErrorKind::Permission;
  if (has(isc_lock_timeout) || has(isc_lock_conflict) || has(isc_deadlock) || has(isc_update_conflict))
    return TDbErrorKind::LockTimeout;
  if (has(isc_read_only_database) || has(isc_read_only_trans) || has(isc_read_only)) return TDbErrorKind::ReadOnly;
  if (has(isc_cancelled)) return TDbErrorKind::Cancelled;
  if (has(isc_unique_key_violation) || has(isc_foreign_key) || has(isc_not_valid) || has(isc_check_constraint) ||
      has(isc_no_dup))
    return TDbErrorKind::Constraint;
  if (has(isc_dsql_error) || has(isc_sqlerr) || has(isc_dsql_relation_err)) return TDbErrorKind::Syntax;
  return TDbErrorKind::Other;
}

// The status text serves both as the message and as the engine text. The native code is the first
// GDS code in decimal, or empty when the vector holds none.
[[noreturn]] void Raise(const FbException& e, bool opening = false) {
  const intptr_t* errors = e.getStatus()->getErrors();
  const std::vector<ISC_STATUS> codes = Codes(errors);
  const std::string text = FbStatusText(errors);
  throw EDatabaseError(text, KindOf(codes, opening), codes.empty() ? "" : std::to_string(codes.front()), text);
}

IMaster* Master() {
  IMaster* m = fb_get_master_interface();
  if (!m) throw EDatabaseError("O cliente Firebird não respondeu", TDbErrorKind::EngineMissing, "", "");
  return m;
}

[[noreturn]] void RaiseAs(const EDatabaseError& e, TDbErrorKind kind, const std::string& name);

// What a failed open on a server means, in the user's words, ahead of the
// server's own message.
const char* ServerHint(TDbErrorKind k) {
  // Each hint ends in a space because RaiseAs puts the server's message right after it. A kind
  // without a hint adds nothing.
  switch (k) {
    case TDbErrorKind::Authentication: return "usuário ou senha recusados pelo servidor (a senha vem de ISC_PASSWORD). ";
    case TDbErrorKind::Refused: return "o servidor não está no ar ou não aceita conexões nessa porta. ";
    case TDbErrorKind::NoAnswer:
      return "o servidor não está no ar: o que atende nessa porta não respondeu no tempo limite (ConnectionTimeout). ";
    case TDbErrorKind::NotThisEngine:
    case TDbErrorKind::Lost: return "o que atende nessa porta não é um servidor Firebird. ";
    case TDbErrorKind::UnknownDatabase:
      return "o banco de dados não existe no servidor ou o servidor não pode abri-lo. ";
    default: return "";
  }
}

// The kind given here replaces the one in e, while the native code and engine text are carried
// over.
[[noreturn]] void RaiseAs(const EDatabaseError& e, TDbErrorKind kind, const std::string& name) {
  const std::string server = FirebirdServerOf(name);
  if (server.empty())
    throw EDatabaseError("Não foi possível abrir o banco de dados '" + name + "': " + e.what(), kind, e.NativeCode(),
                         e.EngineText());
  // For "srv/3050:/data/a.fdb" the server is "srv/3050", 8 characters, so the database name starts
  // at 9, past the colon.
  throw EDatabaseError("Não foi possível abrir o banco de dados '" + name.substr(server.size() + 1) +
                           "' no servidor Firebird " + server + ": " + ServerHint(kind) + e.what(),
                       kind, e.NativeCode(), e.EngineText());
}

// The client's time limit for a server's first answer, in seconds.
int ConnectionTimeout() {
  IFirebirdConf* conf = Master()->getConfigManager()->getFirebirdConf();
  // Without a configuration the result is 0, which turns off the elapsed-time test in RaiseOpen.
  if (!conf) return 0;
  const int seconds = static_cast<int>(conf->asInteger(conf->getKey("ConnectionTimeout")));
  conf->release();
  return seconds;
}

// The open's failure: the file, or the database and its server, named. A
// refusal that came only when the client's time limit ran out is a server
// that never answered (the client words both alike).
[[noreturn]] void RaiseOpen(const FbException& fe, const std::string& name, double seconds) {
  // Raise does not return. It is called inside the try to turn the status into an EDatabaseError
  // whose kind can then be examined and changed.
  try {
    Raise(fe, true);
  } catch (const EDatabaseError& e) {
    const int limit = ConnectionTimeout();
    // Half a second of slack absorbs timing differences: with a limit of 10, a refusal after 9.6
    // seconds counts as no answer and one after 9.4 keeps its own kind.
    if (limit > 0 && seconds >= limit - 0.5 &&
        (e.Kind() == TDbErrorKind::NotThisEngine || e.Kind() == TDbErrorKind::Refused))
      RaiseAs(e, TDbErrorKind::NoAnswer, name);
    RaiseAs(e, e.Kind(), name);
  }
}

// A status object of the client's, and the wrapper that throws its errors.
struct TStatus {
  // Owned here and disposed in the destructor. It is declared before w because w is built from it.
  IStatus* raw;
  ThrowStatusWrapper w;
  TStatus() : raw(Master()->getStatus()), w(raw) {}
  ~TStatus() { raw->dispose(); }
  // Lets callers write &st where the API wants a status pointer: the address taken is the
  // wrapper's, so a failing call throws FbException.
  ThrowStatusWrapper* operator&() { return &w; }
};

class TFbEngine;

// A prepared statement that can be run again and again. It reads one row ahead: while row_ is
// true, buf_ holds a row that Fetch has not handed out yet. It keeps a reference to its engine and
// uses the engine's attachment and transaction, so it must be destroyed before the engine closes.
class TFbStatement : public TEngineStatement {
public:
  TFbStatement(TFbEngine& e, IStatement* s);
  ~TFbStatement() override;
  void Run(const std::vector<TBind>& values) override;
  const std::vector<TColumn>& Columns() const override { return cols_; }
  bool Fetch(TRowBuffer& rows, int max) override;

private:
  struct TCol {
    unsigned type, offset, nullOffset, length, charSet;
    int scale, subType;
  };
  void Describe();
  void EndRows(bool commit);
  Variant Cell(size_t c);
  std::string BlobText(const ISC_QUAD& id);
  ITransaction* Tra();

  TFbEngine& e_;
  IStatement* s_;
  // Taken at the first Run and kept for later ones; it fixes the layout of buf_.
  IMessageMetadata* out_ = nullptr;
  IResultSet* rs_ = nullptr;
  ITransaction* own_ = nullptr;  // the statement's own, outside a transaction
  std::vector<unsigned char> buf_;
  // Parallel to cols_: Describe appends to both, and Cell uses one index for the two.
  std::vector<TCol> info_;
  std::vector<TColumn> cols_;
  // single_ marks a statement that was executed without a cursor and so yields at most one row.
  bool row_ = false, single_ = false;
};

// Holds one attachment and at most one explicit transaction. While tra_ is null, each statement
// starts and ends a transaction of its own; between Begin and Commit or Rollback they all share
// tra_.
class TFbEngine : public TEngine {
public:
  ~TFbEngine() override { Close(); }
  TCapabilities Capabilities() const override {
    TCapabilities k;
    // Decided by the name given to Open; before that the engine counts as local.
    k.server = !local_;
    return k;
  }

  void Open(const TOpenArgs& a) override {
    // An engine can be opened again: the earlier connection and its pending transaction go first.
    Close();
    PrepareFirebird();
    local_ = FirebirdServerOf(a.database).empty();
    const std::string path =
        local_ ? QFileInfo(QString::fromStdString(a.database)).absoluteFilePath().toStdString() : a.database;
    std::string user = a.user;
    // The user comes from the arguments, then from ISC_USER, then falls back to SYSDBA. An
    // ISC_USER that is set but empty counts as absent.
    if (user.empty()) {
      const char* u = std::getenv("ISC_USER");
      user = u && *u ? u : "SYSDBA";
    }
    TStatus st;
    IXpbBuilder* dpb = nullptr;
    // Taken before the attach so that RaiseOpen can tell a quick refusal from one that came when
    // the time limit ran out.
    const auto started = std::chrono::steady_clock::now();
    try {
      IMaster* m = Master();
      dpb = m->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
      dpb->insertString(&st, isc_dpb_user_name, user.c_str());
      if (const char* p = std::getenv("ISC_PASSWORD")) dpb->insertString(&st, isc_dpb_password, p);
      // Text crosses the connection as UTF-8 whatever character set a column is stored in.
      dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
      if (!local_) dpb->insertString(&st, isc_dpb_config, kServerOnly);
      att_ = m->getDispatcher()->attachDatabase(&st, path.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
      dpb->dispose();
    } catch (const FbException& e) {
      // A throw from the attach skips the dispose above, so the parameter block is given back
      // here.
      if (dpb) dpb->dispose();
      // A file with no engine to open it goes to the network instead.
      const std::vector<ISC_STATUS> codes = Codes(e.getStatus()->getErrors());
      if (local_ && !codes.empty() && codes.front() == isc_network_error && !EmbeddedEngineLoads())
        throw EmbeddedEngineMissing(FbStatusText(e.getStatus()->getErrors()));
      RaiseOpen(e, a.database, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
  }

  // The transaction is rolled back before the detach, since the engine refuses to detach while one
  // is active. A successful rollback or detach also gives up the interface, so release is called
  // only after a failure.
  void Close() override {
    TStatus st;
    try {
      if (tra_) tra_->rollback(&st);
    } catch (const FbException&) {
      if (tra_) tra_->release();
    }
    tra_ = nullptr;
    try {
      if (att_) att_->detach(&st);
    } catch (const FbException&) {
      if (att_) att_->release();
    }
    att_ = nullptr;
  }
  bool IsOpen() const override { return att_ != nullptr; }

  // Preparing needs a transaction. Outside an explicit one, a short one is started for the prepare
  // alone and committed at once; the statement outlives it, and Run starts another.
  std::unique_ptr<TEngineStatement> Prepare(const std::string& sql) override {
    TStatus st;
    ITransaction* t = tra_;
    try {
      if (!t) t = att_->startTransaction(&st, sizeof kTpb, kTpb);
      IStatement* s = att_->prepare(&st, t, 0, sql.c_str(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
      if (t != tra_) t->commit(&st);
      return std::make_unique<TFbStatement>(*this, s);
    } catch (const FbException& e) {
      // Only the short transaction is undone here. The caller's own stays open after a failed
      // prepare, and the caller decides its fate.
      if (t && t != tra_) {
        TStatus undo;
        try {
          t->rollback(&undo);
        } catch (const FbException&) {
          t->release();
        }
      }
      Raise(e);
    }
  }

  void Begin() override {
    TStatus st;
    try {
      tra_ = att_->startTransaction(&st, sizeof kTpb, kTpb);
    } catch (const FbException& e) {
      Raise(e);
    }
  }
  void Commit() override { End(true); }
  void Rollback() override { End(false); }

  // Makes a round trip to the server with a ping; an engine that is not open counts as lost.
  bool LinkLost() override {
    if (!att_) return true;
    TStatus st;
    try {
      att_->ping(&st);
      return false;
    } catch (const FbException&) {
      return true;
    }
  }

  void CreateHostRoutines() override {
    // Execute prepares, runs and drains each text, so outside Begin each routine gets a
    // transaction of its own.
    for (const char* s : FirebirdRoutines()) Execute(s);
  }

  IAttachment* Attachment() { return att_; }
  ITransaction* Transaction() { return tra_; }

private:
  void End(bool commit) {
    ITransaction* t = tra_;
    // Cleared before the attempt, so the engine is outside a transaction even when the commit
    // fails. Ending without a Begin does nothing.
    tra_ = nullptr;
    if (!t) return;
    TStatus st;
    try {
      if (commit) t->commit(&st);
      else t->rollback(&st);
    } catch (const FbException& e) {
      // The transaction is gone with the failure: nothing is left to undo.
      try {
        if (commit) t->rollback(&st);
      } catch (const FbException&) {
        t->release();
      }
      // The caller gets the first error, not one from the rollback that followed it.
      Raise(e);
    }
  }

  IAttachment* att_ = nullptr;
  ITransaction* tra_ = nullptr;
  bool local_ = true;
};

TFbStatement::TFbStatement(TFbEngine& e, IStatement* s) : e_(e), s_(s) {}

TFbStatement::~TFbStatement() {
  // The cursor and the statement's own transaction end before the statement is freed. The
  // transaction is ended with a commit, so abandoning unread rows does not ask for the work to be
  // undone.
  EndRows(true);
  TStatus st;
  if (out_) out_->release();
  try {
    s_->free(&st);
  } catch (const FbException&) {
    s_->release();
  }
}

// The engine's transaction takes precedence. Outside one, Run must have set own_ before this is
// used.
ITransaction* TFbStatement::Tra() { return e_.Transaction() ? e_.Transaction() : own_; }

// The cursor goes first because it lives inside the transaction. The flag concerns own_ alone: an
// explicit transaction is left to the engine's Commit or Rollback. Calling it twice is harmless,
// as the pointers are nulled.
void TFbStatement::EndRows(bool commit) {
  TStatus st;
  if (rs_) {
    try {
      rs_->close(&st);
    } catch (const FbException&) {
      rs_->release();
    }
    rs_ = nullptr;
  }
  if (own_) {
    try {
      if (commit) own_->commit(&st);
      else own_->rollback(&st);
    } catch (const FbException&) {
      own_->release();
    }
    own_ = nullptr;
  }
  row_ = false;
}

void TFbStatement::Run(const std::vector<TBind>& values) {
  // Rows left from an earlier run are dropped, and its own transaction ended, before a new one
  // starts.
  EndRows(true);
  TStatus st;
  IMessageMetadata* in = nullptr;
  IMessageMetadata* inMeta = nullptr;
  IMetadataBuilder* b = nullptr;
  try {
    IAttachment* att = e_.Attachment();
    if (!e_.Transaction()) own_ = att->startTransaction(&st, sizeof kTpb, kTpb);
    in = s_->getInputMetadata(&st);
    const unsigned n = in->getCount(&st);
    // Checked before values is indexed. The throw lands in the catch-all below, which rolls back
    // the transaction just started.
    if (n != values.size())
      throw EDatabaseError("Quantidade de parâmetros diferente da do comando", TDbErrorKind::Syntax, "", "");
    // Keeps the text between the two passes: the first sets lengths from it and the second copies
    // the same bytes.
    std::vector<std::string> texts(n);
    if (n > 0) {
      // The message is redescribed in the host's types and the engine converts to the column's.
      // Money 12.34 travels as the 64-bit integer 1234 with scale -2, so no binary fraction is
      // involved.
      b = in->getBuilder(&st);
      for (unsigned i = 0; i < n; ++i) {
        const Variant& v = *values[i].value;
        const bool blob = in->getType(&st, i) == SQL_BLOB;
        // The builder keeps a length it had: every one is set here.
        auto set = [&](unsigned type, unsigned length, int scale) {
          b->setType(&st, i, type);
          b->setLength(&st, i, length);
          b->setScale(&st, i, scale);
        };
        switch (v.kind()) {
          // A null keeps the type the engine described; only its null flag matters.
          case Variant::Kind::Null: break;
          case Variant::Kind::Boolean: set(SQL_BOOLEAN, 1, 0); break;
          case Variant::Kind::Integer: set(SQL_INT64, 8, 0); break;
          case Variant::Kind::Money: set(SQL_INT64, 8, -2); break;
          case Variant::Kind::Float: set(SQL_DOUBLE, 8, 0); break;
          case Variant::Kind::DateTime: set(SQL_TIMESTAMP, 8, 0); break;
          case Variant::Kind::String:
            texts[i] = v.AsString();
            // A text BLOB parameter keeps its BLOB type, which the second pass checks to choose
            // between a blob and inline text.
            if (!blob) {
              set(SQL_VARYING, static_cast<unsigned>(std::max<size_t>(texts[i].size(), 1)), 0);
              b->setCharSet(&st, i, kUtf8);
            }
            break;
        }
      }
      // Offsets are valid only now, after the types and lengths are settled. With no parameters
      // inMeta stays null and the buffer empty.
      inMeta = b->getMetadata(&st);
    }
    std::vector<unsigned char> inBuf(inMeta ? inMeta->getMessageLength(&st) : 0);
    for (unsigned i = 0; i < n; ++i) {
      const Variant& v = *values[i].value;
      unsigned char* p = inBuf.data() + inMeta->getOffset(&st, i);
      // The API marks a null with -1 in a separate two-byte flag, so an empty string, flagged 0,
      // stays different from null.
      const short isNull = v.IsNull() ? -1 : 0;
      std::memcpy(inBuf.data() + inMeta->getNullOffset(&st, i), &isNull, sizeof isNull);
      switch (v.kind()) {
        case Variant::Kind::Null: break;
        case Variant::Kind::Boolean: *p = v.AsBoolean() ? 1 : 0; break;
        case Variant::Kind::Integer: {
          const ISC_INT64 x = v.AsInteger();
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case Variant::Kind::Money: {
          const ISC_INT64 x = v.Cents();
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case Variant::Kind::Float: {
          const double x = v.AsFloat();
          std::memcpy(p, &x, sizeof x);
          break;
        }
        case Variant::Kind::DateTime: {
          const TCivil c = CivilOf(v.AsDateTime());
          ISC_TIMESTAMP ts;
          ts.timestamp_date = static_cast<ISC_DATE>(c.days + kFbDayShift);
          // ISC_TIME counts ten-thousandths of a second: 01:02:03.004 is 3723 * 10000 + 4 * 10 =
          // 37230040.
          ts.timestamp_time = static_cast<ISC_TIME>(((c.h * 60LL + c.mi) * 60 + c.s) * 10000 + c.ms * kFbUnitsPerMs);
          std::memcpy(p, &ts, sizeof ts);
          break;
        }
        case Variant::Kind::String: {
          const std::string& t = texts[i];
          if (inMeta->getType(&st, i) == SQL_BLOB) {
            ISC_QUAD id;
            IBlob* blob = att->createBlob(&st, Tra(), &id, 0, nullptr);
            // Sent in pieces because a segment's length is limited: 70000 bytes go as 32768, 32768
            // and 4464. Empty text sends no piece and gives an empty blob, not a null.
            for (size_t at = 0; at < t.size(); at += 32768) {
              const auto len = static_cast<unsigned>(std::min<size_t>(32768, t.size() - at));
              blob->putSegment(&st, len, t.data() + at);
            }
            // The blob must be closed before the statement uses its id. It was created in Tra(),
            // the transaction the statement runs in.
            blob->close(&st);
            std::memcpy(p, &id, sizeof id);
          } else {
            // Inline text is a two-byte length followed by the bytes, without a terminator.
            const auto len = static_cast<unsigned short>(t.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, t.data(), t.size());
          }
          break;
        }
      }
    }
    // Once per statement: Describe appends to cols_ and info_, so a second call would double the
    // columns. Columns() is empty until the first Run gets here.
    if (!out_) {
      out_ = s_->getOutputMetadata(&st);
      Describe();
    }
    const unsigned type = s_->getType(&st);
    // Plain selects get a cursor; other statements are executed directly.
    single_ = type != isc_info_sql_stmt_select && type != isc_info_sql_stmt_select_for_upd;
    if (single_) {
      // A procedure's or a RETURNING's one row, or none.
      s_->execute(&st, Tra(), inMeta, inMeta ? inBuf.data() : nullptr, cols_.empty() ? nullptr : out_,
                  cols_.empty() ? nullptr : buf_.data());
      row_ = !cols_.empty();
      // With no output columns there is nothing to fetch, so the statement's own transaction ends
      // right here.
      if (!row_) EndRows(true);
    } else {
      rs_ = s_->openCursor(&st, Tra(), inMeta, inMeta ? inBuf.data() : nullptr, out_, 0);
      // The first row is read now, so an empty result is known at once and its transaction can end
      // without waiting for Fetch.
      row_ = rs_->fetchNext(&st, buf_.data()) == IStatus::RESULT_OK;
      if (!row_) EndRows(true);
    }
  } catch (const FbException& e) {
    if (b) b->release();
    if (inMeta) inMeta->release();
    if (in) in->release();
    // False makes a failed run roll back the statement's own transaction; an explicit one stays
    // open for the caller.
    EndRows(false);
    Raise(e);
  } catch (...) {
    if (b) b->release();
    if (inMeta) inMeta->release();
    if (in) in->release();
    EndRows(false);
    throw;
  }
  if (b) b->release();
  if (inMeta) inMeta->release();
  if (in) in->release();
}

void TFbStatement::Describe() {
  TStatus st;
  const unsigned n = out_->getCount(&st);
  buf_.assign(out_->getMessageLength(&st), 0);
  for (unsigned i = 0; i < n; ++i) {
    TCol k{out_->getType(&st, i),   out_->getOffset(&st, i),  out_->getNullOffset(&st, i), out_->getLength(&st, i),
           out_->getCharSet(&st, i), out_->getScale(&st, i), out_->getSubType(&st, i)};
    TColumn ci;
    // The alias is the name given with AS, or the column's own name without one.
    ci.name = out_->getAlias(&st, i);
    const unsigned perChar = k.charSet == kUtf8 ? 4 : k.charSet == 3 ? 3 : 1;
    switch (k.type) {
      case SQL_SHORT:
      case SQL_LONG:
      case SQL_INT64:
        // The scale decides: 0 is an integer, -1 and -2 fit the two places of ftCurrency, and a
        // finer one such as -4 becomes a float. Cell makes the same choice for the values.
        ci.type = k.scale == 0 ? ftInteger : (k.scale == -1 || k.scale == -2) ? ftCurrency : ftFloat;
        break;
      case SQL_FLOAT:
      case SQL_DOUBLE:
      case SQL_D_FLOAT: ci.type = ftFloat; break;
      case SQL_TIMESTAMP:
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIME: ci.type = ftDateTime; break;
      case SQL_BOOLEAN: ci.type = ftBoolean; break;
      case SQL_TEXT:
      case SQL_VARYING:
        ci.type = ftString;
        // The length is in bytes: a UTF-8 VARCHAR(20) reports 80, which gives a size of 20
        // characters.
        ci.size = static_cast<int>(k.length / perChar);
        break;
      // Text BLOBs come here too and carry no size.
      default: ci.type = ftString; break;
    }
    cols_.push_back(ci);
    info_.push_back(k);
  }
}

std::string TFbStatement::BlobText(const ISC_QUAD& id) {
  TStatus st;
  // openBlob takes a pointer to a non-const id, so a copy is passed.
  ISC_QUAD copy = id;
  IBlob* blob = e_.Attachment()->openBlob(&st, Tra(), &copy, 0, nullptr);
  std::string out;
  char piece[32768];
  for (;;) {
    unsigned got = 0;
    const int r = blob->getSegment(&st, sizeof piece, piece, &got);
    // RESULT_SEGMENT means the segment was longer than the buffer and the rest follows; both
    // results carry data. Any other result ends the loop.
    if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) out.append(piece, got);
    else break;
  }
  blob->close(&st);
  return out;
}

// Converts one column of the row in buf_. Values are copied out with memcpy because the buffer is
// plain bytes. A BLOB cell still needs the row's transaction, since its text is read from the
// engine here.
Variant TFbStatement::Cell(size_t c) {
  const TCol& k = info_[c];
  const unsigned char* p = buf_.data() + k.offset;
  short isNull = 0;
  std::memcpy(&isNull, buf_.data() + k.nullOffset, sizeof isNull);
  if (isNull) return Variant();
  // With scale -2, 1234 becomes an exact 12.34; with scale -4, 12345 becomes the float 1.2345.
  auto scaled = [&](int64_t v) -> Variant {
    if (k.scale == 0) return Variant(v);
    if (k.scale == -1 || k.scale == -2) return CentsOfScaled(v, -k.scale, cols_[c].name);
    return Variant(static_cast<double>(v) * std::pow(10.0, k.scale));
  };
  switch (k.type) {
    case SQL_SHORT: {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      return scaled(v);
    }
    case SQL_LONG: {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      return scaled(v);
    }
    case SQL_INT64: {
      int64_t v;
      std::memcpy(&v, p, sizeof v);
      return scaled(v);
    }
    case SQL_FLOAT: {
      float v;
      std::memcpy(&v, p, sizeof v);
      return Variant(static_cast<double>(v));
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double v;
      std::memcpy(&v, p, sizeof v);
      return Variant(v);
    }
    case SQL_BOOLEAN: return Variant(*p != 0);
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, p, sizeof ts);
      // Adding 5 before dividing by 10 rounds to the nearest millisecond: 37230046 units become
      // 3723005 ms, or 01:02:03.005.
      return Variant::FromDateTime(DateTimeOfDays(static_cast<int64_t>(ts.timestamp_date) - kFbDayShift,
                                                  (static_cast<int64_t>(ts.timestamp_time) + 5) / kFbUnitsPerMs));
    }
    case SQL_TYPE_DATE: {
      ISC_DATE d;
      std::memcpy(&d, p, sizeof d);
      return Variant::FromDateTime(DateTimeOfDays(static_cast<int64_t>(d) - kFbDayShift, 0));
    }
    case SQL_TYPE_TIME: {
      ISC_TIME t;
      std::memcpy(&t, p, sizeof t);
      // A time without a date is placed on the host's day 0.
      return Variant::FromDateTime(DateTimeOfDays(0, (static_cast<int64_t>(t) + 5) / kFbUnitsPerMs));
    }
    case SQL_TEXT: {
      // CHAR(n) comes padded to n characters' room: n characters are kept.
      const unsigned perChar = k.charSet == kUtf8 ? 4 : k.charSet == 3 ? 3 : 1;
      const size_t chars = k.length / perChar;
      size_t end = 0, seen = 0;
      // Counts characters, not bytes. A UTF-8 CHAR(2) has 8 bytes of room; holding "éa" it stops
      // after 2 + 1 = 3 bytes and leaves out the 5 of padding. Spaces within the declared width
      // are kept.
      while (end < k.length && seen < chars) {
        const unsigned char lead = p[end];
        // The lead byte gives the width of a UTF-8 character. A stray continuation byte counts as
        // one, so the loop always advances.
        end += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        ++seen;
      }
      return Variant::FromText(std::string_view(reinterpret_cast<const char*>(p), std::min<size_t>(end, k.length)));
    }
    case SQL_VARYING: {
      unsigned short len;
      std::memcpy(&len, p, 2);
      return Variant::FromText(std::string_view(reinterpret_cast<const char*>(p + 2), len));
    }
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, p, sizeof id);
      return Variant(BlobText(id));
    }
    // A column type without a case above reads as null.
    default: return Variant();
  }
}

// Appends up to max rows, or all that remain when max is negative, and returns whether more are
// waiting. With 4 rows and max 2 the first call returns true and the second false, since the read
// ahead has already found the end.
bool TFbStatement::Fetch(TRowBuffer& rows, int max) {
  int got = 0;
  TStatus st;
  try {
    while (row_ && (max < 0 || got < max)) {
      // The row must be copied out before fetchNext overwrites buf_, and before EndRows ends the
      // transaction its blobs are read in.
      rows.Append([&](size_t c) { return Cell(c); });
      ++got;
      if (single_) {
        row_ = false;
        EndRows(true);
      } else {
        row_ = rs_->fetchNext(&st, buf_.data()) == IStatus::RESULT_OK;
        // The statement's own transaction ends with the last row, without waiting for another
        // call.
        if (!row_) EndRows(true);
      }
    }
  } catch (const FbException& e) {
    EndRows(false);
    Raise(e);
  }
  return row_;
}

}  // namespace

// The engine comes back closed; Open must succeed before Prepare or Begin, which use the
// attachment without checking it.
std::unique_ptr<TEngine> NewFirebirdEngine() { return std::make_unique<TFbEngine>(); }

}  // namespace Db
