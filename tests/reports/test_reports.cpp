// The host's billing summary reports (code fai13000) run through the real
// designer dialog on real SQLite and Firebird embedded files: their figures
// against independent sums, month boundaries, every form of the branch
// parameters, the same text from both dialects, golden text, the query plans
// and the PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
const std::string kPorFilialGrafico = kSource + "/reports/fai13000-03-filial-grafico.rpt";
const std::string kPorDiaGrafico = kSource + "/reports/fai13000-04-dia-grafico.rpt";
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

const TDateTime kIssued = Sysutils::EncodeDate(2027, 1, 15) + Sysutils::EncodeTime(9, 30, 0, 0);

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
    // The golden pages and the texts compared with each other say when
    // they were issued: one moment for the whole run.
    clock_ = std::make_unique<Sysutils::TClockScope>(Sysutils::FixedClock(kIssued));
  }

private:
  std::unique_ptr<Sysutils::TClockScope> clock_;
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Each SQL dialect on the engine it is written for.
struct TEngine {
  const char* name;
  TDbDriver driver;
  Db::TDBEngine engine;
};
const TEngine kSqliteAdo{"SqliteAdo", TDbDriver::SQLite, Db::TDBEngine::ADO};
const TEngine kFirebirdIb{"FirebirdIb", TDbDriver::Firebird, Db::TDBEngine::IB};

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
    if (e.engine == Db::TDBEngine::IB) {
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
    const Db::TEngineScope inForce(engine_.engine);
    return dlg_->RenderText(def);
  }
  void ExportPdf(const std::string& def, TMonth m, const TChoice& c, const std::string& pdf) {
    Render(def, m, c);  // sets the handler
    const Db::TEngineScope inForce(engine_.engine);
    dlg_->ExportPdf(def, pdf);
  }
  void Preview(const std::string& def, TMonth m, const TChoice& c) {
    Render(def, m, c);
    const Db::TEngineScope inForce(engine_.engine);
    dlg_->Preview(def);
  }
  void ExportSheet(const std::string& def, TMonth m, const TChoice& c, const std::string& file) {
    Render(def, m, c);
    const Db::TEngineScope inForce(engine_.engine);
    dlg_->ExportSheet(def, file);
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
void Env::TearDown() {
  Runners().clear();
  clock_.reset();
}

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

// The header says when the report was issued and, for a list, which
// branches it covers, cut when long; the same lines head the spreadsheet.
TEST(Header, IssuedAndTheBranchesOfAList) {
  TReportRunner& run = FixtureRunner(kSqliteAdo);
  std::vector<std::string> many;
  for (int k = 1; k <= 50; ++k) {
    char code[8];
    std::snprintf(code, sizeof code, "%04d", k);
    many.push_back(code);
  }
  struct Case {
    const char* what;
    TChoice choice;
    const char* branches;  // null: no such line
  } const cases[] = {
      {"todas", kTodas, nullptr},
      {"duas", Lista("|0001|0003|"), "Filiais: 0001, 0003"},
      {"cinquenta", Lista(Listas::EncodeKeyList(many)),
       "Filiais: 0001, 0002, 0003, 0004, 0005, 0006, 0007, 0008, 0009, 0010, 0011, … e mais 39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = run.Render(kPorFilial, {2026, 11}, c.choice);
    EXPECT_NE(text.find("\n        Emitido em 15/01/2027 09:30\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Filiais:"), c.branches ? text.find(c.branches) : std::string::npos) << text;
    if (c.branches) {
      EXPECT_NE(text.find(c.branches), std::string::npos) << text;
    }

    const std::string csv = TmpPath(std::string("cabecalho_") + c.what + ".csv");
    run.ExportSheet(kPorFilial, {2026, 11}, c.choice, csv);
    std::vector<std::string> head;
    std::istringstream in(ReadFile(csv));
    for (std::string l; std::getline(in, l) && l != "\r";) head.push_back(l.substr(0, l.size() - 1));
    std::vector<std::string> want = {"Resumo de faturamento por filial", "Competência: 11/2026      Período: 01/11/2026 a 30/11/2026"};
    if (c.branches) want.push_back(c.branches);
    want.push_back("Emitido em 15/01/2027 09:30");
    EXPECT_EQ(head, want);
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

std::string Tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput().toStdString();
}

// The text without its title line, the one line a chart report's text has
// of its own.
std::string WithoutTitle(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string l; std::getline(in, l);)
    if (l.find("Resumo de faturamento por") == std::string::npos) out += l + "\n";
  return out;
}

// The chart reports are their plain versions and a chart: the same text (the
// text rendering leaves charts out), and a PDF whose chart is drawn as
// vector paths, dark grey bars and no image.
TEST(Pdf, ChartReportsAreDrawnAsVectors) {
  TReportRunner& run = DemoRunner(kSqliteAdo);
  const struct {
    std::string plain, chart, title;
  } reports[] = {{kPorDia, kPorDiaGrafico, "Valor líquido por dia"},
                 {kPorFilial, kPorFilialGrafico, "Valor líquido por filial"}};
  for (const auto& r : reports) {
    const std::string text = run.Render(r.chart, {2026, 11}, kTodas);
    EXPECT_EQ(WithoutTitle(text), WithoutTitle(run.Render(r.plain, {2026, 11}, kTodas)));
    {
      // The headless run's --text: the same pages.
      const std::string txt = TmpPath("grafico.txt");
      const Qrddlgs::TPreviewToFileScope toFile(txt);
      run.Preview(r.chart, {2026, 11}, kTodas);
      EXPECT_EQ(ReadFile(txt), text);
    }
    const std::string pdf = TmpPath(std::filesystem::path(r.chart).stem().string() + ".pdf");
    run.ExportPdf(r.chart, {2026, 11}, kTodas, pdf);
    const QString file = QString::fromStdString(pdf);
    EXPECT_NE(Tool("pdftotext", {"-layout", file, "-"}).find(r.title), std::string::npos);
    // Only the header of the list: no image in the document.
    const std::string images = Tool("pdfimages", {"-list", file});
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
    // The last page, where the chart is, has its bars' dark grey.
    const std::string pages = Tool("pdfinfo", {file});
    const std::string n = pages.substr(pages.find("Pages:") + 6, pages.find('\n', pages.find("Pages:")) - pages.find("Pages:") - 6);
    const QString png = QString::fromStdString(TmpPath("chart-page"));
    Tool("pdftoppm", {"-r", "40", "-gray", "-png", "-singlefile", "-f", QString::fromStdString(n).trimmed(), "-l",
                     QString::fromStdString(n).trimmed(), file, png});
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    long grey = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) grey += std::abs(qGray(page.pixel(x, y)) - 90) < 25;
    EXPECT_GT(grey, 1000) << r.chart;
    if (const char* keep = std::getenv("KEEP_PDF")) QFile::copy(file, QString(keep) + "-" + QFileInfo(file).fileName());
    // The preview window at the chart, for the eye (QT_SCALE_FACTOR=2 for a
    // screen of twice the density).
    if (const char* shot = std::getenv("PREVIEW_PNG")) {
      run.Preview(r.chart, {2026, 11}, kTodas);
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "ReportPreview" && w->isVisible()) {
          w->resize(1000, 820);
          for (int i = 0; i < 5; ++i) QApplication::processEvents();
          for (QScrollBar* bar : w->findChildren<QScrollBar*>())
            bar->setValue(bar->orientation() == Qt::Vertical ? bar->maximum() : bar->minimum());
          for (int i = 0; i < 5; ++i) QApplication::processEvents();
          w->grab().save(QString(shot) + "-" + QFileInfo(file).baseName() + ".png");
          w->close();
        }
    }
  }
}

