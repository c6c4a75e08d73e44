// The data layer on real engines: SQLite files and Firebird 3 embedded files,
// each in a temporary directory (Firebird's configuration and lock files too).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <firebird/Interface.h>

#include "Adoibquery.h"
#include "Commands.h"
#include "Connection.h"
#include "DataModule.h"
#include "DemoDb.h"
#include "Listas.h"
#include "Reader.h"
#include "Schema.h"
#include "TypeTable.h"

namespace {

// The folder is made on the first call and removed with its contents when the process ends. The
// tests of this program share it, so each picks a file name of its own; two tests using one name
// would meet each other's data.
QTemporaryDir& Tmp() {
  static QTemporaryDir d;
  return d;
}

// Builds the path and makes nothing: a test that needs a file there creates it first, and one that
// needs it missing can rely on the name alone.
std::string TmpPath(const std::string& name) { return (Tmp().path() + "/" + QString::fromStdString(name)).toStdString(); }

// The framework runs SetUp once, after main starts and before the first test, so the environment
// is settled before a test makes the engine's client read its configuration.
class FirebirdEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    // Never the system's configuration or lock directory.
    unsetenv("FIREBIRD");
    unsetenv("FIREBIRD_LOCK");
    // AccentedTextRoundTripsAndTheLogStaysQuiet searches the engine's log for this same folder
    // name. Renaming it here alone would leave that test looking for a path that never occurs.
    Db::PrepareFirebird(TmpPath("firebird"));
  }
};
// Registered while the program's statics are built, ahead of main. The framework takes ownership
// of the object and deletes it, so nothing here may; the variable is there to give the call a
// place to run.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new FirebirdEnv);

// The branch query exactly as the screen's definition carries it.
const TStringList kSqlAdo = {
    "SELECT",
    "   CDFILIAL,",
    "   NMFILIAL",
    "FROM",
    "   FILIAL",
    "WHERE",
    "   (CDFILIAL = NVL(:P_CDFILIAL,CDFILIAL))",
    "ORDER BY",
    "   CDFILIAL",
};
// The parameter is bound once, through PARAM, and then read as a column. When it is null, NVLSTR
// gives the row's own CDFILIAL, the comparison is of a column with itself, and every branch
// passes. The last two lines, an empty one and a single blank, count as lines: the tests expect 11
// in all, and kDefinition repeats them.
const TStringList kSqlIb = {
    "SELECT",
    "   CDFILIAL,",
    "   NMFILIAL",
    "FROM",
    "   FILIAL, PARAM(:P_CDFILIAL) P_CDFILIAL",
    "WHERE",
    "   (CDFILIAL = NVLSTR(P_CDFILIAL.PARAM,CDFILIAL))",
    "ORDER BY",
    "   CDFILIAL",
    "",
    " ",
};

// The driver says which database file is used, the engine which of a query's two SQL texts. They
// vary apart, since SQLite is run under both ADO and IB, so neither can be worked out from the
// other.
struct EngineCase {
  const char* name;
  TDbDriver driver;
  Db::TDBEngine engine;
};

// Makes the file, the schema and four branches, and returns the path alone. The connection used
// for it is destroyed on return, so a caller opens its own and finds no lock left by this one.
// Tests count on exactly these four codes and names.
std::string NewDatabase(TDbDriver d, const std::string& name) {
  std::string path = TmpPath(name);
  Db::CreateDatabase(d, path);
  std::unique_ptr<TCustomConnection> c = std::make_unique<TCustomConnection>(nullptr, d);
  c->SetDatabaseName(path);
  Schema::Create(*c);
  // Inserted out of code order on purpose.
  for (const char* row : {"('0003','Filial Santos')", "('0001','Filial Matriz')", "('A1B2','Filial Curitiba')",
                          "('0002','Filial Campinas')"})
    c->ExecSQL(std::string("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ") + row);
  return path;
}

// Reads from where the cursor stands to the end and does not rewind, so it gives the full list
// just once after an Open. Afterwards the cursor is at the end.
std::vector<std::string> Codes(TADOIBQuery& q) {
  std::vector<std::string> out;
  for (TDataSet* d = q.Query(); !d->Eof(); d->Next()) out.push_back(d->FieldByName("CDFILIAL")->AsString());
  return out;
}

// A connection on a new, empty SQLite file of the temporary folder (null if
// the file cannot be made).
std::unique_ptr<TCustomConnection> NewSqliteFile(const std::string& name) {
  const std::string path = TmpPath(name);
  // Opening for writing creates the file, or empties one that is there, and the temporary QFile
  // closes it within the statement. The file has to exist because a connection raises on a missing
  // one instead of making it. SQLite takes a file of zero bytes as an empty database.
  if (!QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly)) return nullptr;
  auto c = std::make_unique<TCustomConnection>(nullptr, TDbDriver::SQLite);
  c->SetDatabaseName(path);
  return c;
}

class BranchQuery : public ::testing::TestWithParam<EngineCase> {};

// One query object is opened four times with a different parameter each time: null for every
// branch, a known code, an unknown code and the empty string. Closing between the runs matters, as
// the new value takes effect at the next Open.
TEST_P(BranchQuery, NullCodeUnknownAndFields) {
  const EngineCase& ec = GetParam();
  std::string path = NewDatabase(ec.driver, std::string("branch_") + ec.name + (ec.driver == TDbDriver::Firebird ? ".fdb" : ".db"));
  TdtmDBGeral dm(nullptr);
  Settings::THostSettings s;
  s.engine = ec.driver == TDbDriver::Firebird ? "firebird" : "sqlite";
  s.database = path;
  dm.Configure(s);
  // Held in a named variable so that it lasts to the end of the test: the opens below are to run
  // with this case's engine, and an unnamed temporary would be gone before the first of them.
  const Db::TEngineScope inForce(ec.engine);

  TComponent form(nullptr);
  TADOIBQuery q(&form);
  q.SetSQL(kSqlAdo);
  q.SetSQL_IB(kSqlIb);
  // The two trailing lines of the text are kept as lines of their own: 9 lines of SQL, then an
  // empty one and a blank one.
  ASSERT_EQ(q.SQL_IB().Count(), 11);
  q.SetADOConnection(dm.adcGeral);
  q.SetDataBase(dm.dtbGeral);
  q.SetTransaction(dm.ibtGeral);
  q.ParamData().Add("P_CDFILIAL", ftString, ptUnknown);
  q.SetADOLockType(ltReadOnly);
  // Fields made by hand before the first Open. Setting the query as parent attaches them, and the
  // open then uses these objects instead of making its own, which is why Field(0) must be this
  // very pointer further down.
  auto* cd = new TADOIBStringField(&form);
  cd->SetParentComponent(&q);
  cd->SetFieldName("CDFILIAL");
  cd->SetDisplayLabel("Código");
  auto* nm = new TADOIBStringField(&form);
  nm->SetParentComponent(&q);
  nm->SetFieldName("NMFILIAL");

  // A cleared parameter is null. The rows went in as 0003, 0001, A1B2, 0002, so the order expected
  // below can come just from the ORDER BY, with the code that starts with a letter after the
  // digits.
  q.ParamByName("P_CDFILIAL").Clear();
  q.Open();
  EXPECT_EQ(Codes(q), (std::vector<std::string>{"0001", "0002", "0003", "A1B2"}));
  EXPECT_EQ(q.RecordCount(), 4);
  EXPECT_EQ(q.Query()->FieldCount(), 2);
  EXPECT_EQ(q.Query()->Field(0), cd);
  EXPECT_EQ(cd->DisplayLabel(), "Código");
  // No label was set on this field, so it falls back to the field's name.
  EXPECT_EQ(nm->DisplayLabel(), "NMFILIAL");
  // Rows and columns count from zero: row 2 is the third branch in code order, 0003, and column 1
  // its name.
  EXPECT_EQ(q.Query()->Cell(2, 1).AsString(), "Filial Santos");
  EXPECT_FALSE(q.Query()->CanModify());
  q.Close();

  q.ParamByName("P_CDFILIAL").SetAsVariant(Variant("0003"));
  q.Open();
  EXPECT_EQ(Codes(q), std::vector<std::string>{"0003"});
  q.Close();

  // A code no branch has gives an empty result, not an error.
  q.ParamByName("P_CDFILIAL").SetAsVariant(Variant("ZZZZ"));
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  q.Close();

  // The empty string is a value, not null: no branch has the empty code.
  q.ParamByName("P_CDFILIAL").SetAsVariant(Variant(""));
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  q.Close();
}

