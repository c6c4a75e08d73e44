// The host's billing summary reports (code fai13000) run through the real
// designer dialog on real SQLite and Firebird embedded files: their figures
// against independent sums, month boundaries, every form of the branch
// parameters, the same text from both dialects, golden text, the query plans
// and the PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "Adoibquery.h"
#include "Connection.h"
#include "DemoDb.h"
#include "Listas.h"
#include "Qrddlgs.h"
#include "Qrreport.h"
#include "ReportFixture.h"
#include "Sysutils.h"

using namespace Fixture;

namespace {

const std::string kSource = TEST_SOURCE_DIR;
const std::string kPorFilial = kSource + "/reports/fai13000-01-filial.rpt";
const std::string kPorDia = kSource + "/reports/fai13000-02-dia.rpt";
const std::string kSemNotas = "Nenhuma nota fiscal no período para as filiais escolhidas.";

QTemporaryDir& Tmp() {
  static QTemporaryDir d;
  return d;
}
std::string TmpPath(const std::string& name) { return (Tmp().path() + "/" + QString::fromStdString(name)).toStdString(); }

std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TReportRunner;
// The databases stay open across tests and close before the engines' own
// globals go away at exit.
std::map<std::string, std::unique_ptr<TReportRunner>>& Runners();

class Env : public ::testing::Environment {
public:
  void TearDown() override;
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_reports";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    // Never the system's Firebird configuration or lock directory.
    unsetenv("FIREBIRD");
    unsetenv("FIREBIRD_LOCK");
    Db::PrepareFirebird(TmpPath("firebird"));
  }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Each SQL dialect on the engine it is written for.
struct TEngine {
  const char* name;
  TDbDriver driver;
  Adoibquery::TDBEngine engine;
};
const TEngine kSqliteAdo{"SqliteAdo", TDbDriver::SQLite, Adoibquery::TDBEngine::ADO};
const TEngine kFirebirdIb{"FirebirdIb", TDbDriver::Firebird, Adoibquery::TDBEngine::IB};

// The screen's four values: "T" and "" for every branch, "" and the list
// string for a list; the first and the last day of the month at 00:00.
struct TChoice {
  std::string todos, lista;
};
const TChoice kTodas{"T", ""};
TChoice Lista(const std::string& l) { return {"", l}; }

// A database of one engine with a designer dialog on it, as a screen has.
class TReportRunner {
public:
  TReportRunner(const TEngine& e, const std::string& path) : engine_(e) {
    dlg_ = new TReportDesignerDialog(&owner_);
    if (e.engine == Adoibquery::TDBEngine::IB) {
      auto* db = new TIBDatabase(&owner_);
      db->SetDriver(e.driver);
      db->SetDatabaseName(path);
      dlg_->SetDataBase(db);
      conn_ = db;
    } else {
      auto* db = new TADOConnection(&owner_);
      db->SetDriver(e.driver);
      db->SetDatabaseName(path);
      dlg_->SetADOConnection(db);
      conn_ = db;
    }
  }