// The workbook's chart as an independent reader sees it: the chart's kind
// and ranges, how many charts the table's sheet holds, and each point's
// formula worked out from the table's cells against the value written.
const char* const kChartReadBack = R"(
import re, sys, zipfile, openpyxl
f = sys.argv[1]
z = zipfile.ZipFile(f)
charts = sorted(n for n in z.namelist() if re.match(r'xl/charts/chart\d+\.xml$', n))
print('charts', len(charts))
x = z.read(charts[0]).decode()
print('kind', 'bar' if '<c:barDir val="bar"/>' in x else 'col', 'text' if '<c:cat><c:strRef>' in x else 'numbers')
for r in re.findall(r'<c:f>([^<]*)</c:f>', x):
    print('ref', r)
wb = openpyxl.load_workbook(f)
cached = openpyxl.load_workbook(f, data_only=True)
table = wb.worksheets[0]
print('on-table', len(table._charts))
pts, cpts = wb['Dados do gráfico'], cached['Dados do gráfico']
def cells(ref):
    sheet, rng = ref.rsplit('!', 1)
    c = wb[sheet[1:-1].replace("''", "'")][rng.replace('$', '')]
    return [c] if not isinstance(c, tuple) else [y for row in c for y in (row if isinstance(row, tuple) else (row,))]
