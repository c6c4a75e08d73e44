#pragma once
// One table of column types read the same on every engine: each integer
// width at its ends, exact amounts at the ends of NUMERIC(15,2) and
// NUMERIC(18,2), a sum at the int64 edge, the calendar's first and last
// instants, NULL of each type, four-byte UTF-8 and the empty string apart
// from NULL. Values go in as bound parameters (the dates as literals, for
// their sub-millisecond digits) and come back through the data layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Connection.h"
#include "Sysutils.h"

namespace TypeTable {

struct TColumnCase {
  const char* name;
  const char* decl[3];  // SQLite, Firebird, PostgreSQL
  TFieldType type;
};

inline const std::vector<TColumnCase>& Columns() {
  static const std::vector<TColumnCase> c = {
      {"I16", {"SMALLINT", "SMALLINT", "SMALLINT"}, ftInteger},
      {"I32", {"INTEGER", "INTEGER", "INTEGER"}, ftInteger},
      {"I64", {"BIGINT", "BIGINT", "BIGINT"}, ftInteger},
      {"M15", {"NUMERIC(15,2)", "NUMERIC(15,2)", "NUMERIC(15,2)"}, ftCurrency},
      {"M18", {"NUMERIC(18,2)", "NUMERIC(18,2)", "NUMERIC(18,2)"}, ftCurrency},
      {"DT", {"TIMESTAMP", "TIMESTAMP", "TIMESTAMP"}, ftDateTime},
      {"TX", {"VARCHAR(20)", "VARCHAR(20)", "VARCHAR(20)"}, ftString},
  };
  return c;
}

inline int Index(TDbDriver d) { return d == TDbDriver::SQLite ? 0 : d == TDbDriver::Firebird ? 1 : 2; }

inline Variant Cents(int64_t c) { return Variant::FromCents(c); }
inline Variant Int(int64_t i) { return Variant(i); }

// The rows: a value per column (bound) and, for DT, the literal and what
// it reads as.
struct TRowCase {
  Variant i16, i32, i64, m15, m18;
  const char* dt;  // SQL literal text of the date, or null for NULL
  Variant dtWant;
  Variant tx;
};

// SQLite keeps NUMERIC as REAL, exact to 15 digits: its NUMERIC(18,2) ends
// are those of 15 digits.
inline std::vector<TRowCase> Rows(TDbDriver d) {
  const int64_t m18 = d == TDbDriver::SQLite ? 999999999999999 : 999999999999999999;
  const TDateTime first = Sysutils::EncodeDate(1, 1, 1);
  // 23:59:59.9999 reads to the millisecond, rounded: the next midnight.
  const TDateTime last = Sysutils::EncodeDate(9999, 12, 31) + 1;
  return {
      {Int(32767), Int(2147483647), Int(INT64_MAX), Cents(999999999999999), Cents(m18),
       "0001-01-01 00:00:00", Variant::FromDateTime(first), Variant("😀 ação ü €")},
      {Int(-32768), Int(-2147483647 - 1), Int(INT64_MIN), Cents(-999999999999999), Cents(-m18),
       "9999-12-31 23:59:59.9999", Variant::FromDateTime(last), Variant("")},
      {Variant(), Variant(), Variant(), Variant(), Variant(), nullptr, Variant(), Variant()},
  };
}

inline std::string DateLiteral(TDbDriver d, const char* text) {
  if (!text) return "NULL";
  return d == TDbDriver::SQLite ? std::string("'") + text + "'" : std::string("TIMESTAMP '") + text + "'";
}

// Makes table TIPOS on c, fills it and checks every cell and column type.
inline void Check(TCustomConnection& c) {
  const TDbDriver d = c.Driver();
  std::string create = "CREATE TABLE TIPOS (NR INTEGER NOT NULL";
  for (const TColumnCase& k : Columns()) create += std::string(", ") + k.name + " " + k.decl[Index(d)];
  c.ExecSQL(create + ")");
  const std::vector<TRowCase> rows = Rows(d);
  for (size_t r = 0; r < rows.size(); ++r) {
    const TRowCase& w = rows[r];
    TParams p;
    p.Add("NR", ftInteger).SetAsInteger(static_cast<int64_t>(r));
    const TFieldType types[] = {ftInteger, ftInteger, ftInteger, ftCurrency, ftCurrency, ftString};
    const Variant* values[] = {&w.i16, &w.i32, &w.i64, &w.m15, &w.m18, &w.tx};
    const char* names[] = {"I16", "I32", "I64", "M15", "M18", "TX"};
    for (size_t i = 0; i < 6; ++i) p.Add(names[i], types[i]).SetAsVariant(*values[i]);
    c.ExecSQL("INSERT INTO TIPOS (NR, I16, I32, I64, M15, M18, DT, TX) VALUES (:NR, :I16, :I32, :I64, :M15, :M18, " +
                  DateLiteral(d, w.dt) + ", :TX)",
              &p);
  }
  TSQLDataSet q(nullptr);
  q.SetConnection(&c);
  q.SetSQL(TStringList{"SELECT I16, I32, I64, M15, M18, DT, TX FROM TIPOS ORDER BY NR"});
  q.Open();
  for (size_t i = 0; i < Columns().size(); ++i)
    EXPECT_EQ(q.Field(static_cast<int>(i))->DataType(), Columns()[i].type) << Columns()[i].name;
  ASSERT_EQ(q.RowCount(), static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    const TRowCase& w = rows[r];
    const Variant want[] = {w.i16, w.i32, w.i64, w.m15, w.m18, w.dtWant, w.tx};
    for (size_t i = 0; i < 7; ++i) {
      const Variant got = q.Cell(static_cast<int>(r), static_cast<int>(i));
      EXPECT_EQ(got, want[i]) << "row " << r << " " << Columns()[i].name << ": " << got.AsString();
      EXPECT_EQ(got.kind(), want[i].kind()) << "row " << r << " " << Columns()[i].name;
    }
  }
  q.Close();
  // A sum to the last cent the host holds, each way: 9 × 9.999.999.999.999.999,99
  // + 2.233.720.368.547.758,16 = 92.233.720.368.547.758,07 (on SQLite, of
  // two amounts of 15 digits or fewer).
  const std::vector<int64_t> parts =
      d == TDbDriver::SQLite ? std::vector<int64_t>{9223372000000000000, 36854775807}
                             : std::vector<int64_t>{999999999999999999, 999999999999999999, 999999999999999999,
                                                    999999999999999999, 999999999999999999, 999999999999999999,
                                                    999999999999999999, 999999999999999999, 999999999999999999,
                                                    223372036854775816};
  for (int sign : {1, -1}) {
    c.ExecSQL("DELETE FROM TIPOS");
    for (size_t k = 0; k < parts.size(); ++k) {
      TParams p;
      p.Add("NR", ftInteger).SetAsInteger(static_cast<int64_t>(k));
      p.Add("M18", ftCurrency).SetAsVariant(Cents(sign * parts[k]));
      c.ExecSQL("INSERT INTO TIPOS (NR, M18) VALUES (:NR, :M18)", &p);
    }
    q.SetSQL(TStringList{d == TDbDriver::SQLite ? "SELECT SUM_CENTS(M18) AS S FROM TIPOS"
                                                : "SELECT SUM(M18) AS S FROM TIPOS"});
    q.Open();
    // SQLite's SUM_CENTS gives its total as decimal text: the same cents.
    EXPECT_EQ(q.Field(0)->AsCents(), sign * INT64_MAX) << q.Cell(0, 0).AsString();
    if (d != TDbDriver::SQLite) {
      EXPECT_EQ(q.Cell(0, 0), Cents(sign * INT64_MAX)) << q.Cell(0, 0).AsString();
    }
    q.Close();
  }
  c.ExecSQL("DROP TABLE TIPOS");
}

}  // namespace TypeTable
