// The host on a real PostgreSQL server: connection strings, the schema's
// routines, the screen's branch query, both billing summary reports against
// SQLite and independent sums for the same demo seed, the demo load, the
// headless run, the faults a server brings (stopped, dropped, refusing), and
// many desks reporting while invoices come in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "Adoibquery.h"
#include "Connection.h"
#include "DemoDb.h"
#include "Issued.h"
#include "Listas.h"
#include "Loopback.h"
#include "PgServer.h"
#include "Postgres.h"
#include "Qrddlgs.h"
#include "ReportFixture.h"
#include "Schema.h"
#include "Sysutils.h"

using namespace PgTest;

namespace {

const std::string kSource = TEST_SOURCE_DIR;
const std::string kPorFilial = kSource + "/reports/fai13000-01-filial.rpt";
const std::string kPorDia = kSource + "/reports/fai13000-02-dia.rpt";

class Env : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_postgres";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Demo data for a database on the server.
DemoDb::TOptions PgDemo(const std::string& conninfo, int64_t invoices) {
  DemoDb::TOptions o;
  o.driver = TDbDriver::PostgreSQL;
  o.path = conninfo;
  o.invoices = invoices;
  return o;
}

std::vector<std::vector<Variant>> Rows(TCustomConnection& c, const std::string& sql, const TParams* params = nullptr) {
  TSQLDataSet ds(nullptr);
  ds.SetConnection(&c);
  ds.SetSQL(TStringList{sql});
  if (params)
    for (int i = 0; i < params->Count(); ++i) {
      ds.ParamByName(params->Items(i).Name()).SetDataType(params->Items(i).DataType());
      ds.ParamByName(params->Items(i).Name()).SetAsVariant(params->Items(i).Value());
    }
  ds.Open();
  std::vector<std::vector<Variant>> out;
  for (int r = 0; r < ds.RowCount(); ++r) {
    std::vector<Variant> row;
    for (int col = 0; col < ds.FieldCount(); ++col) row.push_back(ds.Cell(r, col));
    out.push_back(row);
  }
  return out;
}

// A report run as a screen runs it: the designer dialog on the connection,
// the screen's four values, the ADO engine in force.
std::string Render(TADOConnection& c, const std::string& def, Fixture::TMonth m, bool todas,
                   const std::string& lista) {
  TComponent owner(nullptr);
  auto* dlg = new TReportDesignerDialog(&owner);
  dlg->SetADOConnection(&c);
  dlg->BeforeGetQueryParams = [&](TParams& p, bool&) {
    p.ParamByName("P_CDFILIAL").SetAsVariant(lista);
    p.ParamByName("P_TODOS").SetAsVariant(std::string(todas ? "T" : ""));
    p.ParamByName("P_DTINICIAL").SetAsDateTime(Sysutils::EncodeDate(m.y, m.mo, 1));
    p.ParamByName("P_DTFINAL").SetAsDateTime(Sysutils::EncodeDate(m.y, m.mo, Fixture::DaysIn(m.y, m.mo)));
  };
  const Db::TEngineScope ado(Db::TDBEngine::ADO);
  return dlg->RenderText(def);
}

std::string Describe(const std::map<std::string, Fixture::TTotals>& m) {
  std::string s;
  for (const auto& [k, t] : m) s += k + " " + Fixture::ToString(t) + "\n";
  return s;
}

// The texts of a query of the screen's definition ("SQL = ( ... )").
std::string FormStatement(const std::string& prop) {
  std::ifstream in(kSource + "/screen/TfrmResumoFat.form");
  std::string line, text;
  bool inside = false;
  const std::regex start("^\\s*" + prop + " = \\($"), piece("\"([^\"]*)\"");
  while (std::getline(in, line)) {
    if (!inside) {
      inside = std::regex_match(line, start);
      continue;
    }
    std::smatch m;
    if (std::regex_search(line, m, piece)) text += std::string(m[1]) + "\n";
    if (!line.empty() && line.back() == ')') break;
  }
  return text;
}

struct TProcResult {
  int rc;
  std::string out, err;
};
TProcResult RunHost(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromUtf8(FATURAMENTO_EXE), args);
  p.waitForFinished(300000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
          p.readAllStandardError().toStdString()};
}

}  // namespace