total = 0
for r in range(2, pts.max_row + 1):
    f = pts.cell(r, 2).value
    if isinstance(f, str):
        refs = re.findall(r"'(?:[^']|'')*'![$A-Z0-9:]+", f)
        v = sum(c.value for ref in refs for c in cells(ref))
    else:
        v = f
    if abs(v - cpts.cell(r, 2).value) > 0.005:
        print('mismatch', r, f, v, cpts.cell(r, 2).value)
    total += v
grand = [c.value for c in table['G'] if isinstance(c.value, (int, float))][-1]
print('points', pts.max_row - 1, 'total', 'ok' if abs(total - grand) < 0.005 else '%r != %r' % (total, grand))
)";

std::string ChartReadBack(const std::string& xlsx) {
  return Tool("/usr/bin/python3", {"-c", kChartReadBack, QString::fromStdString(xlsx)});
}

// The workbook of a chart report carries a native chart over a sheet of its
// points, each a formula of the table's cells; the CSV file is the plain
// report's.
TEST(Sheet, ChartReportsCarryANativeChart) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3 (scripts/setup.sh installs it)";
  TReportRunner& run = DemoRunner(kSqliteAdo);
  const struct {
    std::string plain, chart, kind;
    int points;
  } reports[] = {{kPorDia, kPorDiaGrafico, "col", 30}, {kPorFilial, kPorFilialGrafico, "bar", 21}};
  for (const auto& r : reports) {
    const std::string xlsx = TmpPath(std::filesystem::path(r.chart).stem().string() + ".xlsx");
    run.ExportSheet(r.chart, {2026, 11}, kTodas, xlsx);
    const std::string out = ChartReadBack(xlsx);
    const std::string last = std::to_string(r.points + 1);
    EXPECT_NE(out.find("charts 1\nkind " + r.kind + " text\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ref 'Dados do gráfico'!$A$2:$A$" + last + "\nref 'Dados do gráfico'!$B$2:$B$" + last + "\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("on-table 1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("mismatch"), std::string::npos) << out;
    EXPECT_NE(out.find("points " + std::to_string(r.points) + " total ok"), std::string::npos) << out;
    // No chart in a CSV file: the plain report's lines under another title.
    const std::string csv = TmpPath("grafico.csv"), plain = TmpPath("simples.csv");
    run.ExportSheet(r.chart, {2026, 11}, kTodas, csv);
    run.ExportSheet(r.plain, {2026, 11}, kTodas, plain);
    const std::string a = ReadFile(csv), b = ReadFile(plain);
    EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));
    if (const char* keep = std::getenv("KEEP_PDF")) QFile::copy(QString::fromStdString(xlsx), QString(keep) + "-" + QFileInfo(QString::fromStdString(xlsx)).fileName());
  }
}

}  // namespace

// ---------------------------------------------------------------- exact money

