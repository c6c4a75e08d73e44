/*
 * Runs SQL on SQLite, Firebird or PostgreSQL through Qt's SQL classes and turns the rows into
 * Variant cells. A connection owns one named entry in Qt's connection table and lists the datasets
 * registered on it; a dataset turns its :name parameters into placeholders, runs its text on that
 * entry and hands rows out in batches. Statements from callers and datasets pass through
 * Reopening, which may run them a second time on a fresh connection. ToEngine carries values out,
 * FromEngine and MoneyFromEngine bring them back, with amounts as whole cents and dates as wall
 * clocks. Closing takes the datasets first and the Qt entry last, because Qt wants no query alive
 * when an entry is removed.
 */
#include "Connection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ClientApi.h"
#include <sqlite3.h>

#include "Postgres.h"
#include "SqlEngine.h"
#include "Sysutils.h"

// Connection state kept beside Qt's own. The open flag says that an entry under this name is in
// Qt's table; the link behind it may have dropped since, so Connected() asks Qt as well.
struct TConnectionImpl {
  QString name;
  bool open = false;
  bool inTransaction = false;
  Db::TPgTarget pg;  // PostgreSQL: what libpq is given, and the server's name
};

namespace {

// Numbers the Qt entries. Qt's connection table is shared by the whole process and adding a name
// twice replaces the earlier entry, so two connections must not get the same name.
std::atomic<int> g_connSeq{0};

// A dataset in an error message: itself and the database it reads.
std::string Subject(const std::string& dataset, const TCustomConnection& c) {
  return "'" + dataset + "' no banco de dados '" + c.DatabaseName() + "'";
}

// Puts the driver's general text in front of the database's own, unless one is empty or the
// database text already contains the other. "Unable to execute statement" and "no such table: x"
// give "Unable to execute statement: no such table: x".
std::string ErrorText(const QSqlError& e) {
  std::string t = e.databaseText().toStdString();
  std::string d = e.driverText().toStdString();
  if (t.empty()) return d;
  if (d.empty() || t.find(d) != std::string::npos) return t;
  return d + ": " + t;
}

const char* DriverName(TDbDriver d) {
  switch (d) {
    case TDbDriver::SQLite: return "QSQLITE";
    case TDbDriver::Firebird: return "QIBASE";
    case TDbDriver::PostgreSQL: return "QPSQL";
  }
  // Reached only by a value outside the enumeration, since the switch covers the three drivers.
  return "QSQLITE";
}

// A Firebird name with a server in front ("host:path", "host/port:path") is
// no file of this machine's.
bool IsLocalFile(TDbDriver d, const std::string& name) {
  if (d == TDbDriver::SQLite) return true;
  if (d == TDbDriver::PostgreSQL) return false;
  return Db::FirebirdServerOf(name).empty();
}

// What a failed open on a Firebird server means, in the user's words, ahead
// of the server's own message (the client library's texts are fixed).
std::string FirebirdServerHint(const std::string& fail) {
  static const std::pair<const char*, const char*> kHints[] = {
      {"user name and password are not defined", "usuário ou senha recusados pelo servidor (a senha vem de ISC_PASSWORD)"},
      {"Failed to establish a connection", "o servidor não está no ar ou não aceita conexões nessa porta"},
      {"connection rejected by remote interface", "o que atende nessa porta não é um servidor Firebird"},
      {"Error reading data from the connection", "o que atende nessa porta não é um servidor Firebird"},
      {"Error while trying to open file", "o banco de dados não existe no servidor ou o servidor não pode abri-lo"},
  };
  // The first fragment found in table order wins. The hint ends in ". " so that the server's
  // message can follow directly; an unknown failure gives an empty string and the message stands
  // alone.
  for (const auto& [text, hint] : kHints)
    if (fail.find(text) != std::string::npos) return std::string(hint) + ". ";
  return "";
}

// Tested from the general to the particular, so that each failure gets its own message instead of
// the driver's generic one. It runs before a Qt entry exists, so throwing here leaves nothing to
// undo.
void CheckDatabaseFile(const std::string& path) {
  if (path.empty()) throw EDatabaseError("Banco de dados não informado");
  QFileInfo fi(Db::QStr(path));
  if (!fi.exists()) throw EDatabaseError("Banco de dados '" + path + "' não encontrado");
  if (fi.isDir()) throw EDatabaseError("'" + path + "' é um diretório, não um banco de dados");
  if (!fi.isReadable()) throw EDatabaseError("Sem permissão para ler o banco de dados '" + path + "'");
}

// What every PostgreSQL session of the host runs on first: timestamps are
// wall-clock times (docs/schema.md), and Qt's driver hands date-times to the
// server as UTC, so the session's zone is UTC and nothing is shifted.
std::string PgSessionSetup(QSqlDatabase& db) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SET TIME ZONE 'UTC'"))) return ErrorText(q.lastError());
  return {};
}

// Looks for a part of the declared type, so DATE, DATETIME, TIME and TIMESTAMP all match. SQLite
// gives a null declaration for a column that is an expression; such a column is not treated as a
// date.
bool DateLikeDeclType(const char* decl) {
  if (!decl) return false;
  std::string d = Sysutils::UpperCase(decl);
  return d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos;
}

// NUMERIC(p, s) or DECIMAL(p, s) with one or two places: an amount.
bool MoneyDeclType(const char* decl) {
  if (!decl) return false;
  std::string d = Sysutils::UpperCase(decl);
  if (d.rfind("NUMERIC", 0) != 0 && d.rfind("DECIMAL", 0) != 0) return false;
  size_t comma = d.find(',');
  if (comma == std::string::npos) return false;
  // atoi skips blanks and stops at the bracket: "DECIMAL(15, 2)" gives 2 and is an amount,
  // "NUMERIC(10,4)" gives 4 and is not. "NUMERIC(10)" has no comma and was turned away above.
  int scale = std::atoi(d.c_str() + comma + 1);
  return scale == 1 || scale == 2;
}