// ------------------------------------------------------------ connection strings

TEST(PgConnInfo, WhatLibpqIsGivenAndHowTheServerIsNamed) {
  struct Case {
    const char* database;
    const char* host;
    int port;
    const char* conninfo;  // null: refused
    const char* server;
  };
  const Case cases[] = {
      {"host=db1 port=5433 dbname=fat user=caixa", "", 0, "user='caixa' dbname='fat' host='db1' port='5433'",
       "host=db1 port=5433 dbname=fat"},
      // A word alone is a service of the service file.
      {"filial_sp", "", 0, "service='filial_sp'", "service=filial_sp"},
      // The settings' host and port come first; the string's own win.
      {"dbname=fat port=6000", "srv", 5432, "dbname='fat' host='srv' port='6000'", "host=srv port=6000 dbname=fat"},
      {"host=a,b target_session_attrs=read-write dbname=x", "", 0,
       "dbname='x' host='a,b' target_session_attrs='read-write'", "host=a,b dbname=x"},
      {"dbname='it''s' sslmode=require", "", 0, nullptr, nullptr},  // not libpq's quoting
      {"dbname='it\\'s' sslmode=require", "", 0, "dbname='it\\'s' sslmode='require'", "dbname=it's"},
      {"host=db1 dbname=fat password=segredo", "", 0, nullptr, nullptr},
      {"postgresql://caixa:segredo@db1/fat", "", 0, nullptr, nullptr},
      {"postgresql://caixa@db1:5439/fat", "", 0, "user='caixa' dbname='fat' host='db1' port='5439'",
       "host=db1 port=5439 dbname=fat"},
      {"host=db1 nosuchkeyword=1", "", 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    if (!c.conninfo) {
      try {
        Db::PgTarget(c.database, c.host, c.port);
        ADD_FAILURE() << "accepted";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos) << e.what();
      }
      continue;
    }
    Db::TPgTarget t = Db::PgTarget(c.database, c.host, c.port);
    EXPECT_EQ(t.conninfo, c.conninfo);
    EXPECT_EQ(t.server, c.server);
  }
}

// ------------------------------------------------------------ schema

TEST(PgSchema, KeyListSplitsAsTheHostDoes) {
  NEED_PG_SERVER();
  TDatabase db;
  auto c = Pg(db.ConnInfo());
  Schema::CreateTables(*c);
  const std::string lists[] = {"",         "|",          "||",        "|0001|",       "|0001|0002|",
                               "0001",     "|0001",      "0001|",     "|a||b|",       "|%7C|%25|",
                               "|%257C|",  "|%7c%|",     "|x' OR '1'='1|", "|0001|0001|", "|%%7C|"};
  for (const std::string& l : lists) {
    SCOPED_TRACE("'" + l + "'");
    TParams p;
    p.Add("L", ftString).SetAsString(l);
    std::vector<std::string> got;
    for (const auto& row : Rows(*c, "SELECT KEY FROM KEYLIST(:L)", &p)) got.push_back(row[0].AsString());
    EXPECT_EQ(got, Listas::DecodeKeyList(l));
  }
  TParams nul;
  nul.Add("L", ftString);
  EXPECT_TRUE(Rows(*c, "SELECT KEY FROM KEYLIST(:L)", &nul).empty());
}