// SqliteIb runs the PARAM and NVLSTR text on SQLite, so both texts are tried on that driver, while
// Firebird is tried with its own text alone. The last argument makes each case's name the end of
// the test's name; the framework wants letters, digits and underscores there, with no two alike.
INSTANTIATE_TEST_SUITE_P(Engines, BranchQuery,
                         ::testing::Values(EngineCase{"SqliteAdo", TDbDriver::SQLite, Db::TDBEngine::ADO},
                                           EngineCase{"SqliteIb", TDbDriver::SQLite, Db::TDBEngine::IB},
                                           EngineCase{"FirebirdIb", TDbDriver::Firebird, Db::TDBEngine::IB}),
                         [](const auto& info) { return std::string(info.param.name); });

class EngineTest : public ::testing::TestWithParam<TDbDriver> {
 protected:
  // The counter is shared by the tests of this fixture on both drivers, so one stem never gives
  // the same file twice: the first call with "nulls" on SQLite could make nulls1.db, a later one
  // nulls7.db. The connection comes back unopened and opens itself at its first statement.
  std::unique_ptr<TCustomConnection> Open(const std::string& stem) {
    static int n = 0;
    bool fb = GetParam() == TDbDriver::Firebird;
    std::string path = NewDatabase(GetParam(), stem + std::to_string(++n) + (fb ? ".fdb" : ".db"));
    auto c = std::make_unique<TCustomConnection>(nullptr, GetParam());
    c->SetDatabaseName(path);
    return c;
  }
  // Firebird has no SELECT without FROM; RDB$DATABASE is its system table of exactly one row, so
  // the expression is worked out once.
  std::string From() const { return GetParam() == TDbDriver::Firebird ? " FROM RDB$DATABASE" : ""; }
};

TEST_P(EngineTest, NullAndEmptyStringReachTheEngineApart) {
  auto c = Open("nulls");
  TSQLDataSet d(nullptr);
  d.SetConnection(c.get());
  // Firebird needs to know the placeholder's type.
  d.SetSQL(TStringList{"SELECT TRIM(CASE WHEN CAST(:P AS VARCHAR(10)) IS NULL THEN 'null' ELSE 'value' END) AS R,",
                       " CHAR_LENGTH(CAST(:P AS VARCHAR(10))) AS N" + From()});
  // SQLite needs no type for a placeholder, so the casts go and this text replaces the one above.
  // Either way :P stands twice in the statement and is set once by name.
  if (GetParam() == TDbDriver::SQLite)
    d.SetSQL(TStringList{"SELECT CASE WHEN :P IS NULL THEN 'null' ELSE 'value' END AS R, LENGTH(:P) AS N"});
  // The two columns tell the cases apart: null gives "null" and a null length, the empty string
  // "value" and length 0, "x" "value" and length 1. Had the empty string been sent as null, the
  // second case would read like the first.
  struct Case {
    Variant v;
    const char* r;
  } cases[] = {{Variant(), "null"}, {Variant(""), "value"}, {Variant("x"), "value"}};
  for (const auto& k : cases) {
    d.ParamByName("P").SetAsVariant(k.v);
    d.Open();
    EXPECT_EQ(d.FieldByName("R")->AsString(), k.r) << k.v.AsString();
    EXPECT_EQ(d.FieldByName("N")->IsNull(), k.v.IsNull());
    d.Close();
  }
}

TEST_P(EngineTest, KeyListSplitsTheBoundListString) {
  auto c = Open("keylist");
  // Each key holds something a careless split would trip on. Encoded, "a|b" becomes a%7Cb, "50%"
  // becomes 50%25 and the literal text "%7C" becomes %257C, so decoding once gives back the key
  // and not a separator. The last one stays data because the whole list is a single bound value.
  std::vector<std::string> keys = {"0001", "a|b", "50%", "x,y", "%7C", "'; DROP TABLE FILIAL; --"};
  TSQLDataSet d(nullptr);
  d.SetConnection(c.get());
  d.SetSQL(TStringList{"SELECT KEY FROM KEYLIST(:L)"});
  d.ParamByName("L").SetAsString(Listas::EncodeKeyList(keys));
  d.Open();
  std::vector<std::string> got;
  for (; !d.Eof(); d.Next()) got.push_back(d.Field(0)->AsString());
  // The statement has no ORDER BY: KEYLIST itself must give the keys in the order of the list.
  EXPECT_EQ(got, keys);
  d.Close();

  // Membership through the list uses the branch codes as they stand.
  d.SetSQL(TStringList{"SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL IN (SELECT KEY FROM KEYLIST(:L)) ORDER BY CDFILIAL"});
  // "0001,0002" is one key with a comma in it and matches no branch. That is why two rows come
  // back and 0002 is not among them.
  d.ParamByName("L").SetAsString(Listas::EncodeKeyList({"0003", "0001", "0001,0002"}));
  d.Open();
  EXPECT_EQ(d.RowCount(), 2);
  EXPECT_EQ(d.Cell(0, 0).AsString(), "0001");
  EXPECT_EQ(d.Cell(1, 0).AsString(), "0003");
  d.Close();
  // The empty string is the encoding of a list without keys, so the membership test lets no branch
  // through.
  d.ParamByName("L").SetAsString("");
  d.Open();
  EXPECT_TRUE(d.IsEmpty());
}

// The last key of a list is where a decoder most easily goes its own way:
// it has no separator after it, or the list's closing one.
TEST_P(EngineTest, KeyListDecodesTheLastKeyLikeEveryOther) {
  auto c = Open("lastkey");
  TSQLDataSet d(nullptr);
  d.SetConnection(c.get());
  d.SetSQL(TStringList{"SELECT KEY FROM KEYLIST(:L)"});
  // The encoded lists end with a separator. The written-out ones add what the encoder does not
  // produce: no separator at either end, hexadecimal digits in lower case, an escape right before
  // the end of the text, and lists made of separators alone.
  const std::string lists[] = {
      Listas::EncodeKeyList({"0001", "a|b"}), Listas::EncodeKeyList({"0001", "50%"}),
      Listas::EncodeKeyList({"%7C"}),         Listas::EncodeKeyList({"|", "%"}),
      "0001|a%7cb",                           "|0001|%25%7C",
      "|",                                    "||",
  };
  for (const std::string& list : lists) {
    d.ParamByName("L").SetAsString(list);
    d.Open();
    std::vector<std::string> got;
    for (; !d.Eof(); d.Next()) got.push_back(d.Field(0)->AsString());
    // The expected keys come from the host's own decoder, so this holds the engines' KEYLIST and
    // DecodeKeyList to each other. A change to how one of them reads a list has to be made in the
    // others too.
    EXPECT_EQ(got, Listas::DecodeKeyList(list)) << list;
    d.Close();
  }
}

TEST_P(EngineTest, DatesBindExactlyToTheMillisecond) {
  auto c = Open("dates");
  c->ExecSQL("INSERT INTO CLIENTE (CDCLIENTE, NMCLIENTE, TPPESSOA) VALUES (1, 'Ana', 'F')");
  TParams ps;
  // 30/11/2026 23:59:59.999
  TDateTime last = 46356.0 + (86400000.0 - 1) / 86400000.0;
  // Day 46356 counts from 30/12/1899, and the fraction is one millisecond short of a whole day. It
  // is the hardest instant to bind: rounding up by that millisecond makes it 46357, the next
  // midnight.
  ps.Add("D").SetAsDateTime(last);
  c->ExecSQL("INSERT INTO NOTAFISCAL (CDFILIAL, NRNOTA, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, VLIMPOSTOS, VLLIQUIDO) "
             "VALUES ('0001', 1, :D, 1, 10, 0, 1, 9)",
             &ps);
  TSQLDataSet d(nullptr);
  d.SetConnection(c.get());
  d.SetSQL(TStringList{"SELECT DTEMISSAO FROM NOTAFISCAL WHERE DTEMISSAO >= :A AND DTEMISSAO < :B"});
  // The range takes in its start and leaves out its end. A value rounded up to 46357 would fall
  // outside it, and the query would come back empty before the exact value is even compared.
  d.ParamByName("A").SetAsDateTime(46356.0);
  d.ParamByName("B").SetAsDateTime(46357.0);
  d.Open();
  ASSERT_FALSE(d.IsEmpty());
  // Half a millisecond either way, as a fraction of a day: enough for the noise of the
  // floating-point date, too little to let a neighbouring millisecond pass.
  EXPECT_NEAR(d.Field(0)->AsDateTime(), last, 0.5 / 86400000.0);
}