// The type by Qt's account alone. OpenOnEngine corrects it afterwards for dates and amounts, which
// SQLite can report only through the declared type.
TFieldType TypeOf(const QMetaType& t) {
  switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return ftInteger;
    case QMetaType::Double:
    case QMetaType::Float:
      return ftFloat;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
      return ftDateTime;
    case QMetaType::Bool:
      return ftBoolean;
    default:
      return ftString;
  }
}

}  // namespace

// ------------------------------------------------------- value conversions

namespace Db {

QDateTime ToQDateTime(TDateTime d) {
  // The whole part is the day and the size of the fraction is the time, whatever the sign: 1.5 is
  // 31 December 1899 at 12:00, and -1.25 is day -1, 29 December 1899, at 06:00.
  double whole = std::trunc(d);
  double frac = std::fabs(d - whole);
  // Rounded to the nearest millisecond, because a fraction such as 0.1 has no exact double and
  // cutting it off could lose a millisecond on each round trip.
  long long ms = std::llround(frac * 86400000.0);
  long long days = static_cast<long long>(whole);
  if (ms >= 86400000) {
    ms -= 86400000;
    days += d < 0 ? -1 : 1;
  }
  QDate date = QDate(1899, 12, 30).addDays(days);
  // UTC only as a plain wall clock: no zone, so no hour is skipped or doubled.
  return QDateTime(date, QTime(0, 0).addMSecs(static_cast<int>(ms)), Qt::UTC);
}

namespace {
// A day before the epoch counts its time away from zero, as TDateTime does.
TDateTime DayAndTime(const QDate& day, int msecs) {
  const long long days = QDate(1899, 12, 30).daysTo(day);
  const double frac = msecs / 86400000.0;
  return days >= 0 ? days + frac : days - frac;
}
}  // namespace

TDateTime FromQDateTime(const QDateTime& dt) { return DayAndTime(dt.date(), dt.time().msecsSinceStartOfDay()); }

// Fixed width with the largest unit first, so that comparing and sorting these texts in SQLite
// also orders them in time. Stored texts of another shape do not compare evenly with a bound
// parameter.
std::string SqliteDateText(TDateTime d) {
  return ToQDateTime(d).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toStdString();
}

// Chooses the Qt value to bind. A value that is present goes by its own kind; the declared type
// matters only for a null, which has no kind to go by.
QVariant ToEngine(const Variant& v, TFieldType type, TDbDriver d) {
  switch (v.kind()) {
    case Variant::Kind::Null: {
      // A null still carries a type, so that the driver can bind it as the kind of parameter it
      // stands for. Dates follow the same split as real values below: text for SQLite, a date-time
      // for the others.
      QMetaType mt;
      switch (type) {
        case ftInteger: mt = QMetaType(QMetaType::LongLong); break;
        case ftFloat: mt = QMetaType(QMetaType::Double); break;
        case ftBoolean: mt = QMetaType(QMetaType::Bool); break;
        case ftCurrency: mt = QMetaType(QMetaType::QString); break;
        case ftDateTime: mt = d == TDbDriver::SQLite ? QMetaType(QMetaType::QString) : QMetaType(QMetaType::QDateTime); break;
        default: mt = QMetaType(QMetaType::QString); break;
      }
      return QVariant(mt);
    }
    case Variant::Kind::Boolean: return QVariant(v.AsBoolean());
    case Variant::Kind::Integer: return QVariant(static_cast<qlonglong>(v.AsInteger()));
    case Variant::Kind::Float: return QVariant(v.AsFloat());
    case Variant::Kind::String: return QVariant(QStr(v.AsString()));
    // Amounts travel as decimal text made from the cents, so no binary fraction comes between the
    // program and the engine.
    case Variant::Kind::Money: return QVariant(QString::fromStdString(Money::CentsToText(v.Cents())));
    case Variant::Kind::DateTime:
      if (d == TDbDriver::SQLite) return QVariant(QString::fromStdString(SqliteDateText(v.AsDateTime())));
      return QVariant(ToQDateTime(v.AsDateTime()));
  }
  return QVariant();
}

namespace {

// SQLite's date text in the shapes this layer and the usual tools write it:
// "yyyy-MM-dd" or "yyyy-MM-dd[T ]hh:mm[:ss[.f]]" (one to three places),
// with an optional "Z" or "±hh:mm" (up to twelve hours) that is dropped, as
// dates here are wall clocks. QDateTime's parser would give the same but
// looks the local zone up on every value; any other text (even a near miss)
// is left to it, and false is returned.
template <typename Ch>
bool QuickDateText(const Ch* p, size_t n, TDateTime& out) {
  auto digits = [p](size_t i, size_t len) {
    for (size_t k = i; k < i + len; ++k)
      if (p[k] < '0' || p[k] > '9') return false;
    return true;
  };
  auto num = [p](size_t i, size_t len) {
    int v = 0;
    for (size_t k = i; k < i + len; ++k) v = v * 10 + static_cast<int>(p[k] - '0');
    return v;
  };
  // The length test stands first and the others depend on it: nothing beyond the tenth character
  // is read before n is known to reach it.
  if (n < 10 || !digits(0, 4) || p[4] != '-' || !digits(5, 2) || p[7] != '-' || !digits(8, 2)) return false;
  const QDate date(num(0, 4), num(5, 2), num(8, 2));
  if (!date.isValid() || date.year() < 1) return false;
  int ms = 0;
  if (n > 10) {
    constexpr size_t kTime = 11;  // "hh:mm" starts here
    if (p[10] != 'T' && p[10] != ' ') return false;
    // The end of the time proper. A zone suffix is cut by moving e back, so the checks below see
    // the same text with or without one. The offset needs at least 22 characters, as in
    // "2024-03-05 14:30-03:00"; this keeps the hyphens of the date from being taken for its sign.
    size_t e = n;
    if (p[e - 1] == 'Z') {
      --e;
    } else if (e >= kTime + 5 + 6 && (p[e - 6] == '+' || p[e - 6] == '-') && digits(e - 5, 2) && p[e - 3] == ':' &&
               digits(e - 2, 2) && num(e - 5, 2) <= 12 && num(e - 2, 2) <= 59) {
      e -= 6;
    }
    if (e < kTime + 5 || !digits(kTime, 2) || p[kTime + 2] != ':' || !digits(kTime + 3, 2)) return false;
    const int h = num(kTime, 2), mi = num(kTime + 3, 2);
    int sec = 0, frac = 0;
    size_t i = kTime + 5;
    if (i < e) {
      if (e - i < 3 || p[i] != ':' || !digits(i + 1, 2)) return false;
      sec = num(i + 1, 2);
      i += 3;
      if (i < e) {
        const size_t places = e - i - 1;
        if (p[i] != '.' || places < 1 || places > 3 || !digits(i + 1, places)) return false;
        // Scales the digits to milliseconds by their number: ".5" is 500, ".25" is 250 and ".125"
        // is 125.
        frac = num(i + 1, places) * (places == 1 ? 100 : places == 2 ? 10 : 1);
      }
    }
    // Ranges are tested only here, after the shape. A time such as 24:00 is thus left to Qt's
    // parser and not turned into the next day.
    if (h > 23 || mi > 59 || sec > 59) return false;
    ms = ((h * 60 + mi) * 60 + sec) * 1000 + frac;
  }
  out = DayAndTime(date, ms);
  return true;
}

}  // namespace

// A null of any type becomes an empty Variant. The dateLike flag matters only for values that
// arrive as text, and text that no date format accepts is returned unchanged as a string, so odd
// data in a date column can still be seen.
Variant FromEngine(const QVariant& v, bool dateLike) {
  if (v.isNull()) return Variant();
  switch (v.typeId()) {
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return Variant(static_cast<int64_t>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
      return Variant(v.toDouble());
    case QMetaType::QDateTime: return Variant::FromDateTime(FromQDateTime(v.toDateTime()));
    case QMetaType::QDate: return Variant::FromDateTime(FromQDateTime(QDateTime(v.toDate(), QTime(0, 0), Qt::UTC)));
    // A time without a day is just the fraction, so 06:00 becomes 0.25.
    case QMetaType::QTime: return Variant::FromDateTime(v.toTime().msecsSinceStartOfDay() / 86400000.0);
    default: break;
  }
  QString s = v.toString();
  if (dateLike) {
    TDateTime quick;
    if (QuickDateText(s.utf16(), static_cast<size_t>(s.size()), quick)) return Variant::FromDateTime(quick);
    // The slower formats in turn, each tried only when the one before failed, ending with a bare
    // date, which counts as midnight.
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid()) {
      QDate dd = QDate::fromString(s, Qt::ISODate);
      if (dd.isValid()) dt = QDateTime(dd, QTime(0, 0));
    }
    if (dt.isValid()) {
      // Changes the label and not the clock: the date and time that were read stay as they are,
      // and an offset in the text is dropped without shifting the hour.
      dt.setTimeSpec(Qt::UTC);
      return Variant::FromDateTime(FromQDateTime(dt));
    }
  }
  return Variant(s.toStdString());
}

// Brings an amount to whole cents from whatever form the driver used. A null stays empty, what is
// not a number keeps its plain value, and an amount that is too large, or has more digits than the
// driver reads exactly, raises an error naming the column instead of giving a rounded figure.
Variant MoneyFromEngine(const QVariant& v, const std::string& column, int exactDigits) {
  if (v.isNull()) return Variant();
  int64_t cents = 0;
  Money::TParse r;
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: r = Money::CentsOfDouble(v.toDouble(), cents); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: r = Money::ToCents(Variant(static_cast<int64_t>(v.toLongLong())), cents); break;
    default: {
      const std::string s = v.toString().toStdString();
      r = Money::ParseCents(s, cents);
      // Text that is no amount is kept as text, since SQLite lets any column hold any text.
      if (r == Money::TParse::NotANumber) return Variant(s);
    }
  }
  if (r == Money::TParse::NotANumber) return FromEngine(v);
  if (r == Money::TParse::TooLarge)
    throw EDatabaseError("O valor da coluna '" + column + "' excede o maior total exato (18 dígitos): " +
                         v.toString().toStdString());
  // Counts the digits of the cents. With exactDigits at 15, the amount 123456789012345.67 is
  // 12345678901234567 cents, 17 digits, and is refused. Adding one before changing the sign keeps
  // the lowest int64_t from overflowing; zero for exactDigits turns the test off.
  if (exactDigits > 0 && std::to_string(cents < 0 ? -(cents + 1) : cents).size() > static_cast<size_t>(exactDigits))
    throw EDatabaseError("O valor da coluna '" + column + "' tem mais algarismos do que o driver lê exatamente (" +
                         std::to_string(exactDigits) + "); a consulta deve entregá-lo como texto");
  return Variant::FromCents(cents);
}

}  // namespace Db