// Both statements of the screen's branch query, as its definition holds
// them, with the parameter null (every branch) and given (that one).
TEST(PgSchema, ScreenBranchQueryWithNullAndGivenParameter) {
  NEED_PG_SERVER();
  TDatabase db;
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), {});
  auto c = Pg(db.ConnInfo());
  for (const char* prop : {"SQL", "SQL_IB"}) {
    const std::string sql = FormStatement(prop);
    SCOPED_TRACE(std::string(prop) + ": " + sql);
    ASSERT_NE(sql.find(":P_CDFILIAL"), std::string::npos);
    struct Case {
      std::optional<std::string> param;
      std::vector<std::string> codes;
    };
    const Case cases[] = {{std::nullopt, {"0001", "0002", "0003", "0004"}}, {"0002", {"0002"}}, {"9999", {}}};
    for (const Case& k : cases) {
      TParams p;
      TParam& par = p.Add("P_CDFILIAL", ftString);
      if (k.param) par.SetAsString(*k.param);
      std::vector<std::string> got;
      for (const auto& row : Rows(*c, sql, &p)) got.push_back(row[0].AsString() + " " + row[1].AsString());
      std::vector<std::string> want;
      for (const auto& [code, name] : Fixture::Branches())
        if (std::find(k.codes.begin(), k.codes.end(), code) != k.codes.end()) want.push_back(code + " " + name);
      EXPECT_EQ(got, want) << (k.param ? *k.param : "null");
    }
  }
}

// ------------------------------------------------------------ reports

// The fixture's invoices around month boundaries: both reports give the
// figures of the rows themselves for every choice of branches.
TEST(PgReports, BoundariesAndBranchChoices) {
  NEED_PG_SERVER();
  const std::vector<Fixture::TMonth> months = {{2026, 11}, {2026, 12}, {2028, 2}, {2027, 2}};
  const std::vector<Fixture::TInvoice> rows = Fixture::Invoices(months);
  TDatabase db;
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), rows);
  auto c = Pg(db.ConnInfo());
  struct Case {
    std::string lista;
    std::optional<std::vector<std::string>> codes;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"|0001|0003|", std::vector<std::string>{"0001", "0003"}},
      {"|0004|0002|", std::vector<std::string>{"0002", "0004"}},
      {Listas::EncodeKeyList({"0001|0002"}), std::vector<std::string>{}},
      {"|0002|0001' OR '1'='1|", std::vector<std::string>{"0002"}},
      {"|0001|0001|", std::vector<std::string>{"0001"}},
  };
  for (const Fixture::TMonth& m : months)
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(m.mo) + "/" + std::to_string(m.y) + " '" + k.lista + "'");
      const auto expected = Fixture::Expected(rows, m, k.codes ? &*k.codes : nullptr);
      Fixture::TTotals sum;
      for (const auto& [b, t] : expected) sum += t;
      const std::string branch = Render(*c, kPorFilial, m, !k.codes, k.lista);
      Fixture::TRendered r = Fixture::Parse(branch, "Total geral");
      EXPECT_EQ(Describe(r.lines), Describe(expected)) << branch;
      if (!expected.empty()) {
        EXPECT_EQ(Fixture::ToString(r.grand), Fixture::ToString(sum)) << branch;
      }
      Fixture::TRendered d = Fixture::Parse(Render(*c, kPorDia, m, !k.codes, k.lista), "Total do mês");
      if (!expected.empty()) {
        EXPECT_EQ(Fixture::ToString(d.grand), Fixture::ToString(sum));
      }
    }
}

// Amounts at the column's largest, sums past 10^15 reais, and the first and
// last months of the field: PostgreSQL's exact sums reach the page to the
// cent, the two reports agreeing.
TEST(PgReports, ExactSumsAndTheEdgesOfTheCalendar) {
  NEED_PG_SERVER();
  constexpr long long kMax = 999999999999999LL;  // 9.999.999.999.999,99
  std::vector<Fixture::TInvoice> rows;
  for (int k = 0; k < 150; ++k)
    rows.push_back({k % 2 ? "0001" : "0002", k + 1, 2026, 11, 1 + k % 28, 12, 0, 0, kMax, k % 3 ? kMax : 1, 0, 'N'});
  for (Fixture::TInvoice i : Fixture::Invoices({{1, 1}, {9999, 12}}))
    if (i.y >= 1 && i.y <= 9999) {
      i.nr += 1000;
      rows.push_back(i);
    }
  TDatabase db;
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), rows);
  auto c = Pg(db.ConnInfo());
  for (const Fixture::TMonth m : {Fixture::TMonth{2026, 11}, Fixture::TMonth{1, 1}, Fixture::TMonth{9999, 12}}) {
    SCOPED_TRACE(std::to_string(m.mo) + "/" + std::to_string(m.y));
    const auto expected = Fixture::Expected(rows, m, nullptr);
    ASSERT_FALSE(expected.empty());
    Fixture::TTotals sum;
    for (const auto& [b, t] : expected) sum += t;
    const std::string branch = Render(*c, kPorFilial, m, true, "");
    Fixture::TRendered r = Fixture::Parse(branch, "Total geral");
    EXPECT_EQ(Describe(r.lines), Describe(expected)) << branch;
    EXPECT_EQ(Fixture::ToString(r.grand), Fixture::ToString(sum)) << branch;
    const std::string day = Render(*c, kPorDia, m, true, "");
    EXPECT_EQ(Fixture::ToString(Fixture::Parse(day, "Total do mês").grand), Fixture::ToString(sum)) << day;
  }
}