// An amount column is a Money field: exact cents from either engine, at the
// column type's largest value too, and a sum of 18 digits through text.
TEST_P(EngineTest, AmountColumnsReadAsExactCents) {
  auto c = Open("amounts");
  // Amounts in cents: 999999999999999 is 9.999.999.999.999,99, the end of NUMERIC(15,2). The
  // position sets the invoice number, counted from 1, so ordering by NRNOTA reads them back in
  // this order, and NRNOTA = 2 in the sums below is the largest one.
  const int64_t amounts[] = {1, 999999999999999, -999999999999999, 267, 0};
  c->ExecSQL("INSERT INTO CLIENTE (CDCLIENTE, NMCLIENTE, TPPESSOA) VALUES (1, 'Ana', 'F')");
  for (size_t i = 0; i < std::size(amounts); ++i) {
    // Written as the exact literal: NUMERIC text, never a double on the way in.
    const std::string v = Money::CentsToText(amounts[i]), nr = std::to_string(i + 1);
    c->ExecSQL("INSERT INTO NOTAFISCAL (CDFILIAL, NRNOTA, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, VLIMPOSTOS, "
               "VLLIQUIDO) VALUES ('0001', " + nr + ", CURRENT_TIMESTAMP, 1, " + v + ", 0, 0, " + v + ")");
  }
  TSQLDataSet d(nullptr);
  d.SetConnection(c.get());
  d.SetSQL(TStringList{"SELECT VLBRUTO FROM NOTAFISCAL ORDER BY NRNOTA"});
  d.Open();
  EXPECT_EQ(d.Field(0)->DataType(), ftCurrency);
  for (int64_t a : amounts) {
    EXPECT_EQ(d.Field(0)->AsVariant().kind(), Variant::Kind::Money);
    EXPECT_EQ(d.Field(0)->AsCents(), a);
    d.Next();
  }
  d.Close();
  // Eighteen digits: as text from Firebird's exact SUM, SUM_CENTS on SQLite.
  const std::string sum = GetParam() == TDbDriver::Firebird
                              ? "SELECT CAST(SUM(VLBRUTO) * 9000 AS VARCHAR(24)) AS S FROM NOTAFISCAL WHERE NRNOTA = 2"
                              : "WITH RECURSIVE K(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM K WHERE N < 9000) "
                                "SELECT SUM_CENTS(VLBRUTO) AS S FROM NOTAFISCAL, K WHERE NRNOTA = 2";
  d.SetSQL(TStringList{sum});
  d.Open();
  // 8999999999999991000 cents, still under the int64 limit of 9223372036854775807. Neighbouring
  // doubles are 1024 apart at this size and none of them is this number, so a sum that passed
  // through floating point anywhere would fail here. On SQLite the product is made by joining the
  // invoice to 9000 counted rows.
  EXPECT_EQ(d.Field(0)->AsCents(), 999999999999999 * 9000);
  d.Close();
  if (GetParam() == TDbDriver::Firebird) {
    // The engine's own exact decimal, read as its scaled integer: no cast.
    d.SetSQL(TStringList{"SELECT SUM(VLBRUTO) * 9000 AS S FROM NOTAFISCAL WHERE NRNOTA = 2"});
    d.Open();
    EXPECT_EQ(d.Field(0)->DataType(), ftCurrency);
    EXPECT_EQ(d.Field(0)->AsCents(), 999999999999999 * 9000);
  }
}

TEST_P(EngineTest, EveryColumnTypeReadsTheSameOnEveryEngine) {
  auto c = Open("types");
  // Check makes, fills and drops its own table TIPOS, so it needs a database without one. When the
  // row count is wrong it returns early and leaves the table behind, which does no harm in a file
  // used by this test alone.
  TypeTable::Check(*c);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::Values(TDbDriver::SQLite, TDbDriver::Firebird),
                         [](const auto& info) { return info.param == TDbDriver::SQLite ? "SQLite" : "Firebird"; });