namespace {
// The values of the placeholders, in the order the text names them, as the
// engine's own bound parameters (never spliced into the text).
void BindParams(QSqlQuery& q, const std::vector<std::string>& names, const TParams& params, TDbDriver drv) {
  for (const auto& n : names) {
    const TParam* par = params.FindParam(n);
    if (!par) throw EDatabaseError("Parâmetro '" + n + "' não encontrado");
    q.addBindValue(Db::ToEngine(par->Value(), par->DataType(), drv));
  }
}
}  // namespace

// ------------------------------------------------------- ParseSQL

Db::TParsedSQL Db::ParseSQL(const std::string& sql) {
  TParsedSQL out;
  out.text.reserve(sql.size());
  auto identStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  auto identChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  size_t n = sql.size();
  for (size_t i = 0; i < n;) {
    char c = sql[i];
    // String literals and quoted identifiers follow the same rule: a doubled quote is part of the
    // content, so 'it''s :x' is one literal. A quote that is not closed runs to the end of the
    // text, and the engine reports it.
    if (c == '\'' || c == '"') {
      size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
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
      // Stops before the newline, which the next turn copies. Losing it would pull the following
      // line of SQL into the comment.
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
      // PostgreSQL's cast is taken as a pair. One colon at a time, the second one in "x::date"
      // would start a parameter named date.
      out.text += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && identStart(sql[i + 1])) {
      size_t j = i + 1;
      while (j < n && identChar(sql[j])) ++j;
      out.names.push_back(sql.substr(i + 1, j - i - 1));
      out.text += '?';
      i = j;
    } else {
      out.text += c;
      ++i;
    }
  }
  return out;
}