// The same demo seed on SQLite and on the server: the same text from both
// reports, and the server's figures those of a plain SUM with literal bounds.
TEST(PgReports, DemoFiguresEqualSqliteAndIndependentSums) {
  NEED_PG_SERVER();
  QTemporaryDir tmp;
  TDatabase db;
  DemoDb::TOptions o;
  o.invoices = 20000;
  o.seed = 7;
  o.path = (tmp.path() + "/demo.db").toStdString();
  DemoDb::Create(o);
  o.driver = TDbDriver::PostgreSQL;
  o.path = db.ConnInfo();
  DemoDb::Create(o);
  TADOConnection lite(nullptr);
  lite.SetDatabaseName((tmp.path() + "/demo.db").toStdString());
  auto pg = Pg(db.ConnInfo());
  // Both engines' pages say the same moment of issue.
  const Sysutils::TClockScope clock(Sysutils::FixedClock(Sysutils::EncodeDate(2027, 1, 15) + Sysutils::EncodeTime(9, 30, 0)));
  const std::vector<std::string> two = {"0001", "0002"};
  for (const Fixture::TMonth& m : std::vector<Fixture::TMonth>{{2026, 11}, {2024, 2}, {2026, 12}, {2022, 1}})
    for (bool todas : {true, false}) {
      SCOPED_TRACE(std::to_string(m.mo) + "/" + std::to_string(m.y) + (todas ? " todas" : " lista"));
      const std::string lista = todas ? "" : "|0001|0002|";
      for (const std::string& def : {kPorFilial, kPorDia})
        EXPECT_EQ(Render(*pg, def, m, todas, lista), Render(lite, def, m, todas, lista)) << def;
      const auto expected = Fixture::Independent(*pg, m, todas ? nullptr : &two);
      ASSERT_GE(expected.size(), todas ? 30u : 2u);
      Fixture::TRendered r = Fixture::Parse(Render(*pg, kPorFilial, m, todas, lista), "Total geral");
      EXPECT_EQ(Describe(r.lines), Describe(expected));
    }
}

// ------------------------------------------------------------ demo load

TEST(PgDemoDb, RefusesADatabaseThatHoldsTheSchemaUnlessReplacing) {
  NEED_PG_SERVER();
  TDatabase db;
  DemoDb::TOptions o = PgDemo(db.ConnInfo(), 300);
  EXPECT_EQ(DemoDb::Create(o).invoices, 300);
  auto c = Pg(db.ConnInfo());
  auto count = [&] { return Rows(*c, "SELECT COUNT(*) FROM NOTAFISCAL")[0][0].AsInteger(); };
  o.invoices = 100;
  EXPECT_THROW(DemoDb::Create(o), EDatabaseError);
  EXPECT_EQ(count(), 300) << "the refused load touched nothing";
  o.replace = true;
  EXPECT_EQ(DemoDb::Create(o).invoices, 100);
  EXPECT_EQ(count(), 100);
}