  std::string Render(const std::string& def, TMonth m, const TChoice& c) {
    dlg_->BeforeGetQueryParams = [m, c](TParams& p, bool&) {
      p.ParamByName("P_CDFILIAL").SetAsVariant(c.lista);
      p.ParamByName("P_TODOS").SetAsVariant(c.todos);
      p.ParamByName("P_DTINICIAL").SetAsDateTime(Sysutils::EncodeDate(m.y, m.mo, 1));
      p.ParamByName("P_DTFINAL").SetAsDateTime(Sysutils::EncodeDate(m.y, m.mo, DaysIn(m.y, m.mo)));
    };
    const Adoibquery::TEngineScope inForce(engine_.engine);
    return dlg_->RenderText(def);
  }
  void ExportPdf(const std::string& def, TMonth m, const TChoice& c, const std::string& pdf) {
    Render(def, m, c);  // sets the handler
    const Adoibquery::TEngineScope inForce(engine_.engine);
    dlg_->ExportPdf(def, pdf);
  }
  TCustomConnection& Connection() { return *conn_; }

private:
  TEngine engine_;
  TComponent owner_{nullptr};
  TReportDesignerDialog* dlg_ = nullptr;
  TCustomConnection* conn_ = nullptr;
};

std::map<std::string, std::unique_ptr<TReportRunner>>& Runners() {
  static std::map<std::string, std::unique_ptr<TReportRunner>> r;
  return r;
}
void Env::TearDown() { Runners().clear(); }

std::string Describe(const std::map<std::string, TTotals>& m) {
  std::string s;
  for (const auto& [k, t] : m) s += k + " " + ToString(t) + "\n";
  return s;
}

TTotals Sum(const std::map<std::string, TTotals>& m) {
  TTotals t;
  for (const auto& [k, v] : m) t += v;
  return t;
}

// ---------------------------------------------------------------- fixture

const std::vector<TMonth> kMonths = {{2026, 11}, {2026, 12}, {2028, 2}, {2027, 2}};

const std::vector<TInvoice>& FixtureRows() {
  static const std::vector<TInvoice> rows = Invoices(kMonths);
  return rows;
}

// One fixture file per engine, made once.
TReportRunner& FixtureRunner(const TEngine& e) {
  auto& r = Runners()[std::string("fixture_") + e.name];
  if (!r) {
    std::string path = TmpPath(std::string("fixture_") + e.name + (e.driver == TDbDriver::Firebird ? ".fdb" : ".db"));
    Create(e.driver, path, FixtureRows());
    r = std::make_unique<TReportRunner>(e, path);
  }
  return *r;
}

struct TCase {
  const char* name;
  TChoice choice;
  // The branches the case asks for; null: all of them.
  std::optional<std::vector<std::string>> codes;
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> c = {
      {"todas", kTodas, std::nullopt},
      {"duas filiais", Lista("|0001|0003|"), std::vector<std::string>{"0001", "0003"}},
      {"uma filial", Lista("|0002|"), std::vector<std::string>{"0002"}},
      {"filial sem notas e outra", Lista("|0004|0002|"), std::vector<std::string>{"0002", "0004"}},
      {"código desconhecido", Lista("|9999|"), std::vector<std::string>{}},
      // A key holding the separator is one key, never two.
      {"chave com separador", Lista(Listas::EncodeKeyList({"0001|0002"})), std::vector<std::string>{}},
      // A quote is part of the bound value, never of the statement.
      {"chave com aspas", Lista("|0002|0001' OR '1'='1|"), std::vector<std::string>{"0002"}},
      {"chave com aspas e separador", Lista(Listas::EncodeKeyList({"0003", "x') OR ('1'='1|0001"})),
       std::vector<std::string>{"0003"}},
      {"chave repetida", Lista("|0001|0001|"), std::vector<std::string>{"0001"}},
      {"lista vazia", Lista(""), std::vector<std::string>{}},
  };
  return c;
}

class Boundaries : public ::testing::TestWithParam<TEngine> {};

// For every month (a 30-day month, December into the next year, February of a
// leap year and of a common one) and every choice of branches, both layouts
// give the figures of the invoices themselves and of a plain SUM with literal
// bounds.
TEST_P(Boundaries, TotalsEqualIndependentSumsAtEveryBoundary) {
  TReportRunner& run = FixtureRunner(GetParam());
  for (const TMonth& m : kMonths)
    for (const TCase& c : Cases()) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(m.mo) + "/" + std::to_string(m.y));
      const std::vector<std::string>* codes = c.codes ? &*c.codes : nullptr;
      const auto expected = Expected(FixtureRows(), m, codes);
      ASSERT_EQ(Describe(Independent(run.Connection(), m, codes)), Describe(expected));

      std::string text = run.Render(kPorFilial, m, c.choice);
      TRendered branch = Parse(text, "Total geral");
      EXPECT_EQ(Describe(branch.lines), Describe(expected)) << text;
      ASSERT_TRUE(branch.hasGrand) << text;
      EXPECT_EQ(ToString(branch.grand), ToString(Sum(expected))) << text;
      EXPECT_EQ(text.find(kSemNotas) != std::string::npos, expected.empty()) << text;

