#pragma once
// The Qt side of the database layer, for host code only (never the screens):
// the engine connection behind a TCustomConnection and value conversions.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <string>

#include "Connection.h"

namespace Db {

// The open engine connection (opens it first).
QSqlDatabase Database(TCustomConnection& c);

inline QString QStr(const std::string& s) {
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  // An empty string must stay a value: the engines take a null QString for NULL.
  if (q.isNull()) q = QString(QLatin1String(""));
  return q;
}

// A value as bound to the engine. Null keeps the parameter's type; dates go
// to SQLite as the text "yyyy-MM-dd hh:mm:ss.zzz" (SQLite's own format, which
// sorts as the dates do) and to the other engines as a date-time.
QVariant ToEngine(const Variant& v, TFieldType type, TDbDriver d);
// A value read from the engine; dateLike turns SQLite's date text into a date.
Variant FromEngine(const QVariant& v, bool dateLike = false);
// An amount of an exact decimal column: the engine's decimal text (the
// queries ask for QSql::HighPrecision), an integer, or SQLite's REAL.
// Text that is no number stays a string; more than 18 digits raise, and so
// do more than exactDigits (when not 0): a driver that reads its decimals
// through double (QIBASE) keeps 15 digits only, and a figure it rounded is
// refused rather than printed.
Variant MoneyFromEngine(const QVariant& v, const std::string& column, int exactDigits = 0);

QDateTime ToQDateTime(TDateTime d);
TDateTime FromQDateTime(const QDateTime& dt);
// "yyyy-MM-dd hh:mm:ss.zzz"
std::string SqliteDateText(TDateTime d);

// NVL, NVLSTR, PARAM(x) and KEYLIST(list) on a SQLite handle (sqlite3*).
void RegisterSqliteFunctions(void* sqliteHandle);

}  // namespace Db