// The command line: demo-db on the server and on a file with one seed, then
// the headless run prints the same pages on both and writes the PDF.
TEST(PgHeadless, RunPrintsTheFiguresOfSqliteForTheSameSeed) {
  NEED_PG_SERVER();
  QTemporaryDir tmp;
  TDatabase db;
  const QString conn = QString::fromStdString(db.ConnInfo());
  const QString file = tmp.path() + "/demo.db";
  TProcResult made = RunHost({"demo-db", "--engine", "postgresql", "--database", conn, "--seed", "3"});
  ASSERT_EQ(made.rc, 0) << made.err;
  TProcResult again = RunHost({"demo-db", "--engine", "postgresql", "--database", conn, "--seed", "3"});
  EXPECT_EQ(again.rc, 2);
  EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;
  ASSERT_EQ(RunHost({"demo-db", "--seed", "3", file}).rc, 0);
  auto run = [&](const QStringList& db, const QString& out, const QString& kind) {
    return RunHost(QStringList{"run", "FAI13000"} + db +
                   QStringList{"--month", "11/2026", "--lista", "0001,0002", kind, out});
  };
  const QStringList onPg = {"--engine", "postgresql", "--database", conn};
  TProcResult t1 = run(onPg, tmp.path() + "/pg.txt", "--text");
  ASSERT_EQ(t1.rc, 0) << t1.err;
  TProcResult t2 = run({"--engine", "sqlite", "--database", file}, tmp.path() + "/lite.txt", "--text");
  ASSERT_EQ(t2.rc, 0) << t2.err;
  auto read = [](const QString& p) {
    std::ifstream in(p.toStdString());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string text = read(tmp.path() + "/pg.txt");
  EXPECT_NE(text.find("0002"), std::string::npos);
  EXPECT_EQ(WithoutIssueMoment(text), WithoutIssueMoment(read(tmp.path() + "/lite.txt")));
  TProcResult pdf = run(onPg, tmp.path() + "/out.pdf", "--preview");
  EXPECT_EQ(pdf.rc, 0) << pdf.err;
  EXPECT_TRUE(QFile::exists(tmp.path() + "/out.pdf"));
}

// ------------------------------------------------------------ faults

namespace {
std::string PortOf(const std::string& conninfo) {
  std::smatch m;
  std::regex_search(conninfo, m, std::regex("port=([0-9]+)"));
  return m[1];
}
}  // namespace

// Each way a connection is refused has its own message, naming the server
// and never the password; a headless run ends with exit code 2.
TEST(PgFaults, EachRefusalHasItsOwnMessageAndExitCode2) {
  NEED_PG_SERVER();
  TDatabase db;
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), {});
  const std::string server = ServerConnInfo();
  Exec(db.ConnInfo(), "DROP ROLE IF EXISTS faturamento_senha");
  Exec(db.ConnInfo(), "CREATE ROLE faturamento_senha LOGIN PASSWORD 'certa-123'");
  Exec(db.ConnInfo(), "GRANT SELECT ON ALL TABLES IN SCHEMA public TO faturamento_senha");
  Loopback::TForeignListener wrong;
  const std::string port = PortOf(server);
  struct Case {
    const char* what;
    std::string conninfo;
    const char* password;
    std::string message;
  };
  const Case cases[] = {
      {"unknown database", server + " dbname=nao_existe_xyz", nullptr,
       "O banco de dados não existe no servidor PostgreSQL (host=127.0.0.1 port=" + port + " dbname=nao_existe_xyz)"},
      {"wrong password", db.ConnInfo() + " user=faturamento_senha", "errada-456",
       "Usuário ou senha recusados pelo servidor PostgreSQL (host=127.0.0.1 port=" + port + " dbname=" + db.Name() + ")"},
      {"unknown user", db.ConnInfo() + " user=ninguem_xyz", nullptr, "Usuário ou senha recusados"},
      {"no server", "host=127.0.0.1 port=" + std::to_string(Loopback::ClosedPort()) + " dbname=x", nullptr,
       "não está respondendo"},
      {"not PostgreSQL", "host=127.0.0.1 port=" + std::to_string(wrong.Port()) + " dbname=x", "errada-456",
       "não é um servidor PostgreSQL"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (k.password) env.insert("PGPASSWORD", k.password);
    QTemporaryDir tmp;
    TProcResult r = RunHost({"run", "FAI13000", "--engine", "postgresql", "--database",
                             QString::fromStdString(k.conninfo), "--month", "11/2026", "--todas", "--text",
                             tmp.path() + "/x.txt"},
                            env);
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("errada-456"), std::string::npos) << r.err;
  }
  // The right password, from PGPASSWORD only, opens it.
  setenv("PGPASSWORD", "certa-123", 1);
  auto c = Pg(db.ConnInfo() + " user=faturamento_senha");
  EXPECT_EQ(Rows(*c, "SELECT COUNT(*) FROM FILIAL")[0][0].AsInteger(), 4);
  c->Close();
  unsetenv("PGPASSWORD");
  Exec(db.ConnInfo(), "DROP OWNED BY faturamento_senha");
  Exec(db.ConnInfo(), "DROP ROLE faturamento_senha");
}