// SQLite hands its first row over through Qt's driver and every later row
// straight from the statement: each kind of value must read the same on
// every row, as the expected value, whether fetched at once or in batches.
TEST(SqliteRows, EveryRowReadsAsTheFirst) {
  // The declared type decides how SQLite stores the literal. 7 becomes the text "7" in a VARCHAR
  // column and stays an integer in a BLOB one; text that is no number stays text even in INTEGER
  // or NUMERIC. Amounts round to the cent with halves away from zero: -0.125 reads as -13 cents.
  // Cases without an expected value, such as broken UTF-8 or text with a zero byte inside, ask
  // just that the rows agree.
  struct Case {
    const char* decl;
    const char* value;  // SQL literal
    std::optional<Variant> want;  // none: as the first row reads it
  } cases[] = {
      {"VARCHAR(30)", "'Ramo 12 de 5'", Variant("Ramo 12 de 5")},
      {"VARCHAR(30)", "'ação ü €'", Variant("ação ü €")},
      {"VARCHAR(30)", "'😀 fim'", Variant("😀 fim")},
      {"VARCHAR(30)", "''", Variant("")},
      {"VARCHAR(30)", "NULL", Variant()},
      {"VARCHAR(30)", "7", Variant("7")},
      {"BLOB", "7", Variant(int64_t{7})},
      {"VARCHAR(30)", "CAST(x'41ff42' AS TEXT)", std::nullopt},
      {"VARCHAR(30)", "CAST(x'41c3' AS TEXT)", std::nullopt},
      {"VARCHAR(30)", "CAST(x'eda080' AS TEXT)", std::nullopt},
      {"VARCHAR(30)", "CAST(x'610062' AS TEXT)", std::nullopt},
      {"BLOB", "x'00ff41'", std::nullopt},
      {"INTEGER", "42", Variant(int64_t{42})},
      {"INTEGER", "' 17 '", std::nullopt},
      {"INTEGER", "'abc'", Variant("abc")},
      {"DOUBLE", "2.5", Variant(2.5)},
      {"DOUBLE", "'3.25'", Variant(3.25)},
      {"NUMERIC(15,2)", "1234.56", Variant::FromCents(123456)},
      {"NUMERIC(15,2)", "'12.345'", Variant::FromCents(1235)},
      {"NUMERIC(15,2)", "'x'", Variant("x")},
      {"NUMERIC(15,2)", "NULL", Variant()},
      {"NUMERIC(15,2)", "7", Variant::FromCents(700)},
      {"NUMERIC(15,2)", "-0.125", Variant::FromCents(-13)},
      {"DECIMAL(18,2)", "'1234567890123456.78'", std::nullopt},
      {"NUMERIC(15,2)", "'1.5 '", std::nullopt},
      {"DATE", "'2024-02-29 13:45:10.250'", std::nullopt},
      {"DATE", "45000", Variant(int64_t{45000})},
  };
  const std::string path = TmpPath("rows_alike.db");
  TCustomConnection c(nullptr, TDbDriver::SQLite);
  c.SetDatabaseName(path);
  {
    // The connection will not create a missing database, so an empty file is put there first, and
    // the braces close it before the first statement.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  int n = 0;
  for (const Case& k : cases) {
    // A table per case, because the declared column type is part of what is tried.
    const std::string t = "T" + std::to_string(++n);
    c.ExecSQL("CREATE TABLE " + t + " (ID INTEGER, V " + k.decl + ")");
    // Three equal rows: one to set the reading and two more to be held against it.
    for (int id = 1; id <= 3; ++id)
      c.ExecSQL("INSERT INTO " + t + " VALUES (" + std::to_string(id) + ", " + k.value + ")");
    for (TFetchMode mode : {TFetchMode::All, TFetchMode::OnDemand}) {
      TSQLDataSet d(nullptr);
      d.SetConnection(&c);
      d.SetFetchMode(mode);
      // With batches of one row, the on-demand run has to go back to the statement for each later
      // row. The setting makes no difference to the values expected in the other mode.
      d.SetFetchBatchSize(1);
      d.SetSQL(TStringList{"SELECT V FROM " + t + " ORDER BY ID"});
      d.Open();
      const Variant first = d.Cell(0, 0);
      if (k.want) { EXPECT_EQ(first, *k.want) << k.decl << " " << k.value; }
      for (int r = 1; r < 3; ++r) EXPECT_EQ(d.Cell(r, 0), first) << k.decl << " " << k.value << " row " << r;
      // RowCount reads on to the end of the result. It stands before RecordCount, which in
      // on-demand mode gives -1 until the end has been seen.
      EXPECT_EQ(d.RowCount(), 3);
      EXPECT_EQ(d.RecordCount(), 3);
      d.Close();
    }
  }
}

// Date text in a date column reads as the wall clock it spells, whatever
// zone suffix it carries, on the first row (through the driver) and on
// every later one (straight from the statement); text that is no date
// stays the text.
TEST(SqliteRows, DateTextReadsAsItsWallClock) {
  struct Stamp {
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
  };
  // A bad date and a bad time end differently. Without a valid date in front, as in 2026-02-29 or
  // 2026-11-5, the value stays text. With one, a time part that cannot be read is dropped:
  // 13:60:00 and an offset of +25:00 both leave midnight of that day. A readable offset is
  // ignored, so 13:45:10Z stays 13:45:10. Fractions round to the millisecond: .1236 gives 124, and
  // 23:59:59.9996 carries into the next day, as 24:00:00 does.
  struct Case {
    const char* text;
    std::optional<Stamp> want;  // none: stays the text
  } cases[] = {
      {"2026-11-05", Stamp{2026, 11, 5}},
      {"2026-11-05 13:45:10", Stamp{2026, 11, 5, 13, 45, 10}},
      {"2026-11-05T13:45:10", Stamp{2026, 11, 5, 13, 45, 10}},
      {"2026-11-05t13:45:10", Stamp{2026, 11, 5, 13, 45, 10}},
      {"2026-11-05 13:45", Stamp{2026, 11, 5, 13, 45}},
      {"2026-11-05 13:45:10.250", Stamp{2026, 11, 5, 13, 45, 10, 250}},
      {"2026-11-05 13:45:10.5", Stamp{2026, 11, 5, 13, 45, 10, 500}},
      {"2026-11-05 13:45:10.05", Stamp{2026, 11, 5, 13, 45, 10, 50}},
      {"2026-11-05 13:45:10.1236", Stamp{2026, 11, 5, 13, 45, 10, 124}},
      {"2026-11-05 23:59:59.9996", Stamp{2026, 11, 6}},
      {"2026-11-05T13:45:10Z", Stamp{2026, 11, 5, 13, 45, 10}},
      {"2026-11-05T13:45:10.123+03:00", Stamp{2026, 11, 5, 13, 45, 10, 123}},
      {"2026-11-05 13:45:10-02:30", Stamp{2026, 11, 5, 13, 45, 10}},
      {"2026-11-05 13:45:10+0300", Stamp{2026, 11, 5, 13, 45, 10}},
      {"2026-11-05 24:00:00", Stamp{2026, 11, 6}},
      {"2026/11/05", Stamp{2026, 11, 5}},
      {"2026-11-05x", Stamp{2026, 11, 5}},
      {"2026-11-05T13:45:10+25:00", Stamp{2026, 11, 5}},
      {"2018-11-04", Stamp{2018, 11, 4}},
      {"2018-11-04 00:30:00", Stamp{2018, 11, 4, 0, 30}},
      {"1899-12-30 06:00:00", Stamp{1899, 12, 30, 6}},
      {"1899-12-29 18:00:00", Stamp{1899, 12, 29, 18}},
      {"0001-01-01", Stamp{1, 1, 1}},
      {"9999-12-31 23:59:59.999", Stamp{9999, 12, 31, 23, 59, 59, 999}},
      {"2024-02-29 00:00:00.000", Stamp{2024, 2, 29}},
      {"2026-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"0000-01-01", std::nullopt},
      {"2026-11-5", std::nullopt},
      {"2026-11-05 13:60:00", Stamp{2026, 11, 5}},
      {"2026-11-05 13:45:60", Stamp{2026, 11, 5}},
      {"2026-11-05 13:45:10.", Stamp{2026, 11, 5}},
      {"ontem", std::nullopt},
      {"", std::nullopt},
  };
  // A zone that skipped midnight on 2018-11-04: a wall clock never moves
  // with the machine's zone.
  struct Zone {
    // Empty when TZ was not set at all, so that the destructor can tell "put it back" from "remove
    // it".
    std::optional<std::string> was;
    // tzset makes the C library take up the changed variable. A conversion through local time
    // could then move 2018-11-04 to one o'clock, since that day had no midnight in this zone.
    Zone() {
      if (const char* tz = std::getenv("TZ")) was = tz;
      setenv("TZ", "America/Sao_Paulo", 1);
      tzset();
    }
    // Runs on an early return from a failed assertion too. The variable belongs to the whole
    // process, and without this the tests that follow would run in the wrong zone.
    ~Zone() {
      if (was) setenv("TZ", was->c_str(), 1);
      else unsetenv("TZ");
      tzset();
    }
  } zone;
  std::unique_ptr<TCustomConnection> db = NewSqliteFile("rows_dates.db");
  ASSERT_TRUE(db);
  TCustomConnection& c = *db;
  c.ExecSQL("CREATE TABLE D (ID INTEGER, V TIMESTAMP)");
  for (const Case& k : cases) {
    TParams ps;
    // Bound as text, so the exact characters reach the file, the empty string included. The
    // column's declared type, not the stored value, is what makes the reading try a date.
    ps.Add("V").SetAsString(k.text);
    // Two rows, as the first and the later ones are read by different paths.
    for (int id = 1; id <= 2; ++id) c.ExecSQL("INSERT INTO D VALUES (" + std::to_string(id) + ", :V)", &ps);
    TSQLDataSet d(nullptr);
    d.SetConnection(&c);
    d.SetSQL(TStringList{"SELECT V FROM D ORDER BY ID"});
    d.Open();
    Variant want(k.text);
    if (k.want) {
      const Stamp& w = *k.want;
      // Builds the expected number from the calendar, apart from the code under test. Day 0 is
      // 1899-12-30. Before it the day is negative but the time still counts away from zero:
      // 1899-12-29 18:00 has days = -1 and frac = 0.75 and must be -1.75, where a plain sum would
      // give -0.25.
      const long long days = QDate(1899, 12, 30).daysTo(QDate(w.y, w.mo, w.d));
      const double frac = (((w.h * 60 + w.mi) * 60 + w.s) * 1000 + w.ms) / 86400000.0;
      want = Variant::FromDateTime(days >= 0 ? days + frac : days - frac);
    }
    for (int r = 0; r < 2; ++r) {
      const Variant got = d.Cell(r, 0);
      EXPECT_EQ(got, want) << k.text << " row " << r << ": "
                           << (got.kind() == Variant::Kind::DateTime ? std::to_string(got.AsDateTime()) : got.AsString());
    }
    d.Close();
    // The table serves every case, so it is emptied for the next one; otherwise rows 0 and 1 would
    // no longer be that case's two rows.
    c.ExecSQL("DELETE FROM D");
  }
}

// Batches resume where the last one stopped, the end is final (the
// statement is not run again), and a failure on a later row is the
// driver's own message.
TEST(SqliteRows, BatchesEndAndLaterFailures) {
  const std::string path = TmpPath("rows_batches.db");
  {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  TCustomConnection c(nullptr, TDbDriver::SQLite);
  c.SetDatabaseName(path);
  c.ExecSQL("CREATE TABLE N (ID INTEGER)");
  c.ExecSQL("INSERT INTO N WITH RECURSIVE K(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM K WHERE X < 250) SELECT X FROM K");
  TSQLDataSet d(nullptr);
  d.SetName("qryNumeros");
  d.SetConnection(&c);
  d.SetFetchMode(TFetchMode::OnDemand);
  // 250 rows in batches of 100 need three fetches, the last of 50, so the walk below crosses two
  // batch edges and meets a batch that is not full.
  d.SetFetchBatchSize(100);
  d.SetSQL(TStringList{"SELECT ID FROM N ORDER BY ID"});
  d.Open();
  // -1 stands for "not known yet": the open has not come to the end of the result. Once the walk
  // has, the same call gives 250.
  EXPECT_EQ(d.RecordCount(), -1);
  int64_t want = 1;
  for (; !d.Eof(); d.Next()) EXPECT_EQ(d.Field(0)->AsInteger(), want++);
  EXPECT_EQ(want, 251);
  EXPECT_EQ(d.RecordCount(), 250);
  // One past the last row reads as null without an error. The count after it shows that asking did
  // not run the statement again or add rows.
  EXPECT_TRUE(d.Cell(250, 0).IsNull());
  EXPECT_EQ(d.RowCount(), 250);
  d.Close();

  c.ExecSQL("CREATE TABLE G (G INTEGER, V TEXT)");
  // Group 1 adds up and group 2 cannot, so the statement yields a good first row and fails on the
  // second. Fetching everything at once makes Open itself meet that failure.
  c.ExecSQL("INSERT INTO G VALUES (1, '1.00'), (2, 'abc')");
  d.SetFetchMode(TFetchMode::All);
  d.SetSQL(TStringList{"SELECT G, SUM_CENTS(V) AS S FROM G GROUP BY G ORDER BY G"});
  try {
    d.Open();
    ADD_FAILURE() << "no failure";
  } catch (const EDatabaseError& e) {
    // The message is made of the data set's name, set above, the database's path and the engine's
    // own text. The data set must then be closed, not left open with the one row it had read.
    EXPECT_EQ(std::string(e.what()), "Erro ao ler 'qryNumeros' no banco de dados '" + path +
                                         "': valor não numérico: 'abc'");
  }
  EXPECT_FALSE(d.Active());
}

// Rows go into blocks that double in size: every row reads back across the
// block edges, a cell read earlier stays where it was while rows come, a
// row whose making fails is not added (and leaks nothing), and the rows
// past a cut are gone for good.
TEST(RowBuffer, RowsStayPutAcrossBlocksAndFailedRowsVanish) {
  TRowBuffer b;
  b.Reset(3);
  auto text = [](size_t r, size_t c) { return "linha " + std::to_string(r) + " coluna " + std::to_string(c); };
  b.Append([&](size_t c) { return Variant(text(0, c)); });
  // Kept as a bare pointer while 999 more rows come in. If the buffer ever moved its rows to grow,
  // the pointer would dangle, so the address is compared first and the value read after it.
  const Variant* first = &b.Row(0)[2];
  for (size_t r = 1; r < 1000; ++r) {
    if (r == 500) {
      // The failure comes on the third column, when two values with text of their own are already
      // made. The row must not count, and the next Append has to take the same place, index 500.
      EXPECT_THROW(b.Append([&](size_t c) { return c < 2 ? Variant(text(r, c)) : throw EConvertError("x"); }),
                   EConvertError);
      EXPECT_EQ(b.Rows(), 500u);
    }
    b.Append([&](size_t c) { return c == 1 ? Variant(static_cast<int64_t>(r)) : Variant(text(r, c)); });
  }
  ASSERT_EQ(b.Rows(), 1000u);
  EXPECT_EQ(first, &b.Row(0)[2]);
  EXPECT_EQ(*first, Variant(text(0, 2)));
  // The picks stand on both sides of 16 and of 48, where blocks of 16 and then 32 rows would meet,
  // and on both sides of the row that failed. If the first block's size in TRowBuffer changes, the
  // pairs should move with it.
  for (size_t r : {size_t{1}, size_t{15}, size_t{16}, size_t{47}, size_t{48}, size_t{499}, size_t{500}, size_t{999}}) {
    EXPECT_EQ(b.Row(r)[0], Variant(text(r, 0))) << r;
    EXPECT_EQ(b.Row(r)[1], Variant(static_cast<int64_t>(r))) << r;
    EXPECT_EQ(b.Row(r)[2], Variant(text(r, 2))) << r;
  }
  // Rows 0 to 19 stay and the next one goes to index 20. It is given the text of row 7, so that
  // the old row 20 showing through would be noticed.
  b.Truncate(20);
  b.Append([&](size_t c) { return Variant(text(7, c)); });
  EXPECT_EQ(b.Rows(), 21u);
  EXPECT_EQ(b.Row(20)[1], Variant(text(7, 1)));
  EXPECT_EQ(b.Row(19)[0], Variant(text(19, 0)));

  b.Reset(0);  // a result without columns still counts its rows
  // With no columns the callback is not called at all, so its exception cannot come up, yet each
  // Append still adds a row.
  for (int r = 0; r < 40; ++r) b.Append([](size_t) -> Variant { throw EConvertError("never asked"); });
  EXPECT_EQ(b.Rows(), 40u);
}

// A cap on the records holds whether the rows come at once or in batches,
// and the rows taken out whole are the rows the cursor walks.
TEST(SqliteRows, CappedAndTakenRowsAreTheFetchedOnes) {
  std::unique_ptr<TCustomConnection> db = NewSqliteFile("rows_capped.db");
  ASSERT_TRUE(db);
  db->ExecSQL("CREATE TABLE N (ID INTEGER, NOME VARCHAR(40))");
  // The names are longer than the 15 characters the GNU standard library's string keeps inside
  // itself, so rows that are moved or copied carry text on the heap.
  db->ExecSQL("INSERT INTO N WITH RECURSIVE K(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM K WHERE X < 300) "
              "SELECT X, 'nome bem mais longo que quinze ' || X FROM K");
  for (TFetchMode mode : {TFetchMode::All, TFetchMode::OnDemand}) {
    TSQLDataSet d(nullptr);
    d.SetConnection(db.get());
    d.SetFetchMode(mode);
    // 130 is no multiple of 7: 18 batches make 126 rows, so the cap falls inside the nineteenth
    // and has to cut it short.
    d.SetFetchBatchSize(7);
    d.SetMaxRecords(130);
    d.SetSQL(TStringList{"SELECT ID, NOME FROM N ORDER BY ID"});
    d.Open();
    // A reference, taken while few rows may be in. RowCount then reads the rest, and the cell must
    // still be at the same address.
    const Variant& early = d.CellRef(3, 1);
    EXPECT_EQ(d.RowCount(), 130);
    EXPECT_EQ(&early, &d.CellRef(3, 1));
    EXPECT_TRUE(d.Cell(130, 0).IsNull());
    // Hands the rows over and leaves the data set with none, so references such as the one above
    // must not be used from here on.
    std::vector<std::vector<Variant>> rows = d.TakeRows();
    ASSERT_EQ(rows.size(), 130u);
    for (size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), 2u);
      EXPECT_EQ(rows[r][0], Variant(static_cast<int64_t>(r + 1)));
      EXPECT_EQ(rows[r][1], Variant("nome bem mais longo que quinze " + std::to_string(r + 1)));
    }
    EXPECT_EQ(d.RowCount(), 0);
    d.Close();
  }
}

TEST(Params, ParamByNameNamesTheMissingParameter) {
  TParams ps;
  ps.Add("P_CDFILIAL", ftString);
  // Names are matched without regard to case. ParamByName raises on a missing one, with the name
  // in the message.
  EXPECT_NE(ps.FindParam("p_cdfilial"), nullptr);
  try {
    ps.ParamByName("P_TODOS");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parâmetro 'P_TODOS' não encontrado");
  }
}

TEST(Params, PlaceholdersOutsideQuotesAndComments) {
  // The names hold one entry per question mark, in order and with repeats, so :D used twice gives
  // D twice and values can be bound by position. A colon inside quotes or a comment is left alone,
  // as is the double one of a cast, and a line comment ends at the newline: the :D right after it
  // counts.
  Db::TParsedSQL p = Db::ParseSQL("SELECT ':A', \":B\", x::int -- :C\n, :D /* :E */, :D2 FROM T WHERE T = :D");
  EXPECT_EQ(p.names, (std::vector<std::string>{"D", "D2", "D"}));
  EXPECT_EQ(p.text, "SELECT ':A', \":B\", x::int -- :C\n, ? /* :E */, ? FROM T WHERE T = ?");
}

TEST(Listas, RoundTripKeepsSeparatorsPercentAndCommas) {
  std::vector<std::vector<std::string>> lists = {
      {}, {"0001"}, {"0001", "0002"}, {"a|b", "%", "%7C", "%25", "x,y", ""}, {"|", "||"}};
  // The percent sign is escaped as well as the separator. Without that, the key "%7C" would come
  // back as "|". An empty key is kept apart from an empty list: the one lies between two
  // separators, the other is the empty string.
  for (const auto& l : lists) EXPECT_EQ(Listas::DecodeKeyList(Listas::EncodeKeyList(l)), l);
  EXPECT_EQ(Listas::EncodeKeyList({"0001", "0002"}), "|0001|0002|");
  EXPECT_EQ(Listas::EncodeKeyList({"a|b", "5%"}), "|a%7Cb|5%25|");
  EXPECT_EQ(Listas::EncodeKeyList({}), "");
}

// Gives an empty array for a missing file and for a folder too. Comparing two results therefore
// cannot show that a file was created empty; BadDatabaseFileNamedAndLeftAlone checks existence
// besides.
QByteArray ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Faults, BadDatabaseFileNamedAndLeftAlone) {
  std::string missing = TmpPath("nao_existe.db");
  std::string garbage = TmpPath("lixo.db");
  std::string dir = TmpPath("um_diretorio.db");
  {
    QFile f(QString::fromStdString(garbage));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
  }
  QDir().mkpath(QString::fromStdString(dir));
  for (TDbDriver drv : {TDbDriver::SQLite, TDbDriver::Firebird}) {
    for (const std::string& p : {missing, garbage, dir}) {
      // Taken before the connection is made. Afterwards the bytes must be the same and the missing
      // file still missing, so a failed open neither repairs, empties nor creates anything.
      QByteArray before = ReadAll(p);
      TCustomConnection c(nullptr, drv);
      c.SetDatabaseName(p);
      TSQLDataSet d(nullptr);
      d.SetConnection(&c);
      d.SetSQL(TStringList{"SELECT 1 FROM FILIAL"});
      try {
        d.Open();
        ADD_FAILURE() << p;
      } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
      }
      EXPECT_FALSE(d.Active());
      EXPECT_EQ(ReadAll(p), before);
      EXPECT_EQ(QFile::exists(QString::fromStdString(p)), p != missing);
    }
  }
}