      text = run.Render(kPorDia, m, c.choice);
      TRendered day = Parse(text, "Total do mês");
      ASSERT_TRUE(day.hasGrand) << text;
      EXPECT_EQ(ToString(day.grand), ToString(Sum(expected))) << text;
      EXPECT_EQ(ToString(Sum(day.lines)), ToString(Sum(expected))) << text;
      char month[16];
      std::snprintf(month, sizeof month, "/%02d/%04d", m.mo, m.y);
      for (const auto& [d, t] : day.lines) EXPECT_EQ(d.substr(2), month) << text;
    }
}

// The boundary invoices land where they belong: the first second and the
// whole last day in, the seconds just outside out (November 2026, all
// branches: 0001 has the first second, 0002 the last, 0003 the last day at
// 00:00 and a cancelled one).
TEST_P(Boundaries, BoundaryInvoicesOfTheMonth) {
  TReportRunner& run = FixtureRunner(GetParam());
  TRendered day = Parse(run.Render(kPorDia, {2026, 11}, kTodas), "Total do mês");
  ASSERT_EQ(day.lines.count("01/11/2026"), 1u);
  ASSERT_EQ(day.lines.count("30/11/2026"), 1u);
  EXPECT_EQ(day.lines["01/11/2026"].notas, 1);
  // 00:00:00 and 23:59:59 of 0002 and 0003, and 23:59:59 of the December block's "month before"
  EXPECT_EQ(day.lines["30/11/2026"].notas, 3);
  EXPECT_EQ(day.grand.notas, 8);

  TRendered feb = Parse(run.Render(kPorDia, {2028, 2}, kTodas), "Total do mês");
  EXPECT_EQ(feb.lines["29/02/2028"].notas, 2);
  EXPECT_EQ(feb.lines.count("01/03/2028"), 0u);
  TRendered dec = Parse(run.Render(kPorDia, {2026, 12}, kTodas), "Total do mês");
  EXPECT_EQ(dec.lines["31/12/2026"].notas, 2);
  EXPECT_EQ(dec.lines.count("01/01/2027"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, Boundaries, ::testing::Values(kSqliteAdo, kFirebirdIb),
                         [](const auto& info) { return std::string(info.param.name); });

// The two dialects are two texts of one report: page for page the same.
TEST(Dialects, SqliteAndFirebirdRenderTheSameText) {
  TReportRunner& lite = FixtureRunner(kSqliteAdo);
  TReportRunner& fb = FixtureRunner(kFirebirdIb);
  for (const std::string& def : {kPorFilial, kPorDia})
    for (const TMonth& m : kMonths)
      for (const TCase& c : Cases()) {
        SCOPED_TRACE(def + " " + c.name + " " + std::to_string(m.mo) + "/" + std::to_string(m.y));
        EXPECT_EQ(lite.Render(def, m, c.choice), fb.Render(def, m, c.choice));
      }
}

TEST(Golden, FixtureReportsMatchTheirText) {
  TReportRunner& run = FixtureRunner(kSqliteAdo);
  struct G {
    std::string def, file;
    TMonth m;
    TChoice c;
  };
  for (const G& g : {G{kPorFilial, "fai13000-01-filial_todas_112026.txt", {2026, 11}, kTodas},
                     G{kPorDia, "fai13000-02-dia_lista_122026.txt", {2026, 12}, Lista("|0001|0003|")}}) {
    std::string text = run.Render(g.def, g.m, g.c);
    const std::string golden = kSource + "/tests/reports/golden/" + g.file;
    if (std::getenv("UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, ReadFile(golden)) << g.file;
  }
}

// ---------------------------------------------------------------- demo data

TReportRunner& DemoRunner(const TEngine& e) {
  auto& r = Runners()[std::string("demo_") + e.name];
  if (!r) {
    DemoDb::TOptions o;
    o.driver = e.driver;
    o.path = TmpPath(std::string("demo_") + e.name + (e.driver == TDbDriver::Firebird ? ".fdb" : ".db"));
    o.invoices = 20000;
    o.seed = 7;
    DemoDb::Create(o);
    r = std::make_unique<TReportRunner>(e, o.path);
  }
  return *r;
}

// On the demo database (same seed, so the same rows on both engines) the
// report's totals are those of an independent computation.
TEST(DemoDatabase, ReportTotalsEqualIndependentSums) {
  const std::vector<TMonth> months = {{2026, 11}, {2024, 2}, {2026, 12}, {2022, 1}};
  const std::vector<std::string> two = {"0001", "0002"};
  for (const TEngine& e : {kSqliteAdo, kFirebirdIb})
    for (const TMonth& m : months)
      for (bool todas : {true, false}) {
        SCOPED_TRACE(std::string(e.name) + (todas ? " todas " : " lista ") + std::to_string(m.mo) + "/" +
                     std::to_string(m.y));
        TReportRunner& run = DemoRunner(e);
        const auto expected = Independent(run.Connection(), m, todas ? nullptr : &two);
        ASSERT_GE(expected.size(), todas ? 30u : 2u);
        TChoice c = todas ? kTodas : Lista("|0001|0002|");
        std::string text = run.Render(kPorFilial, m, c);
        TRendered branch = Parse(text, "Total geral");
        EXPECT_EQ(Describe(branch.lines), Describe(expected)) << text;
        EXPECT_EQ(ToString(branch.grand), ToString(Sum(expected))) << text;
        TRendered day = Parse(run.Render(kPorDia, m, c), "Total do mês");
        EXPECT_EQ(ToString(day.grand), ToString(Sum(expected)));
        EXPECT_EQ(ToString(Sum(day.lines)), ToString(Sum(expected)));
      }
}

// The demo data always holds the four stamps around November 2026.
TEST(DemoDatabase, NovemberBoundariesOfTheDemoData) {
  TReportRunner& run = DemoRunner(kSqliteAdo);
  TCustomConnection& c = run.Connection();
  TSQLDataSet ds(nullptr);
  ds.SetConnection(&c);
  ds.SetSQL(TStringList{"SELECT COUNT(*) FROM NOTAFISCAL WHERE STNOTA = 'N' AND DTEMISSAO IN "
                        "('2026-11-30 23:59:59.000', '2026-11-01 00:00:00.000')"});
  ds.Open();
  const long edge = static_cast<long>(ds.Cell(0, 0).AsFloat());
  ds.Close();
  TRendered day = Parse(run.Render(kPorDia, {2026, 11}, kTodas), "Total do mês");
  EXPECT_GE(day.lines["30/11/2026"].notas, edge > 0 ? 1 : 0);
  EXPECT_GE(day.lines["01/11/2026"].notas, 1);
}

// ---------------------------------------------------------------- plans

std::string JoinedSql(const std::string& def, bool ib) {
  Qrreport::TReportDef d = Qrreport::Load(def);
  std::string s;
  for (const std::string& l : ib ? d.queries.at(0).sqlIB : d.queries.at(0).sql) s += l + "\n";
  return s;
}

std::vector<std::string> SqlitePlan(TCustomConnection& c, const std::string& sql) {
  TSQLDataSet ds(nullptr);
  ds.SetConnection(&c);
  ds.SetSQL(TStringList{"EXPLAIN QUERY PLAN " + sql});
  for (int i = 0; i < ds.Params().Count(); ++i) ds.Params().Items(i).SetAsString("T");
  ds.Open();
  std::vector<std::string> out;
  for (int r = 0; r < ds.RowCount(); ++r) out.push_back(ds.Cell(r, 3).AsString());
  return out;
}

std::string Lines(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

// The "T" arm reads the month through an index on the emission stamp, the
// list arm one index range per listed branch; no arm reads the whole table.
// Checked with the statistics of the demo file and with those that 10
// million invoices over six years give (36 branches, a stamp nearly unique).
TEST(QueryPlan, SqliteSearchesTheIndexesInBothArms) {
  const std::string path = TmpPath("plan.db");
  {
    DemoDb::TOptions o;
    o.path = path;
    o.invoices = 20000;
    DemoDb::Create(o);
  }
  for (bool projected : {false, true}) {
    if (projected) {
      auto c = Open(TDbDriver::SQLite, path);
      c->ExecSQL("UPDATE sqlite_stat1 SET stat = '10000000 277778 1' WHERE idx IN ('IX_NOTAFISCAL_FILIAL', "
                 "'sqlite_autoindex_NOTAFISCAL_1')");
      c->ExecSQL("UPDATE sqlite_stat1 SET stat = '10000000 2 1' WHERE idx = 'IX_NOTAFISCAL_EMISSAO'");
      c->ExecSQL("UPDATE sqlite_stat1 SET stat = '10000000 500' WHERE idx = 'IX_NOTAFISCAL_CLIENTE'");
    }
    auto c = Open(TDbDriver::SQLite, path);  // statistics are read when a connection opens
    for (const std::string& def : {kPorFilial, kPorDia}) {
      SCOPED_TRACE(def + (projected ? " (10 milhões)" : " (demo)"));
      std::vector<std::string> plan = SqlitePlan(*c, JoinedSql(def, false));
      const std::string all = Lines(plan);
      std::vector<std::string> searches;
      for (const std::string& l : plan) {
        EXPECT_FALSE(l.rfind("SCAN N", 0) == 0) << all;
        if (l.rfind("SEARCH N ", 0) == 0) searches.push_back(l);
      }
      ASSERT_EQ(searches.size(), 2u) << all;
      // "T": a range of the month, on the emission index or on the branch
      // index skipping over its few branches; no branch predicate.
      EXPECT_TRUE(std::regex_search(searches[0], std::regex(R"(USING (COVERING )?INDEX IX_NOTAFISCAL_(EMISSAO \(DTEMISSAO>\? AND DTEMISSAO<\?\)|FILIAL \(ANY\(CDFILIAL\) AND DTEMISSAO>\? AND DTEMISSAO<\?\)))")))
          << all;
      EXPECT_NE(searches[1].find("USING INDEX IX_NOTAFISCAL_FILIAL (CDFILIAL=? AND DTEMISSAO>? AND DTEMISSAO<?)"),
                std::string::npos)
          << all;
      EXPECT_NE(all.find("KEYLIST"), std::string::npos) << all;
    }
  }
}

// Firebird's plan as isql shows it for the InterBase text (prepared only).
TEST(QueryPlan, FirebirdUsesTheIndexesInBothArms) {
  TReportRunner& run = FixtureRunner(kFirebirdIb);
  const std::string db = run.Connection().DatabaseName();
  for (const std::string& def : {kPorFilial, kPorDia}) {
    SCOPED_TRACE(def);
    const std::string script = TmpPath("plan.sql");
    std::ofstream(script, std::ios::binary) << "SET PLANONLY ON;\n" << Db::ParseSQL(JoinedSql(def, true)).text << ";\n";
    QProcess p;
    p.start("isql-fb", {"-q", "-user", "SYSDBA", "-i", QString::fromStdString(script), QString::fromStdString(db)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string out = p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
    ASSERT_EQ(p.exitCode(), 0) << out;
    EXPECT_NE(out.find("N INDEX (IX_NOTAFISCAL_EMISSAO)"), std::string::npos) << out;
    EXPECT_NE(out.find("N INDEX (IX_NOTAFISCAL_FILIAL)"), std::string::npos) << out;
    EXPECT_EQ(out.find("N NATURAL"), std::string::npos) << out;
    // No walk of a whole index in order in place of sorting the month's rows.
    EXPECT_EQ(out.find(" ORDER "), std::string::npos) << out;
  }
}

// ---------------------------------------------------------------- PDF

TEST(Pdf, ByBranchReportOfTheDemoMonth) {
  TReportRunner& run = DemoRunner(kSqliteAdo);
  const std::string pdf = TmpPath("fai13000-filial.pdf");
  run.ExportPdf(kPorFilial, {2026, 11}, kTodas, pdf);
  QProcess p;
  p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
  ASSERT_TRUE(p.waitForFinished(30000));
  const std::string text = p.readAllStandardOutput().toStdString();
  EXPECT_NE(text.find("Resumo de faturamento por filial"), std::string::npos) << text;
  EXPECT_NE(text.find("Filial Matriz São Paulo"), std::string::npos) << text;
  const auto expected = Independent(run.Connection(), {2026, 11}, nullptr);
  EXPECT_NE(text.find("Total geral (filiais: " + std::to_string(expected.size()) + ")"), std::string::npos) << text;
  if (const char* keep = std::getenv("KEEP_PDF")) QFile::copy(QString::fromStdString(pdf), keep);
}

}  // namespace