namespace money {

constexpr long long kMax = 999999999999999LL;  // 9.999.999.999.999,99, NUMERIC(15,2) at its largest

TInvoice At(const std::string& filial, int nr, int day, long long bruto, long long desconto, long long impostos) {
  return TInvoice{filial, nr, 2026, 11, day, 12, 0, 0, bruto, desconto, impostos, 'N'};
}

// A database of its own per engine, made once; extra runs on it afterwards.
TReportRunner& DataRunner(const TEngine& e, const std::string& name, const std::vector<TInvoice>& rows,
                          const std::function<void(TCustomConnection&)>& extra = nullptr) {
  auto& r = Runners()[name + "_" + e.name];
  if (!r) {
    const std::string path = TmpPath(name + "_" + e.name + (e.driver == TDbDriver::Firebird ? ".fdb" : ".db"));
    Create(e.driver, path, rows);
    if (extra) extra(*Open(e.driver, path));
    r = std::make_unique<TReportRunner>(e, path);
  }
  return *r;
}

// Both reports print the sums of the invoices' cents, added here in integers,
// and so agree with each other whatever the grouping.
void ExpectExact(TReportRunner& run, TMonth m, const TChoice& c, const std::map<std::string, TTotals>& expected) {
  std::string text = run.Render(kPorFilial, m, c);
  TRendered branch = Parse(text, "Total geral");
  EXPECT_EQ(Describe(branch.lines), Describe(expected)) << text;
  ASSERT_TRUE(branch.hasGrand) << text;
  EXPECT_EQ(ToString(branch.grand), ToString(Sum(expected))) << text;
  text = run.Render(kPorDia, m, c);
  TRendered day = Parse(text, "Total do mês");
  ASSERT_TRUE(day.hasGrand) << text;
  EXPECT_EQ(ToString(day.grand), ToString(Sum(expected))) << text;
  EXPECT_EQ(ToString(Sum(day.lines)), ToString(Sum(expected))) << text;
  // No value elided: the one "…" is the long list's in the header.
  const size_t list = text.find("Filiais: ");
  const size_t dots = text.find("…");
  EXPECT_TRUE(dots == std::string::npos || (list < dots && text.find('\n', list) > dots && text.find("…", dots + 1) == std::string::npos)) << text;
}

// The name on the line of its code, whole or cut in two over two lines.
bool NamePrintedWhole(const std::string& text, const std::string& code, const std::string& name) {
  std::istringstream in(text);
  std::vector<std::vector<std::string>> lines;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    lines.emplace_back();
    for (std::string t; w >> t;) lines.back().push_back(t);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() < 2 || lines[i][0] != code) continue;
    if (lines[i][1] == name) return true;
    for (size_t j = i + 1; j < lines.size(); ++j)
      if (!lines[j].empty()) return lines[j].size() == 1 && lines[i][1] + lines[j][0] == name;
  }
  return false;
}

class ExactMoney : public ::testing::TestWithParam<TEngine> {};

// 0,01; ten invoices at the column's largest value in every amount (the net
// at its most negative); sums past 10^12 and past 10^15 reais; the days mix
// the branches, so that the two reports group the same invoices apart.
std::vector<TInvoice> AmountRows() {
  std::vector<TInvoice> rows;
  int nr = 0;
  auto add = [&](const char* filial, int n, long long bruto, long long desconto, long long impostos) {
    for (int k = 0; k < n; ++k, ++nr) rows.push_back(At(filial, nr + 1, 1 + nr % 28, bruto, desconto, impostos));
  };
  add("0001", 1, 1, 0, 0);
  add("0002", 10, kMax, kMax, kMax);
  add("0003", 3, 33333333333334LL, 0, 1);           // 1.000.000.000.000,02 of gross
  add("0004", 150, 666666666666667LL, 1, 0);        // 1.000.000.000.000.000,50 of gross
  return rows;
}

TEST_P(ExactMoney, SumsAreExactToTheCentAtAnySize) {
  const std::vector<TInvoice> rows = AmountRows();
  TReportRunner& run = DataRunner(GetParam(), "valores", rows);
  ExpectExact(run, {2026, 11}, kTodas, Expected(rows, {2026, 11}, nullptr));
  const std::string text = run.Render(kPorFilial, {2026, 11}, kTodas);
  EXPECT_NE(text.find("99.999.999.999.999,90"), std::string::npos) << text;
  EXPECT_NE(text.find("-99.999.999.999.999,90"), std::string::npos) << text;
  EXPECT_NE(text.find("1.000.000.000.000.000,50"), std::string::npos) << text;
}