// A file that is no database and a database another connection holds
// locked: the kind, SQLite's extended result code and the headline.
TEST(Faults, SqliteFailuresCarryTheirKindAndCode) {
  const std::string garbage = TmpPath("corrupt.db");
  {
    QFile f(QString::fromStdString(garbage));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, '\x5a'));
  }
  TCustomConnection bad(nullptr, TDbDriver::SQLite);
  bad.SetDatabaseName(garbage);
  try {
    // Opened outright, because the headline about opening is what is checked; no statement is
    // involved.
    bad.Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), TDbErrorKind::Other);
    EXPECT_EQ(e.NativeCode(), "26");  // SQLITE_NOTADB
    EXPECT_NE(std::string(e.what()).find("Não foi possível abrir o banco de dados '" + garbage + "'"),
              std::string::npos)
        << e.what();
  }
  const std::string path = NewDatabase(TDbDriver::SQLite, "locked.db");
  TCustomConnection holder(nullptr, TDbDriver::SQLite), other(nullptr, TDbDriver::SQLite);
  holder.SetDatabaseName(path);
  other.SetDatabaseName(path);
  // IMMEDIATE takes SQLite's write lock at once, with nothing written yet. A plain BEGIN would
  // take it at the first write, and the other connection's insert would go through.
  holder.ExecSQL("BEGIN IMMEDIATE");
  try {
    other.ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0009', 'x')");
    ADD_FAILURE() << "wrote under another's lock";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), TDbErrorKind::LockTimeout) << e.what();
    EXPECT_EQ(e.NativeCode(), "5");  // SQLITE_BUSY
    EXPECT_NE(std::string(e.what()).find("bloqueados por outra transação"), std::string::npos) << e.what();
  }
  holder.ExecSQL("ROLLBACK");
}