// ------------------------------------------------------- TCustomConnection

const TClassInfo& TCustomConnection::StaticClassInfo() {
  // Built once, on the first call, by a function-local static, so the parent's description it
  // points to exists before it. No creator function is given here, unlike in the derived classes.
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
  impl_->name = QStringLiteral("faturamento-%1").arg(++g_connSeq);
}

// Closes while the datasets are still attached, then makes each forget this connection, since a
// dataset that outlives it would otherwise call Unregister on a dead object. Both loops over the
// datasets walk a copy, so a change to the list meanwhile does not disturb them.
TCustomConnection::~TCustomConnection() {
  Close();
  for (TSQLDataSet* d : std::vector<TSQLDataSet*>(datasets_)) d->ConnectionGone();
}

// An open entry is bound to the old driver, so a change closes it, along with its datasets, and
// the next use opens with the new one. Setting the same driver again leaves an open connection
// alone.
void TCustomConnection::SetDriver(TDbDriver d) {
  if (d == driver_) return;
  Close();
  driver_ = d;
}

void TCustomConnection::SetDatabaseName(const std::string& s) {
  if (s == databaseName_) return;
  Close();
  databaseName_ = s;
}

bool TCustomConnection::Connected() const {
  // Passing false keeps Qt from opening the connection just because somebody asked about it.
  return impl_->open && QSqlDatabase::database(impl_->name, false).isOpen();
}

// Does nothing on a live connection, so callers may ask for it before each use. On failure it
// throws with the entry removed and the open flag still false, and a later call starts from the
// beginning.
void TCustomConnection::Open() {
  if (impl_->open) {
    if (QSqlDatabase::database(impl_->name, false).isOpen()) return;
    Close();  // dropped: start afresh
  }
  const std::string& path = databaseName_;
  bool local = IsLocalFile(driver_, path);
  if (local) CheckDatabaseFile(path);
  if (driver_ == TDbDriver::Firebird) Db::PrepareFirebird();
  // Kept in the state and not in a local, since both the connect options and the wording of an
  // error need the same target.
  if (driver_ == TDbDriver::PostgreSQL) impl_->pg = Db::PgTarget(path, hostName_, port_, userName_);

  // Lives outside the block that follows, so that the error outlasts the Qt handles. Those must be
  // destroyed before removeDatabase is called, or Qt warns that the connection is still in use;
  // throwing inside the block would skip the removal.
  std::string fail;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(DriverName(driver_)), impl_->name);
    if (!db.isValid()) {
      fail = std::string("O driver ") + DriverName(driver_) + " não está disponível";
    } else {
      switch (driver_) {
        case TDbDriver::SQLite: {
          // The name is passed as a URI, so characters with a meaning there are encoded: a file
          // a?b.db becomes a%3Fb.db, where a bare "?" would end the path and start the options.
          // Slashes are left alone. The open option makes SQLite read the name as a URI at all,
          // and the timeout lets a statement wait up to five seconds for a lock.
          QString abs = QFileInfo(Db::QStr(path)).absoluteFilePath();
          // mode=rw: open read-write but never create a file that is missing.
          db.setDatabaseName(QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(abs, "/")) +
                             QStringLiteral("?mode=rw"));
          db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
          break;
        }
        case TDbDriver::Firebird: {
          // A name with a server in it is passed on untouched, since its path belongs to the other
          // machine and this one's working directory means nothing there.
          db.setDatabaseName(local ? QFileInfo(Db::QStr(path)).absoluteFilePath() : Db::QStr(path));
          std::string user = userName_;
          // The settings' user goes first, then ISC_USER if it is set and not empty, then
          // Firebird's usual SYSDBA.
          if (user.empty()) {
            const char* u = std::getenv("ISC_USER");
            user = u && *u ? u : "SYSDBA";
          }
          db.setUserName(Db::QStr(user));
          if (const char* p = std::getenv("ISC_PASSWORD")) db.setPassword(QString::fromUtf8(p));
          db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
          break;
        }
        case TDbDriver::PostgreSQL:
          // The whole connection string goes to libpq as the driver's
          // options, so every keyword libpq knows works.
          db.setConnectOptions(Db::QStr(impl_->pg.conninfo));
          break;
      }
      if (!db.open()) {
        fail = ErrorText(db.lastError());
        if (driver_ == TDbDriver::PostgreSQL) fail = Db::PgOpenError(impl_->pg, fail);
      } else if (driver_ == TDbDriver::PostgreSQL) {
        fail = PgSessionSetup(db);
        if (!fail.empty()) fail = Db::PgOpenError(impl_->pg, fail);
      } else if (driver_ == TDbDriver::SQLite) {
        // SQLite reads the file lazily: make it show now whether it is a database.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
          fail = ErrorText(q.lastError());
        } else {
          // The driver gives its handle inside a QVariant, and the type name is compared before
          // the cast because a wrong guess would read a foreign pointer. SQLite keeps added
          // functions per connection, so they are registered again on each open.
          QVariant h = db.driver()->handle();
          if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            Db::RegisterSqliteFunctions(*static_cast<sqlite3* const*>(h.data()));
        }
      }
      // Covers the failures after a successful open, such as a refused session setup, where the
      // link is up and has to be taken down.
      if (!fail.empty()) db.close();
    }
  }
  if (!fail.empty()) {
    QSqlDatabase::removeDatabase(impl_->name);
    if (driver_ == TDbDriver::PostgreSQL) throw EDatabaseError(fail);
    if (driver_ == TDbDriver::Firebird && !local) {
      const std::string server = Db::FirebirdServerOf(path);
      // Drops the server and the separator after it, so "host/port:path" is reported as the path
      // on one side and "host/port" on the other.
      throw EDatabaseError("Não foi possível abrir o banco de dados '" + path.substr(server.size() + 1) +
                           "' no servidor Firebird " + server + ": " + FirebirdServerHint(fail) + fail);
    }
    throw EDatabaseError("Não foi possível abrir o banco de dados '" + path + "': " + fail);
  }
  // Set only once nothing more can fail, so the flag never stands for an entry that was removed
  // above.
  impl_->open = true;
  impl_->inTransaction = false;
}