// SQLite keeps what another program wrote: each amount counts as its value
// rounded to the cent, half away from zero, in every grouping.
TEST(ExactMoneySqlite, SubCentValuesStoredOnSqliteCountRoundedToTheCent) {
  struct Stored {
    const char* literal;
    long long cents;
  } const stored[] = {{"2.675", 268},  {"0.005", 1},           {"1.005", 101},   {"0.004", 0},
                      {"-2.675", -268}, {"'0.015'", 2},        {"7", 700},        {"1234567.125", 123456713},
                      {"0.005", 1},     {"9999999999999.994", kMax}, {"0.125", 13}, {"0.0049999", 0}};
  std::vector<TInvoice> rows;
  int nr = 0;
  for (const Stored& s : stored) {
    ++nr;
    rows.push_back(At(nr % 2 ? "0001" : "0002", nr, 1 + nr % 3, s.cents, 0, 0));
  }
  TReportRunner& run = DataRunner(kSqliteAdo, "subcentavos", rows, [&](TCustomConnection& c) {
    for (size_t i = 0; i < std::size(stored); ++i)
      c.ExecSQL(std::string("UPDATE NOTAFISCAL SET VLBRUTO = ") + stored[i].literal + ", VLLIQUIDO = " +
                stored[i].literal + " WHERE NRNOTA = " + std::to_string(i + 1));
  });
  ExpectExact(run, {2026, 11}, kTodas, Expected(rows, {2026, 11}, nullptr));
}

// Totals past the int64 range of cents (an 18-digit decimal) fail naming
// the column; every branch and every day still fits.
TEST_P(ExactMoney, TotalsPastTheExactRangeFailNamingTheColumn) {
  std::vector<TInvoice> rows;
  for (int k = 0; k < 10000; ++k) rows.push_back(At(k % 2 ? "0001" : "0002", k + 1, 1 + k % 2, kMax, 0, 0));
  TReportRunner& run = DataRunner(GetParam(), "estouro", rows);
  for (const std::string& def : {kPorFilial, kPorDia}) {
    try {
      const std::string text = run.Render(def, {2026, 11}, kTodas);
      ADD_FAILURE() << def << " printed\n" << text;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("'Valor bruto' (VLBRUTO)"), std::string::npos) << e.what();
    }
  }
}

// Every column at its widest: a code of four letters, a name of 30 (the
// schema's largest, of the widest letter), thousands of invoices, each
// amount at the column's largest, so that the month's totals run to 26
// characters and the net to 27. Nothing is cut on the text page or in the PDF.
TEST_P(ExactMoney, EveryColumnAtItsWidestPrintsWhole) {
  const std::string name(30, 'W');
  std::vector<TInvoice> rows;
  for (int k = 0; k < 9223; ++k) rows.push_back(At("WWWW", k + 1, 30, kMax, kMax, kMax));
  TReportRunner& run = DataRunner(GetParam(), "largura", {}, [&](TCustomConnection& c) {
    c.ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('WWWW', '" + name + "')");
    InsertInvoices(c, rows);
  });
  const auto expected = Expected(rows, {2026, 11}, nullptr);
  ExpectExact(run, {2026, 11}, kTodas, expected);
  const std::vector<std::string> figures = {"92.229.999.999.999.907,77", "-92.229.999.999.999.907,77", "9.223"};
  for (const std::string& def : {kPorFilial, kPorDia}) {
    SCOPED_TRACE(def);
    const std::string text = run.Render(def, {2026, 11}, kTodas);
    for (const std::string& f : figures) EXPECT_NE(text.find(" " + f), std::string::npos) << f << "\n" << text;
    if (def == kPorFilial) { EXPECT_TRUE(NamePrintedWhole(text, "WWWW", name)) << text; }

    const std::string pdf = TmpPath(std::string("largura_") + GetParam().name + (def == kPorFilial ? "_01" : "_02") + ".pdf");
    run.ExportPdf(def, {2026, 11}, kTodas, pdf);
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const std::string shown = p.readAllStandardOutput().toStdString();
    for (const std::string& f : figures) EXPECT_NE(shown.find(f), std::string::npos) << f << "\n" << shown;
    if (def == kPorFilial) { EXPECT_TRUE(NamePrintedWhole(shown, "WWWW", name)) << shown; }
    EXPECT_EQ(shown.find("…"), std::string::npos) << shown;
    if (const char* keep = std::getenv("KEEP_PDF"))
      QFile::copy(QString::fromStdString(pdf), QString::fromStdString(std::string(keep) + "/" + QFileInfo(QString::fromStdString(pdf)).fileName().toStdString()));
  }
}