TEST(Faults, ConnectionClosedUnderADataSetRaisesOnNextUse) {
  std::string path = NewDatabase(TDbDriver::SQLite, "dropped.db");
  TCustomConnection c(nullptr, TDbDriver::SQLite);
  c.SetDatabaseName(path);
  TSQLDataSet d(nullptr);
  d.SetConnection(&c);
  d.SetSQL(TStringList{"SELECT * FROM FILIAL"});
  d.Open();
  // Removed while the connection still holds it open, which the system allows. After the Close
  // there is nothing at the path, so the data set's next Open has no database to go back to and
  // must raise. Closing the connection has closed the data set as well.
  QFile::remove(QString::fromStdString(path));
  c.Close();
  EXPECT_FALSE(d.Active());
  EXPECT_THROW(d.Open(), EDatabaseError);
}

TEST(DemoDb, RefusesToOverwriteAndIsDeterministic) {
  std::string a = TmpPath("demo_a.db"), b = TmpPath("demo_b.db");
  std::string inv = "500";
  std::vector<std::string> args = {"demo-db", "--engine", "sqlite", "--invoices", inv, "--seed", "7", a};
  // Takes the arguments by value: the pointers handed to the command point into this copy, which
  // lives until the call returns. The first argument is the command's own name.
  auto run = [](std::vector<std::string> v) {
    std::vector<char*> argv;
    for (auto& s : v) argv.push_back(s.data());
    return HostApp::CmdDemoDb(static_cast<int>(argv.size()), argv.data());
  };
  ASSERT_EQ(run(args), 0);
  QByteArray first = ReadAll(a);
  // The second run meets the file of the first and must end with 2, its bytes untouched.
  EXPECT_EQ(run(args), 2);
  EXPECT_EQ(ReadAll(a), first);
  args.back() = b;
  ASSERT_EQ(run(args), 0);

  TCustomConnection ca(nullptr), cb(nullptr);
  ca.SetDatabaseName(a);
  cb.SetDatabaseName(b);
  // The two files are compared by their rows in key order and not byte by byte, so the test asks
  // for equal data and not for equal file layout.
  auto dump = [](TCustomConnection& c) {
    TSQLDataSet d(nullptr);
    d.SetConnection(&c);
    d.SetSQL(TStringList{"SELECT CDFILIAL, NRNOTA, DTEMISSAO, VLLIQUIDO FROM NOTAFISCAL ORDER BY CDFILIAL, NRNOTA"});
    d.Open();
    std::string s;
    for (; !d.Eof(); d.Next()) s += d.Field(0)->AsString() + d.Field(1)->AsString() + d.Field(2)->AsString() + d.Field(3)->AsString();
    return s;
  };
  EXPECT_EQ(dump(ca), dump(cb));
  // The month boundaries of 11/2026 are there.
  TSQLDataSet d(nullptr);
  d.SetConnection(&ca);
  d.SetSQL(TStringList{"SELECT COUNT(*) FROM NOTAFISCAL WHERE DTEMISSAO IN (:A, :B)"});
  d.ParamByName("A").SetAsDateTime(46327.0);                     // 01/11/2026 00:00:00
  d.ParamByName("B").SetAsDateTime(46356.0 + 86399.0 / 86400.0);  // 30/11/2026 23:59:59
  d.Open();
  // The list holds two instants, so the count of 2 needs the first and the last second of the
  // month to be stored exactly.
  EXPECT_EQ(d.Field(0)->AsInteger(), 2);
}

// Every row of every table, one line each, as the data layer reads them:
// dates as their TDateTime, amounts as exact cents.
std::vector<std::string> DumpDemo(TCustomConnection& c) {
  std::vector<std::string> out;
  for (const char* sql : {"SELECT * FROM FILIAL ORDER BY CDFILIAL", "SELECT * FROM CLIENTE ORDER BY CDCLIENTE",
                          "SELECT * FROM NOTAFISCAL ORDER BY CDFILIAL, NRNOTA"}) {
    TSQLDataSet d(nullptr);
    d.SetConnection(&c);
    d.SetSQL(TStringList{sql});
    d.Open();
    for (; !d.Eof(); d.Next()) {
      std::string line;
      for (int i = 0; i < d.FieldCount(); ++i) {
        TField* f = d.Field(i);
        // Dates are taken to the whole second, so a smaller difference between engines does not
        // show. Trailing blanks go from the text of both engines; for text that is empty or all
        // blanks the search finds nothing, its result plus one is 0, and the erase leaves an empty
        // string.
        if (f->FieldName() == "DTEMISSAO")
          line += std::to_string(std::llround(f->AsDateTime() * 86400.0));
        else if (f->DataType() == ftCurrency)
          line += std::to_string(f->AsCents());
        else  // a CHAR comes back from Firebird padded to its size in bytes
          line += f->AsString().erase(f->AsString().find_last_not_of(' ') + 1);
        line += '|';
      }
      out.push_back(line);
    }
  }
  return out;
}