// On a cluster of the test's own: a report action with the server down when
// the host starts, stopped between two actions, a connection the server
// dropped, and each time the next action after the server is back works on
// the same connection, without a new host.
TEST(PgFaults, ServerStoppedAndStartedUnderARunningHost) {
  NEED_PG_INSTALLED();
  TCluster cluster;
  ASSERT_TRUE(cluster.Started());
  TDatabase db(cluster.ConnInfo());
  const std::vector<Fixture::TMonth> months = {{2026, 11}};
  const auto rows = Fixture::Invoices(months);
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), rows);
  const std::string want = Describe(Fixture::Expected(rows, months[0], nullptr));
  auto figures = [&](TADOConnection& c) {
    return Describe(Fixture::Parse(Render(c, kPorFilial, months[0], true, ""), "Total geral").lines);
  };
  auto failsNamingTheServer = [&](TADOConnection& c) {
    try {
      figures(c);
      ADD_FAILURE() << "the report ran with the server down";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("host=127.0.0.1 port=" + std::to_string(cluster.Port())),
                std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("não está respondendo"), std::string::npos) << e.what();
    }
  };

  auto c = Pg(db.ConnInfo());
  cluster.Stop();
  failsNamingTheServer(*c);  // down before the first action
  cluster.Start();
  EXPECT_EQ(figures(*c), want);

  cluster.Stop();  // between two actions
  failsNamingTheServer(*c);
  failsNamingTheServer(*c);
  cluster.Start();
  EXPECT_EQ(figures(*c), want);

  // A connection the server dropped is opened again without a word.
  const int64_t before = Rows(*c, "SELECT pg_backend_pid()")[0][0].AsInteger();
  Exec(cluster.ConnInfo(), "SELECT pg_terminate_backend(" + std::to_string(before) + ")");
  EXPECT_EQ(figures(*c), want);
  EXPECT_NE(Rows(*c, "SELECT pg_backend_pid()")[0][0].AsInteger(), before);

  // A transaction the drop took with it is never replayed; the next one
  // runs on a fresh connection.
  c->StartTransaction();
  c->ExecSQL("UPDATE FILIAL SET NMCIDADE = 'x'");
  Exec(cluster.ConnInfo(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db.Name() +
                               "' AND pid <> pg_backend_pid()");
  EXPECT_THROW(c->ExecSQL("UPDATE FILIAL SET SGUF = 'SP'"), EDatabaseError);
  EXPECT_THROW(c->Commit(), EDatabaseError);
  EXPECT_EQ(Rows(*c, "SELECT COUNT(*) FROM FILIAL WHERE NMCIDADE = 'x'")[0][0].AsInteger(), 0);
  c->StartTransaction();
  c->ExecSQL("UPDATE FILIAL SET NMCIDADE = 'y'");
  c->Commit();
  c->Close();
}

// ------------------------------------------------------------ many desks