// The order matters: datasets give up their queries, an unfinished transaction is rolled back, the
// entry is closed, and only after the block has released the handle is it removed from Qt's table.
// A second call finds the flag down and returns.
void TCustomConnection::Close() {
  if (!impl_->open) return;
  for (TSQLDataSet* d : std::vector<TSQLDataSet*>(datasets_)) d->Close();
  {
    QSqlDatabase db = QSqlDatabase::database(impl_->name, false);
    if (impl_->inTransaction && db.isOpen()) db.rollback();
    db.close();
  }
  QSqlDatabase::removeDatabase(impl_->name);
  impl_->open = false;
  impl_->inTransaction = false;
}

// Opens the connection when needed, so code that gets at the engine through Db::Database does not
// have to call Open() first.
std::string TCustomConnection::EngineConnectionName() {
  Open();
  return impl_->name.toStdString();
}

void TCustomConnection::ExecSQL(const std::string& sql, const TParams* params) {
  // The handle is looked up inside the work and not before it, because a second run after a lost
  // link needs the new entry.
  Reopening([&] {
    QSqlDatabase db = Db::Database(*this);
    QSqlQuery q(db);
    bool ok;
    if (params) {
      Db::TParsedSQL p = Db::ParseSQL(sql);
      if (!q.prepare(QString::fromStdString(p.text)))
        throw EDatabaseError("Erro no comando SQL: " + ErrorText(q.lastError()));
      BindParams(q, p.names, *params, driver_);
      ok = q.exec();
    } else {
      // Without parameters the text goes to the engine unparsed, colons included.
      ok = q.exec(QString::fromStdString(sql));
    }
    if (!ok) throw EDatabaseError("Erro ao executar o comando SQL: " + ErrorText(q.lastError()));
  });
}

// Runs the work, and once more on a new connection if the first failure came from a lost link. It
// must therefore bear being run twice and fetch its own handle each time. Closing for the second
// run also closes the other datasets on this connection.
void TCustomConnection::Reopening(const std::function<void()>& work) {
  const bool wasOpen = impl_->open;
  try {
    work();
  } catch (const EDatabaseError&) {
    // Each test rules out a repeat. A connection that was closed has just been tried afresh; a
    // transaction's earlier statements went with the link, and repeating only the last would apply
    // half of it; a local file has no link to lose. LinkLost() stands last because it may ask the
    // server.
    if (!wasOpen || impl_->inTransaction || IsLocalFile(driver_, databaseName_) || !LinkLost()) throw;
    Close();
    work();  // opens afresh; a server still away fails it with its own message
  }
}

bool TCustomConnection::LinkLost() {
  if (!impl_->open) return false;
  QSqlDatabase db = QSqlDatabase::database(impl_->name, false);
  if (!db.isOpen()) return true;
  // libpq marks the connection bad once a statement found it gone.
  if (driver_ == TDbDriver::PostgreSQL) return Db::PgConnectionLost(db);
  if (driver_ != TDbDriver::Firebird) return false;
  // The cheapest round trip there is: the server answers it unless the
  // connection is gone.
  QVariant h = db.driver()->handle();
  // The handle type is checked by size, and a mismatch counts as not lost, so the first error is
  // passed on instead of a retry on a guess.
  if (!h.isValid() || h.metaType().sizeOf() != sizeof(isc_db_handle)) return false;
  // A copy, because the call takes the address of a handle and the driver's own should stay out of
  // its reach.
  isc_db_handle handle = *static_cast<const isc_db_handle*>(h.constData());
  ISC_STATUS_ARRAY status{};
  const char items[] = {isc_info_ods_version, isc_info_end};
  char answer[32];
  // Any nonzero status counts as lost. The answer itself is not read; what matters is that the
  // server replied.
  return Db::isc_database_info(status, &handle, sizeof items, items, sizeof answer, answer) != 0;
}

void TCustomConnection::StartTransaction() {
  if (impl_->inTransaction) throw EDatabaseError("Já existe uma transação ativa");
  Reopening([&] {
    QSqlDatabase db = Db::Database(*this);
    if (!db.transaction()) throw EDatabaseError("Não foi possível iniciar a transação: " + ErrorText(db.lastError()));
  });
  // Set after Reopening returns, since that refuses a second try while the flag is up. A server
  // that dropped an idle link can thus still be reached again when a transaction begins.
  impl_->inTransaction = true;
}