// The Firebird load goes its own way to the engine; for one seed it writes
// what SQLite gets, row for row, across a commit of its batches (100,000),
// accented names included.
TEST(DemoDb, FirebirdLoadHoldsTheRowsOfTheSqliteLoad) {
  std::vector<std::string> dumps[2];
  int n = 0;
  for (TDbDriver d : {TDbDriver::SQLite, TDbDriver::Firebird}) {
    DemoDb::TOptions o;
    o.driver = d;
    o.path = TmpPath(d == TDbDriver::Firebird ? "same_rows.fdb" : "same_rows.db");
    // Three invoices past the commit at 100,000, so the last ones belong to a batch of their own
    // and a row lost or doubled at the edge would show.
    o.invoices = 100003;
    o.seed = 11;
    const DemoDb::TSummary sum = DemoDb::Create(o);
    EXPECT_EQ(sum.invoices, o.invoices);
    TCustomConnection c(nullptr, d);
    c.SetDatabaseName(o.path);
    dumps[n++] = DumpDemo(c);
  }
  // 36 branches, 2000 clients and the invoices, in the order DumpDemo reads the tables. The sizes
  // are settled before the loop below indexes both lists with one counter.
  ASSERT_EQ(dumps[0].size(), 36u + 2000u + 100003u);
  ASSERT_EQ(dumps[1].size(), dumps[0].size());
  // Stops at the first difference; going on could print a hundred thousand of them.
  for (size_t i = 0; i < dumps[0].size(); ++i) ASSERT_EQ(dumps[1][i], dumps[0][i]) << "linha " << i;
  EXPECT_NE(dumps[1][0].find("Filial Matriz São Paulo"), std::string::npos) << dumps[1][0];
}

// Text in the engine's own character set: accents keep their letters, the
// engine's functions count and change case by letter, and attaching leaves
// no complaint about a missing character-set module in the engine's log.
TEST(Firebird, AccentedTextRoundTripsAndTheLogStaysQuiet) {
  const std::string logDir = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
      Firebird::IConfigManager::DIR_LOG);
  // The size of each log before the test. What lies past it afterwards was written meanwhile, and
  // older complaints are left out.
  std::map<std::string, qint64> before;
  for (const QFileInfo& f : QDir(QString::fromStdString(logDir)).entryInfoList({"*.log"}, QDir::Files))
    before[f.absoluteFilePath().toStdString()] = f.size();

  const std::string path = TmpPath("accents.fdb");
  Db::CreateDatabase(TDbDriver::Firebird, path);
  TCustomConnection c(nullptr, TDbDriver::Firebird);
  c.SetDatabaseName(path);
  c.ExecSQL("CREATE TABLE T (N INTEGER NOT NULL, S VARCHAR(30))");
  // The counts are of letters, not bytes: "São João" is 8 letters and 10 bytes in UTF-8. A
  // connection that treated the text as bytes would miss the count and leave the accented letters
  // in lower case.
  struct Case {
    const char* text;
    const char* upper;
    int letters;
  } cases[] = {{"São João", "SÃO JOÃO", 8}, {"ação, pé, Ñandú, über", "AÇÃO, PÉ, ÑANDÚ, ÜBER", 21}, {"€ ½ «ok»", "€ ½ «OK»", 8}};
  int n = 0;
  for (const Case& k : cases) {
    TParams p;
    p.Add("S", ftString).SetAsString(k.text);
    c.ExecSQL("INSERT INTO T (N, S) VALUES (" + std::to_string(++n) + ", :S)", &p);
  }
  TSQLDataSet d(nullptr);
  d.SetConnection(&c);
  d.SetSQL(TStringList{"SELECT S, UPPER(S) AS U, CHAR_LENGTH(S) AS L FROM T ORDER BY N"});
  d.Open();
  for (const Case& k : cases) {
    ASSERT_FALSE(d.Eof());
    EXPECT_EQ(d.FieldByName("S")->AsString(), k.text);
    EXPECT_EQ(d.FieldByName("U")->AsString(), k.upper);
    EXPECT_EQ(d.FieldByName("L")->AsInteger(), k.letters) << k.text;
    d.Next();
  }
  d.Close();
  // Detached before the logs are read, so that what the engine writes up to this point is in them.
  c.Close();

  const std::string ours = TmpPath("firebird");
  for (const QFileInfo& f : QDir(QString::fromStdString(logDir)).entryInfoList({"*.log"}, QDir::Files)) {
    QFile log(f.absoluteFilePath());
    if (!log.open(QIODevice::ReadOnly)) continue;  // another user's log: nothing to see
    auto at = before.find(f.absoluteFilePath().toStdString());
    // Starts at the old end of the file, or at its beginning when the log is new or has become
    // shorter than it was, as after being replaced.
    log.seek(at == before.end() || at->second > log.size() ? 0 : at->second);
    const std::string added = log.readAll().toStdString();
    // Other programs may write there meanwhile; only our private folder counts.
    for (size_t pos = 0; (pos = added.find(ours, pos)) != std::string::npos; pos += ours.size()) {
      // Goes back to the start of the line that names the folder, or to the start of the added
      // text if there is no newline before it, and shows up to 200 characters from there.
      const size_t from = added.rfind('\n', pos);
      ADD_FAILURE() << added.substr(from == std::string::npos ? 0 : from, 200);
    }
  }
}

// The query block as a screen definition writes it, read through the class
// registry and run on the data module's connections.
const char* kDefinition = R"DEF(object frmTeste: TComponent
  object qryFilial: TADOIBQuery
    Active = False
    AutoCalcFields = True
    ParamCheck = True
    CachedUpdates = False
    ObjectView = False
    Constraints = <>
    DataSource = dtsFilial
    ADOConnection = dtmDBGeral.adcGeral
    DataBase = dtmDBGeral.dtbGeral
    Transaction = dtmDBGeral.ibtGeral
    ADOCacheSize = 1
    ADOCursorLocation = clUseClient
    ADOCursorType = ctKeyset
    ADOLockType = ltReadOnly
    ADOMarshalOptions = moMarshalAll
    ADOExecuteOptions = []
    ADOEnableBCD = False
    ADOFiltered = False
    ADOMaxRecords = 0
    ADOPrepared = False
    SQL = (
      "SELECT"
      "   CDFILIAL,"
      "   NMFILIAL"
      "FROM"
      "   FILIAL"
      "WHERE"
      "   (CDFILIAL = NVL(:P_CDFILIAL,CDFILIAL))"
      "ORDER BY"
      "   CDFILIAL")
    SQL_IB = (
      "SELECT"
      "   CDFILIAL,"
      "   NMFILIAL"
      "FROM"
      "   FILIAL, PARAM(:P_CDFILIAL) P_CDFILIAL"
      "WHERE"
      "   (CDFILIAL = NVLSTR(P_CDFILIAL.PARAM,CDFILIAL))"
      "ORDER BY"
      "   CDFILIAL"
      ""
      " ")
    ParamData = <
      item
        DataType = ftString
        Name = "P_CDFILIAL"
        ParamType = ptUnknown
      end>
    Left = 389
    Top = 87
    object qryFilialCDFILIAL: TADOIBStringField
      DisplayLabel = "Código"
      DisplayWidth = 6
      FieldName = "CDFILIAL"
      Origin = "FILIAL.CDFILIAL"
      EditMask = ">aaaa;0; "
      Size = 4
    end
    object qryFilialNMFILIAL: TADOIBStringField
      DisplayLabel = "Nome"
      FieldName = "NMFILIAL"
      Origin = "FILIAL.NMFILIAL"
      Size = 30
    end
  end
  object dtsFilial: TDataSource
    DataSet = qryFilial.Query
    Left = 417
    Top = 87
  end
end
)DEF";

