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

QDateTime ToQDateTime(TDateTime d);
TDateTime FromQDateTime(const QDateTime& dt);
// "yyyy-MM-dd hh:mm:ss.zzz"
std::string SqliteDateText(TDateTime d);

// NVL, NVLSTR, PARAM(x) and KEYLIST(list) on a SQLite handle (sqlite3*).
void RegisterSqliteFunctions(void* sqliteHandle);

}  // namespace Db