void TCustomConnection::Commit() {
  if (!impl_->inTransaction) throw EDatabaseError("Não há transação ativa");
  QSqlDatabase db = QSqlDatabase::database(impl_->name, false);
  impl_->inTransaction = false;
  if (!db.commit()) throw EDatabaseError("Não foi possível confirmar a transação: " + ErrorText(db.lastError()));
}

// Returns quietly with no transaction active, where Commit() raises, so cleanup code can call it
// without asking first.
void TCustomConnection::Rollback() {
  if (!impl_->inTransaction) return;
  QSqlDatabase db = QSqlDatabase::database(impl_->name, false);
  impl_->inTransaction = false;
  if (!db.rollback()) throw EDatabaseError("Não foi possível desfazer a transação: " + ErrorText(db.lastError()));
}

bool TCustomConnection::InTransaction() const { return impl_->inTransaction; }

// The list holds plain pointers and owns no dataset. Each dataset adds itself in SetConnection and
// takes itself off before it is destroyed.
void TCustomConnection::Register(TSQLDataSet* d) { datasets_.push_back(d); }
void TCustomConnection::Unregister(TSQLDataSet* d) {
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), d), datasets_.end());
}

// The name lookup opens the connection, hence the false for Qt's own opening. Callers should keep
// the handle within a short scope, as one still held makes Qt complain when Close() removes the
// entry.
QSqlDatabase Db::Database(TCustomConnection& c) {
  return QSqlDatabase::database(QString::fromStdString(c.EngineConnectionName()), false);
}

// ------------------------------------------------------- ADO / IB

const TClassInfo& TADOConnection::StaticClassInfo() {
  static const TClassInfo info("TADOConnection", &TCustomConnection::StaticClassInfo(),
                               [](TComponent* o) { return new TADOConnection(o); });
  return info;
}
// SQLite is only the starting driver; SetDriver can change it afterwards.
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
// Holds no transaction of its own. The state lives in the database object, so two of these on one
// database see and end the same transaction.
TIBTransaction::TIBTransaction(TComponent* AOwner) : TComponent(AOwner) {}
TIBTransaction::~TIBTransaction() = default;

namespace {
TIBDatabase& NeedDb(TIBDatabase* db) {
  if (!db) throw EDatabaseError("Transação sem banco de dados");
  return *db;
}
}  // namespace
void TIBTransaction::StartTransaction() { NeedDb(db_).StartTransaction(); }
void TIBTransaction::Commit() { NeedDb(db_).Commit(); }
void TIBTransaction::Rollback() { NeedDb(db_).Rollback(); }
// Answers false without a database, where the three actions above raise an error.
bool TIBTransaction::Active() const { return db_ && db_->InTransaction(); }

// ------------------------------------------------------- TSQLDataSet

struct TSQLResult {
  // Owns the engine's statement. The stmt pointer below belongs to this query and is valid only as
  // long as it lives, so it is not finalized separately.
  QSqlQuery query;
  // This and the lists after it run in parallel, one entry per column in the order of the select,
  // filled together by OpenOnEngine.
  std::vector<bool> dateLike;
  std::vector<bool> money;
  std::vector<TFieldType> types;
  std::vector<std::string> names;
  // Columns whose well-formed text is kept as it is: no amount, date or number.
  std::vector<unsigned char> plainText;
  int exactDigits = 0;  // of the driver's decimals; 0: all
  int columns = 0;
  // SQLite: Qt's driver has stepped the statement once when it ran it and
  // hands that row over first; the rows after it are stepped here, on the
  // driver's own statement, without its UTF-16 copies and variants.
  sqlite3_stmt* stmt = nullptr;
  bool stepping = false;  // the driver's first row has been taken
  bool finished = false;  // stepped to the end (or an error) here
};

const TClassInfo& TSQLDataSet::StaticClassInfo() {
  static const TClassInfo info("TSQLDataSet", &TDataSet::StaticClassInfo(),
                               [](TComponent* o) { return new TSQLDataSet(o); });
  return info;
}

TSQLDataSet::TSQLDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

// Lets go of the result while the connection is still attached, then leaves its list, which would
// otherwise keep a pointer to a destroyed dataset.
TSQLDataSet::~TSQLDataSet() {
  CloseQuietly();
  if (conn_) conn_->Unregister(this);
}

// Closes first, as an open result belongs to the old connection. Null is accepted and detaches the
// dataset; opening it then raises an error.
void TSQLDataSet::SetConnection(TCustomConnection* c) {
  if (c == conn_) return;
  Close();
  if (conn_) conn_->Unregister(this);
  conn_ = c;
  if (conn_) conn_->Register(this);
}

// Called from the connection's destructor, so it clears the pointer without calling Unregister on
// an object that is going away.
void TSQLDataSet::ConnectionGone() {
  CloseQuietly();
  conn_ = nullptr;
}