// The embedded engine for a user who is not the server package's: with the
// package's own lock folder closed to that user, demo-db and a run on the
// file work all the same (the private lock folder is in force before the
// engine first reads its configuration).
TEST(Firebird, EmbeddedWorksForAnOrdinaryUser) {
  // Only root can become another user and set up the folder below. Elsewhere the test is skipped,
  // not failed.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const passwd* nobody = getpwnam("nobody");
  const passwd* firebird = getpwnam("firebird");
  if (!nobody || !firebird) GTEST_SKIP() << "no 'nobody' or 'firebird' user";
  // As the server package leaves it.
  mkdir("/tmp/firebird", 0770);
  // The folder may be there already, so the result of making it is not looked at. Owner and mode
  // are then set in either case, as the mode given to mkdir also passes through the process's
  // umask.
  ASSERT_EQ(chown("/tmp/firebird", firebird->pw_uid, firebird->pw_gid), 0);
  ASSERT_EQ(chmod("/tmp/firebird", 0770), 0);
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
  // The other user has to create its database, cache and output in here, and a temporary folder
  // belongs at first to root alone.
  ASSERT_EQ(chown(home.path().toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid), 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // These would carry the test's own Firebird folders, or a login, over to the child. Without them
  // it must find its private folders by itself, below the home given to it.
  for (const char* v : {"FIREBIRD", "FIREBIRD_LOCK", "XDG_RUNTIME_DIR", "ISC_USER", "ISC_PASSWORD"}) env.remove(v);
  env.insert("HOME", home.path());
  env.insert("XDG_CACHE_HOME", home.path() + "/cache");
  // Starts the program as that user without any further group, so membership of the engine's group
  // cannot open the closed folder to it. Gives the exit code and the error text, which the checks
  // print when they fail.
  auto asNobody = [&](const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("setpriv", QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                   QString::fromUtf8(FATURAMENTO_EXE)} +
                           args);
    p.waitForFinished(120000);
    return std::make_pair(p.exitCode(), p.readAllStandardError().toStdString());
  };
  const QString db = home.path() + "/demo.fdb";
  const auto made = asNobody({"demo-db", "--engine", "firebird", "--invoices", "50", db});
  ASSERT_EQ(made.first, 0) << made.second;
  // Uses the file the step before made as the same user, so a second process has to attach to it
  // with the same private set-up.
  const auto run = asNobody({"run", "FAI13000", "--engine", "firebird", "--database", db, "--reports",
                             QString::fromUtf8(TEST_SOURCE_DIR) + "/reports", "--month", "11/2026", "--todas", "--text",
                             home.path() + "/out.txt"});
  EXPECT_EQ(run.first, 0) << run.second;
  EXPECT_TRUE(QFile::exists(home.path() + "/out.txt"));
}

// Without the embedded engine (its plugin hidden in a mount namespace of
// the test's own) a Firebird file is not sent to the network: the message
// names the package that brings the engine.
TEST(Firebird, AMissingEmbeddedEngineNamesItsPackage) {
  // The second half is a trial: it runs "true" in a mount namespace of its own, since even root
  // may be denied one, in a container for instance.
  if (geteuid() != 0 || QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0)
    GTEST_SKIP() << "needs a mount namespace of its own";
  const std::string engine = std::string(Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
                                 Firebird::IConfigManager::DIR_PLUGINS)) +
                             "/libEngine12.so";
  // A bind mount needs something to be mounted on, and with the file missing the cases below would
  // prove nothing.
  ASSERT_TRUE(QFile::exists(QString::fromStdString(engine))) << engine;
  QTemporaryDir tmp;
  const QString empty = tmp.path() + "/empty.so";
  QFile(empty).open(QIODevice::WriteOnly);
  const std::string lite = TmpPath("no_engine.db");
  Db::CreateDatabase(TDbDriver::SQLite, lite);
  // demo-db is given a path where nothing exists, as it refuses to overwrite. run is given a file
  // that does exist, so that what fails is the engine and not the look-up of the file.
  const struct {
    const char* what;
    QString command;
  } cases[] = {
      {"demo-db", "demo-db --engine firebird --invoices 5 '" + tmp.path() + "/x.fdb'"},
      {"run", "run FAI13000 --engine firebird --database '" + QString::fromStdString(lite) +
                  "' --month 11/2026 --todas --text '" + tmp.path() + "/out.txt'"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("FIREBIRD");
    env.remove("FIREBIRD_LOCK");
    env.insert("HOME", tmp.path());
    p.setProcessEnvironment(env);
    // The empty file covers the engine's library just in the child's namespace; private
    // propagation keeps the mount from the rest of the system, and it goes when the child ends.
    // exec puts the program in the shell's place, so the exit code read below is the program's
    // own.
    p.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                        "mount --bind '" + empty + "' '" + QString::fromStdString(engine) + "' && exec '" +
                            QString::fromUtf8(FATURAMENTO_EXE) + "' " + k.command});
    p.waitForFinished(120000);
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 2) << err;
    EXPECT_NE(err.find("instale o pacote firebird3.0-server-core"), std::string::npos) << err;
    EXPECT_EQ(err.find("network"), std::string::npos) << err;
  }
  EXPECT_FALSE(QFile::exists(tmp.path() + "/x.fdb"));
}

// The data layer links no generic driver layer: each engine is on its own
// client library.
TEST(Links, TheDataLayerNeedsNoQtSql) {
  char self[4096];
  // readlink does not end the text with a zero, so one byte is kept back for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const QString db = QFileInfo(QString::fromUtf8(self)).absolutePath() + "/_db.bpl";
  QProcess p;
  p.start("readelf", {"-d", db});
  ASSERT_TRUE(p.waitForFinished(30000));
  const std::string dyn = p.readAllStandardOutput().toStdString();
  // Makes sure readelf did list the library's dependencies. With an empty output the check after
  // it would pass without having looked at anything.
  ASSERT_NE(dyn.find("(NEEDED)"), std::string::npos) << dyn;
  EXPECT_EQ(dyn.find("libQt6Sql"), std::string::npos) << dyn;
}

TEST(Definition, BranchQueryFromItsDefinitionRuns) {
  std::string path = NewDatabase(TDbDriver::SQLite, "definition.db");
  // Made before the definition is read, because the definition names its connections as
  // dtmDBGeral.adcGeral and the like, and they have to be there to be found.
  TdtmDBGeral dm(nullptr);
  Settings::THostSettings s;
  s.database = path;
  dm.Configure(s);
  // Both SQL texts of one definition are run on the same file and must give the same branches. The
  // tree is built anew in each round, so no state goes from one engine to the next.
  for (auto engine : {Db::TDBEngine::ADO, Db::TDBEngine::IB}) {
    const Db::TEngineScope inForce(engine);
    TComponent root(nullptr);
    // The definition refers both ways: the query names dtsFilial, which comes after it in the
    // text, and dtsFilial names the query's inner data set. The two checks that follow show that
    // both links were made.
    Reader::Apply(root, Reader::Parse(kDefinition));
    auto* q = dynamic_cast<TADOIBQuery*>(root.FindComponent("qryFilial"));
    auto* ds = dynamic_cast<TDataSource*>(root.FindComponent("dtsFilial"));
    ASSERT_TRUE(q && ds);
    EXPECT_EQ(ds->DataSet(), q->Query());
    EXPECT_EQ(q->DataSource(), ds);
    EXPECT_EQ(q->ADOConnection(), dm.adcGeral);
    EXPECT_EQ(q->SQL_IB().Count(), 11);
    EXPECT_EQ(q->SQL_IB()[9], "");
    EXPECT_EQ(q->SQL_IB()[10], " ");
    ASSERT_EQ(q->ParamData().Count(), 1);
    EXPECT_EQ(q->ParamData().Items(0).DataType(), ftString);
    EXPECT_EQ(q->ADOLockType(), ltReadOnly);
    TField* cd = q->Query()->FindField("CDFILIAL");
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd, root.FindComponent("qryFilialCDFILIAL"));
    EXPECT_EQ(cd->EditMask(), ">aaaa;0; ");
    // The width is 6 because the definition gives it, against a size of 4. NMFILIAL has no width
    // there and takes its size, 30.
    EXPECT_EQ(cd->DisplayWidth(), 6);
    EXPECT_EQ(q->Query()->FieldByName("NMFILIAL")->DisplayWidth(), 30);
    // Reading the definition must not open the query: the parameter has no value yet.
    EXPECT_FALSE(q->Active());
    q->ParamByName("P_CDFILIAL").Clear();
    q->Open();
    EXPECT_EQ(q->RecordCount(), 4);
    EXPECT_EQ(q->Query()->Cell(0, 0).AsString(), "0001");
    q->ParamByName("P_CDFILIAL").SetAsString("0002");
    // The new code was set while the query was open and changes nothing in the rows already read.
    // The Close and Open bring it into force, and the data source then shows the one branch left.
    q->Close();
    q->Open();
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(ds->DataSet()->FieldByName("NMFILIAL")->AsString(), "Filial Campinas");
  }
}

}  // namespace