// A name of the column's full size, in an ordinary month, prints whole on
// the portrait page.
TEST_P(ExactMoney, ThirtyCharacterBranchNamePrintsWhole) {
  const std::string name = "Filial São José do Rio Preto 2";  // 30 characters
  ASSERT_EQ(QString::fromStdString(name).size(), 30);
  const std::vector<TInvoice> rows = {At("0005", 1, 3, 123456, 100, 2000)};
  TReportRunner& run = DataRunner(GetParam(), "nome", {}, [&](TCustomConnection& c) {
    c.ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0005', '" + name + "')");
    InsertInvoices(c, rows);
  });
  const std::string text = run.Render(kPorFilial, {2026, 11}, kTodas);
  EXPECT_NE(text.find("0005   " + name), std::string::npos) << text;
  EXPECT_EQ(text.find('\f'), std::string::npos) << text;
  ExpectExact(run, {2026, 11}, kTodas, Expected(rows, {2026, 11}, nullptr));
}

// A company of 173 branches billing some R$ 85 million a month: names of up
// to 30 characters, figures of eight digits before the comma. The portrait
// page holds it all: every name on the line of its code, the grand total's
// caption beside its figures, the rules ending at the last column; on the
// text page and in the PDF alike.
TEST(BigCompany, OneHundredSeventyThreeBranchesOnPortrait) {
  std::vector<std::pair<std::string, std::string>> branches;
  for (int k = 1; k <= 173; ++k) {
    char code[8];
    std::snprintf(code, sizeof code, "%04d", k);
    std::string name = "Filial Extra " + std::to_string(k);
    if (k % 7 == 0) name = "Filial São José dos Campos " + std::to_string(k);  // 30 characters from 100 on
    branches.emplace_back(code, name);
  }
  std::vector<TInvoice> rows;
  int nr = 0;
  for (const auto& [code, name] : branches)
    for (int i = 0; i < 40; ++i, ++nr) rows.push_back(At(code, nr + 1, 1 + nr % 28, 1228699 + nr % 1000, 2500, 212345));
  rows.push_back(At("0001", ++nr, 15, 1234567890, 0, 0));  // 12.345.678,90 in one invoice
  TReportRunner& run = DataRunner(kSqliteAdo, "grande", {}, [&](TCustomConnection& c) {
    TParams p;
    p.Add("C", ftString);
    p.Add("N", ftString);
    c.ExecSQL("DELETE FROM FILIAL");  // the fixture's own four
    for (const auto& [code, name] : branches) {
      p.ParamByName("C").SetAsString(code);
      p.ParamByName("N").SetAsString(name);
      c.ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (:C, :N)", &p);
    }
    InsertInvoices(c, rows);
  });
  const auto expected = Expected(rows, {2026, 11}, nullptr);
  const std::string bruto = Qrreport::FormatCents(Sum(expected).bruto, 2, true);
  ASSERT_EQ(bruto.size(), 13u) << bruto;  // eight digits before the comma

  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  const auto check = [&](const std::string& text, bool pdf) {
    const std::vector<std::string> all = lines(text);
    for (const auto& [code, name] : branches) {
      bool whole = false;
      for (const std::string& l : all) whole = whole || (l.find(code + " ") != std::string::npos && l.find(name) != std::string::npos);
      EXPECT_TRUE(whole) << code << " " << name;
    }
    bool totalOnOneLine = false;
    for (const std::string& l : all)
      totalOnOneLine = totalOnOneLine || (l.find("Total geral (filiais: 173)") != std::string::npos && l.find(bruto) != std::string::npos);
    EXPECT_TRUE(totalOnOneLine) << text;
    if (pdf) return;
    // Every rule ends where the last column's caption does.
    size_t end = 0;
    for (const std::string& l : all)
      if (l.find("Valor líquido") != std::string::npos) end = QString::fromStdString(l).size();
    ASSERT_GT(end, 0u);
    for (const std::string& l : all)
      if (l.find("---") != std::string::npos) {
        EXPECT_EQ(static_cast<size_t>(QString::fromStdString(l).size()), end) << l;
      }
  };
  SCOPED_TRACE("text");
  check(run.Render(kPorFilial, {2026, 11}, kTodas), false);

  const std::string pdf = TmpPath("grande.pdf");
  run.ExportPdf(kPorFilial, {2026, 11}, kTodas, pdf);
  QProcess info;
  info.start("pdfinfo", {QString::fromStdString(pdf)});
  ASSERT_TRUE(info.waitForFinished(30000));
  EXPECT_NE(info.readAllStandardOutput().indexOf("595 x 842 pts (A4)"), -1);  // portrait
  QProcess p;
  p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
  ASSERT_TRUE(p.waitForFinished(30000));
  SCOPED_TRACE("pdf");
  check(p.readAllStandardOutput().toStdString(), true);
  if (const char* keep = std::getenv("KEEP_PDF")) QFile::copy(QString::fromStdString(pdf), keep);
  // The chart's rest holds 153 branches, in runs of the table's rows.
  if (std::filesystem::exists("/usr/bin/python3")) {
    const std::string xlsx = TmpPath("grande-grafico.xlsx");
    run.ExportSheet(kPorFilialGrafico, {2026, 11}, kTodas, xlsx);
    const std::string out = ChartReadBack(xlsx);
    EXPECT_EQ(out.find("mismatch"), std::string::npos) << out;
    EXPECT_NE(out.find("points 21 total ok"), std::string::npos) << out;
  }
  // The preview window over it, for the eye.
  if (const char* shot = std::getenv("PREVIEW_PNG")) {
    run.Preview(kPorFilial, {2026, 11}, kTodas);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "ReportPreview" && w->isVisible()) {
        w->resize(1000, 820);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        for (QScrollBar* bar : w->findChildren<QScrollBar*>()) bar->setValue(bar->minimum());  // the page's top
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        w->grab().save(shot);
        w->close();
      }
  }
}