namespace {
// Runs the host as its own process, its output in files; returns the exit code.
int Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  std::vector<char*> argv;
  std::string exe = FATURAMENTO_EXE;
  argv.push_back(exe.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// Eight desks run the by-branch report headless in a loop on one database
// while a ninth session writes invoices: each committed transaction adds two
// invoices of 1,00 to branch 0001, each rolled-back one an invoice of
// 1.000,00. Every report must show a whole number of committed transactions,
// at least those committed before it started and at most those committed
// before it ended, and nothing rolled back. The desks' sessions run with a
// lock timeout of one second, so a run that waited longer on a lock fails.
TEST(PgDesks, EightDesksReportWhileOneWrites) {
  NEED_PG_SERVER();
  TDatabase db;
  DemoDb::Create(PgDemo(db.ConnInfo(), 5000));
  const Fixture::TMonth nov{2026, 11};
  const Fixture::TTotals base = Fixture::Independent(*Pg(db.ConnInfo()), nov, nullptr)["0001"];

  std::atomic<int> committed{0}, rolledBack{0};
  std::atomic<bool> done{false};
  std::atomic<double> longestLockWait{0};
  std::string writerError;
  std::thread writer([&] {
    try {
      auto w = Pg(db.ConnInfo());
      auto watch = Pg(db.ConnInfo());
      TParams p;
      p.Add("NR", ftInteger);
      p.Add("VB", ftFloat);
      const std::string insert =
          "INSERT INTO NOTAFISCAL (CDFILIAL, NRNOTA, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, VLIMPOSTOS, VLLIQUIDO) "
          "VALUES ('0001', :NR, TIMESTAMP '2026-11-15 12:00:00', 1, :VB, 0, 0, :VB)";
      int nr = 900000;
      for (int i = 0; !done; ++i) {
        w->StartTransaction();
        if (i % 3 == 2) {
          p.ParamByName("NR").SetAsInteger(++nr);
          p.ParamByName("VB").SetAsFloat(1000.0);
          w->ExecSQL(insert, &p);
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          w->Rollback();
          ++rolledBack;
        } else {
          for (int k = 0; k < 2; ++k) {
            p.ParamByName("NR").SetAsInteger(++nr);
            p.ParamByName("VB").SetAsFloat(1.0);
            w->ExecSQL(insert, &p);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
          }
          w->Commit();
          ++committed;
        }
        const double wait =
            Rows(*watch,
                 "SELECT COALESCE(MAX(EXTRACT(EPOCH FROM clock_timestamp() - state_change)), 0)::FLOAT8 "
                 "FROM pg_stat_activity WHERE wait_event_type = 'Lock'")[0][0]
                .AsFloat();
        if (wait > longestLockWait) longestLockWait = wait;
      }
    } catch (const std::exception& e) {
      writerError = e.what();
    }
  });

  QTemporaryDir tmp;
  const int kDesks = 8, kRuns = 4;
  struct TRun {
    int rc = -1, before = 0, after = 0;
    std::string text, err;
  };
  std::vector<TRun> runs(kDesks * kRuns);
  setenv("PGOPTIONS", "-c lock_timeout=1000", 1);
  std::vector<std::thread> desks;
  for (int d = 0; d < kDesks; ++d)
    desks.emplace_back([&, d] {
      for (int k = 0; k < kRuns; ++k) {
        TRun& r = runs[static_cast<size_t>(d * kRuns + k)];
        const std::string base = (tmp.path() + QString("/desk%1_%2").arg(d).arg(k)).toStdString();
        r.before = committed;
        r.rc = Spawn({"run", "FAI13000", "--engine", "postgresql", "--database", db.ConnInfo(), "--month", "11/2026",
                      "--todas", "--text", base + ".txt"},
                     base + ".out", base + ".err");
        r.after = committed;
        r.text = Slurp(base + ".txt");
        r.err = Slurp(base + ".err");
      }
    });
  for (auto& t : desks) t.join();
  unsetenv("PGOPTIONS");
  done = true;
  writer.join();
  ASSERT_EQ(writerError, "");

  int seenMax = 0;
  for (const TRun& r : runs) {
    ASSERT_EQ(r.rc, 0) << r.err;
    const Fixture::TTotals t = Fixture::Parse(r.text, "Total geral").lines["0001"];
    const long added = t.notas - base.notas;
    SCOPED_TRACE(r.text);
    EXPECT_EQ(added % 2, 0) << "half a transaction";
    EXPECT_EQ(t.bruto - base.bruto, added * 100) << "a rolled-back invoice";
    EXPECT_GE(added / 2, r.before) << "a transaction committed before the run is missing";
    EXPECT_LE(added / 2, r.after) << "more than was committed";
    seenMax = std::max(seenMax, static_cast<int>(added / 2));
  }
  EXPECT_GT(committed.load(), 0);
  std::printf("[ desks    ] %d desks x %d runs = %zu runs; writer: %d transactions committed (%d invoices), %d rolled "
              "back; most committed transactions one run saw: %d; longest lock wait seen: %.3f s\n",
              kDesks, kRuns, runs.size(), committed.load(), committed.load() * 2, rolledBack.load(), seenMax,
              longestLockWait.load());
}

// ------------------------------------------------------------ standby

// A hot standby made from the primary serves the reports ([reports]
// database, here --reports-database) while the screens stay on the primary:
// with replay paused the report shows the standby's older figures and the
// screen's branch search finds a branch that exists only on the primary;
// once the standby has replayed, the report gives the primary's figures.
TEST(PgStandby, ReportsOnTheStandbyScreensOnThePrimary) {
  NEED_PG_INSTALLED();
  TCluster primary;
  ASSERT_TRUE(primary.Started());
  TDatabase db(primary.ConnInfo());
  const Fixture::TMonth nov{2026, 11};
  const auto rows = Fixture::Invoices({nov});
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), rows);
  TCluster standby(primary.Port());
  ASSERT_TRUE(standby.Started());
  const std::string onStandby = standby.ConnInfo() + " dbname=" + db.Name();
  auto replica = Pg(onStandby);
  auto main = Pg(db.ConnInfo());
  // Waits (a bounded number of rounds, no clock) until the standby has
  // replayed everything the primary has written so far.
  auto replayed = [&] {
    const std::string lsn = Rows(*main, "SELECT pg_current_wal_lsn()::TEXT")[0][0].AsString();
    for (int i = 0; i < 600; ++i) {
      if (Rows(*replica, "SELECT pg_last_wal_replay_lsn() >= '" + lsn + "'::pg_lsn")[0][0].AsBoolean()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(replayed());

  QTemporaryDir tmp;
  auto report = [&](const std::string& lista) {
    TProcResult r = RunHost({"run", "FAI13000", "--engine", "postgresql", "--database",
                             QString::fromStdString(db.ConnInfo()), "--reports-database",
                             QString::fromStdString(onStandby), "--month", "11/2026", "--lista",
                             QString::fromStdString(lista), "--text", tmp.path() + "/r.txt"});
    EXPECT_EQ(r.rc, 0) << r.err;
    return Describe(Fixture::Parse(Slurp((tmp.path() + "/r.txt").toStdString()), "Total geral").lines);
  };
  const std::vector<std::string> one = {"0001"};
  const std::string before = Describe(Fixture::Independent(*main, nov, &one));
  ASSERT_EQ(report("0001"), before);

  replica->ExecSQL("SELECT pg_wal_replay_pause()");
  main->ExecSQL("INSERT INTO NOTAFISCAL (CDFILIAL, NRNOTA, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, VLIMPOSTOS, "
                "VLLIQUIDO) VALUES ('0001', 777, TIMESTAMP '2026-11-20 10:00:00', 1, 500, 0, 0, 500)");
  main->ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0005', 'Filial Nova')");
  const std::string after = Describe(Fixture::Independent(*main, nov, &one));
  ASSERT_NE(after, before);
  EXPECT_EQ(report("0001"), before) << "the report read the primary";
  // The screen's search runs on the primary, which alone has branch 0005;
  // the standby has no invoices of it yet, nor the branch.
  EXPECT_EQ(report("0005"), "");

  replica->ExecSQL("SELECT pg_wal_replay_resume()");
  ASSERT_TRUE(replayed());
  EXPECT_EQ(report("0001"), after);
  replica->Close();
}