// Replaces the text and rebuilds the parameters from it, keeping the type, direction and value of
// those whose name is still used. Going from ":id, :nome" to ":id, :data", id keeps its value,
// nome disappears and data starts out unset. With parameter checking off, the list stays as it
// was.
void TSQLDataSet::SetSQL(const TStringList& sql) {
  Close();
  sql_ = sql;
  if (!paramCheck_) return;
  Db::TParsedSQL p = Db::ParseSQL(sql_.Text());
  // Built to one side because the old values are still read from params_ during the loop. A name
  // that occurs several times gets one parameter, though BindParams later binds it at each place.
  TParams next;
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
  // Frees the previous statement before a new one is prepared. The new result stays in a local
  // until the very end, so an error on the way leaves the dataset with no result and not with half
  // of one.
  result_.reset();
  QSqlDatabase db = Db::Database(*conn_);
  TDbDriver drv = conn_->Driver();
  auto res = std::make_unique<TSQLResult>();
  res->query = QSqlQuery(db);
  QSqlQuery& q = res->query;
  // Tells the driver not to keep rows for going back, and has to be set before the query runs.
  // Rows can then be read only once, in order, as FetchRows does.
  q.setForwardOnly(true);
  // Exact decimals as the engine's text, never through double (SQLite has
  // none: its NUMERIC columns hold REAL, read through their 15 digits).
  if (drv != TDbDriver::SQLite) q.setNumericalPrecisionPolicy(QSql::HighPrecision);
  std::string text = sql_.Text();
  std::vector<std::string> names;
  if (paramCheck_) {
    Db::TParsedSQL p = Db::ParseSQL(text);
    text = std::move(p.text);
    names = std::move(p.names);
  }
  if (!q.prepare(QString::fromStdString(text)))
    throw EDatabaseError("Erro no comando SQL de " + Subject(Name(), *conn_) + ": " + ErrorText(q.lastError()));
  BindParams(q, names, params_, drv);
  if (!q.exec()) throw EDatabaseError("Erro ao abrir " + Subject(Name(), *conn_) + ": " + ErrorText(q.lastError()));
  QSqlRecord rec = q.record();
  std::vector<ColumnInfo> cols;
  res->columns = rec.count();
  sqlite3_stmt* stmt = nullptr;
  if (drv == TDbDriver::SQLite) {
    // The bare statement is used only when the handle's type name confirms it. Otherwise stmt
    // stays null, and all rows come through Qt's driver.
    QVariant h = q.driver() ? q.result()->handle() : QVariant();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0) stmt = *static_cast<sqlite3_stmt* const*>(h.data());
  }
  for (int c = 0; c < rec.count(); ++c) {
    QSqlField f = rec.field(c);
    ColumnInfo ci;
    ci.name = f.name().toStdString();
    ci.type = TypeOf(f.metaType());
    ci.size = f.length() > 0 ? f.length() : 0;
    bool dl = stmt && DateLikeDeclType(sqlite3_column_decltype(stmt, c));
    if (dl) ci.type = ftDateTime;
    // SQLite goes by the declared type; the other engines by a decimal column with one or two
    // places, so a column with four places remains a float. This is settled before the types are
    // stored, because CellOf and SqliteCell both branch on the result.
    bool money = stmt ? MoneyDeclType(sqlite3_column_decltype(stmt, c))
                      : drv != TDbDriver::SQLite && ci.type == ftFloat && (f.precision() == 1 || f.precision() == 2);
    if (money) ci.type = ftCurrency;
    res->dateLike.push_back(dl);
    res->money.push_back(money);
    res->types.push_back(ci.type);
    res->names.push_back(ci.name);
    // Lets SqliteCell hand text over without conversion. Number columns are left out because text
    // found there, such as "12", is still to be turned into a number.
    res->plainText.push_back(!money && !dl && ci.type != ftInteger && ci.type != ftFloat);
    cols.push_back(ci);
  }
  if (drv == TDbDriver::Firebird) res->exactDigits = 15;
  res->stmt = stmt;
  result_ = std::move(res);
  return cols;
}

namespace {

// One value as the dataset keeps it, from what the driver gives.
Variant CellOf(QVariant v, const TSQLResult& res, size_t k) {
  // Comes before the conversions below, so that an amount given as text is read as decimal text
  // and does not pass through a double.
  if (res.money[k]) return Db::MoneyFromEngine(v, res.names[k], res.exactDigits);
  // Under QSql::HighPrecision some drivers give every number as text.
  if (v.typeId() == QMetaType::QString && !v.isNull()) {
    bool ok = false;
    // Text becomes a number only if all of it reads as one: "12" in an integer column gives 12,
    // while "12a" fails and stays a string.
    if (res.types[k] == ftInteger) {
      qlonglong i = v.toString().toLongLong(&ok);
      if (ok) v = QVariant(i);
    } else if (res.types[k] == ftFloat) {
      double d = v.toString().toDouble(&ok);
      if (ok) v = QVariant(d);
    }
  }
  return Db::FromEngine(v, res.dateLike[k]);
}

// Well-formed UTF-8 without NUL: the text comes back byte for byte from a
// round trip through UTF-16, as the driver's values make it.
bool PlainUtf8(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time, none of them NUL.
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    for (uint64_t w; n - i >= 8; i += 8) {
      // memcpy because p + i need not be aligned for eight bytes. In the test, w itself shows
      // bytes of 0x80 and above in their top bit, and (w - kOnes) & ~w does so for zero: 0x00 -
      // 0x01 is 0xFF and keeps its top bit, while 0x41 gives 0x40 and does not.
      std::memcpy(&w, p + i, 8);
      if (((w | ((w - kOnes) & ~w)) & kHigh) != 0) break;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c >= 0x01 && c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t cp, min;
    // The lead byte tells the length and the smallest code point allowed for it. C3 A9 gives (3 <<
    // 6) | 0x29 = 0xE9, which is at least 0x80 and so accepted.
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
    else return false;  // NUL, a continuation byte or no lead byte at all
    if (n - i < len) return false;
    for (size_t j = 1; j < len; ++j) {
      if ((p[i + j] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + j] & 0x3F);
    }
    // Refuses code points written longer than needed, such as C0 80 for zero, those beyond
    // Unicode's end, and the surrogates, which stand for no character on their own in UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// The value the driver would have made of column c of the current row.
QVariant DriverValue(sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_BLOB: {
      const void* b = sqlite3_column_blob(st, c);
      return QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(st, c));
    }
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, c));
    case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
    default: {
      const void* t = sqlite3_column_text16(st, c);
      // The text is fetched before its length, as that call makes the UTF-16 form whose bytes are
      // then counted. The length is in bytes, hence the division by the size of a QChar.
      return QString(static_cast<const QChar*>(t), sqlite3_column_bytes16(st, c) / static_cast<int>(sizeof(QChar)));
    }
  }
}