// 10,000 branches chosen at once: one list string of some 50,000 characters,
// bound as one value.
TEST_P(ExactMoney, TenThousandBranchesAtOnce) {
  std::vector<std::string> codes;
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int k = 0; k < 10000; ++k) codes.push_back(std::string("B") + digits[k / 1296] + digits[k / 36 % 36] + digits[k % 36]);
  std::vector<TInvoice> rows;
  for (int k = 0; k < 10000; k += 997) rows.push_back(At(codes[static_cast<size_t>(k)], k + 1, 1 + k % 28, 1000 + k, 0, k));
  rows.push_back(At("0001", 20000, 5, 777, 0, 0));  // not chosen
  TReportRunner& run = DataRunner(GetParam(), "dezmil", {}, [&](TCustomConnection& c) {
    TParams p;
    p.Add("C", ftString);
    c.StartTransaction();
    for (const std::string& code : codes) {
      p.ParamByName("C").SetAsString(code);
      c.ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (:C, 'Filial ' || :C)", &p);
    }
    c.Commit();
    InsertInvoices(c, rows);
  });
  const std::string list = Listas::EncodeKeyList(codes);
  ASSERT_GT(list.size(), 50000u);
  ExpectExact(run, {2026, 11}, Lista(list), Expected(rows, {2026, 11}, &codes));
}

// The first and the last month the month field takes, with the first and
// last second of each, report on both engines with years of four digits.
TEST_P(ExactMoney, FirstAndLastMonthsOfTheField) {
  std::vector<TInvoice> rows;
  for (const TInvoice& i : Invoices({{1, 1}, {9999, 12}}))
    if (i.y >= 1 && i.y <= 9999) rows.push_back(i);
  TReportRunner& run = DataRunner(GetParam(), "extremos", rows);
  for (const TMonth m : {TMonth{1, 1}, TMonth{9999, 12}}) {
    SCOPED_TRACE(std::to_string(m.mo) + "/" + std::to_string(m.y));
    const auto expected = Expected(rows, m, nullptr);
    ASSERT_EQ(expected.size(), 3u);
    ExpectExact(run, m, kTodas, expected);
    ExpectExact(run, m, Lista("|0001|0002|0003|"), expected);
    const std::string header = m.y == 1 ? "Competência: 01/0001      Período: 01/01/0001 a 31/01/0001"
                                        : "Competência: 12/9999      Período: 01/12/9999 a 31/12/9999";
    const std::string day = run.Render(kPorDia, m, kTodas);
    EXPECT_NE(day.find(header), std::string::npos) << day;
    EXPECT_NE(day.find(m.y == 1 ? "31/01/0001" : "31/12/9999"), std::string::npos) << day;
    EXPECT_NE(run.Render(kPorFilial, m, kTodas).find(header), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ExactMoney, ::testing::Values(kSqliteAdo, kFirebirdIb),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace money