// The plain kinds straight from the statement; anything else (amounts,
// dates, numbers as text, blobs, odd bytes) as the driver's value would be.
Variant SqliteCell(sqlite3_stmt* st, const TSQLResult& res, int c) {
  const size_t k = static_cast<size_t>(c);
  const int type = sqlite3_column_type(st, c);
  if (type == SQLITE_NULL) return Variant();
  if (type == SQLITE_TEXT && res.plainText[k]) {
    const unsigned char* t = sqlite3_column_text(st, c);
    const size_t n = static_cast<size_t>(sqlite3_column_bytes(st, c));
    // A null pointer here means that SQLite could not supply the text. The bytes are copied or
    // used before the statement is touched again, as SQLite may free them at the next step or
    // conversion.
    if (t && PlainUtf8(t, n)) return Variant::FromText(std::string_view(reinterpret_cast<const char*>(t), n));
  } else if (res.money[k]) {
    // Only a clean amount here: the driver's value words any refusal.
    int64_t cents = 0;
    // The starting value sends blobs and malformed text to the fallback without a branch of their
    // own.
    Money::TParse r = Money::TParse::NotANumber;
    if (type == SQLITE_FLOAT) {
      r = Money::CentsOfDouble(sqlite3_column_double(st, c), cents);
    } else if (type == SQLITE_INTEGER) {
      r = Money::ToCents(Variant(static_cast<int64_t>(sqlite3_column_int64(st, c))), cents);
    } else if (type == SQLITE_TEXT) {
      const unsigned char* t = sqlite3_column_text(st, c);
      const size_t n = static_cast<size_t>(sqlite3_column_bytes(st, c));
      if (t && PlainUtf8(t, n)) r = Money::ParseCents(std::string_view(reinterpret_cast<const char*>(t), n), cents);
    }
    if (r == Money::TParse::Ok && res.exactDigits == 0) return Variant::FromCents(cents);
  } else {
    if (type == SQLITE_INTEGER) return Variant(static_cast<int64_t>(sqlite3_column_int64(st, c)));
    if (type == SQLITE_FLOAT) return Variant(sqlite3_column_double(st, c));
    if (type == SQLITE_TEXT && res.dateLike[k]) {
      TDateTime d;
      const unsigned char* t = sqlite3_column_text(st, c);
      if (t && Db::QuickDateText(t, static_cast<size_t>(sqlite3_column_bytes(st, c)), d))
        return Variant::FromDateTime(d);
    }
  }
  return CellOf(DriverValue(st, c), res, k);
}

}  // namespace

// Appends up to max rows, or all that remain when max is negative. True means that the batch was
// filled and more may follow; false means the end was reached, and rows appended in the same call
// still count. An error in reading is thrown.
bool TSQLDataSet::FetchRows(TRowBuffer& rows, int max) {
  if (!result_ || result_->finished) return false;
  TSQLResult& res = *result_;
  QSqlQuery& q = res.query;
  int got = 0;
  while (max < 0 || got < max) {
    if (res.stepping) {
      const int rc = sqlite3_step(res.stmt);
      if (rc != SQLITE_ROW) {
        res.stepping = false;
        // Set before anything can be thrown, and needed after a normal end too: stepping a
        // statement that has been reset would run it again from its first row.
        res.finished = true;
        if (rc == SQLITE_DONE) {
          sqlite3_reset(res.stmt);
          return false;
        }
        // Worded as the driver words a failed step.
        const int code = rc == SQLITE_ERROR ? sqlite3_reset(res.stmt) : rc;
        QSqlError e(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                    QString(static_cast<const QChar*>(sqlite3_errmsg16(sqlite3_db_handle(res.stmt)))),
                    QSqlError::ConnectionError, QString::number(code));
        if (rc != SQLITE_ERROR) sqlite3_reset(res.stmt);
        throw EDatabaseError("Erro ao ler " + Subject(Name(), *conn_) + ": " + ErrorText(e));
      }
      rows.Append([&](size_t c) { return SqliteCell(res.stmt, res, static_cast<int>(c)); });
    } else {
      if (!q.next()) {
        if (q.lastError().isValid() && q.lastError().type() != QSqlError::NoError)
          throw EDatabaseError("Erro ao ler " + Subject(Name(), *conn_) + ": " + ErrorText(q.lastError()));
        return false;
      }
      rows.Append([&](size_t c) { return CellOf(q.value(static_cast<int>(c)), res, c); });
      // From the second row on the statement is stepped directly. Calling q.next() after that
      // would step it as well and lose a row. Without a SQLite statement each row keeps coming
      // through Qt.
      res.stepping = res.stmt != nullptr;
    }
    ++got;
  }
  return true;
}

// Destroys the query and with it the statement that SqliteCell reads, so no cell may be fetched
// after this.
void TSQLDataSet::InternalClose() { result_.reset(); }

// For statements that return no rows: the text goes through the connection and an open result of
// this dataset is left alone. With parameter checking off no parameters are passed, so colons in
// the text reach the engine untouched.
void TSQLDataSet::ExecSQL() {
  if (!conn_) throw EDatabaseError("O conjunto de dados '" + Name() + "' não tem conexão");
  conn_->ExecSQL(sql_.Text(), paramCheck_ ? &params_ : nullptr);
}

namespace {
// Objects at namespace scope are built as the program starts. Calling StaticClassInfo() here
// creates the description at that moment, so it does not depend on the order in which other files
// are initialised.
const Classes::ClassRegistration regAdo(&TADOConnection::StaticClassInfo());
const Classes::ClassRegistration regIb(&TIBDatabase::StaticClassInfo());
const Classes::ClassRegistration regIbt(&TIBTransaction::StaticClassInfo());
}  // namespace
