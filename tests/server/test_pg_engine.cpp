// The PostgreSQL engine on real servers: its column types read as on the
// other engines, each failure with its kind, SQLSTATE and headline, the
// connection's name and time limit, reports in read-only transactions, and
// desks through pgbouncer in transaction pooling.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "Connection.h"
#include "Loopback.h"
#include "PgServer.h"
#include "ReportFixture.h"
#include "Spawn.h"
#include "TypeTable.h"

using namespace PgTest;

namespace {

const std::string kSource = TEST_SOURCE_DIR;

Variant One(TCustomConnection& c, const std::string& sql) {
  TSQLDataSet d(nullptr);
  d.SetConnection(&c);
  d.SetSQL(TStringList{sql});
  d.Open();
  return d.Cell(0, 0);
}

// A role name of this process's own (roles are the whole server's).
std::string Role(const std::string& what) { return "fat_" + what + "_" + std::to_string(getpid()); }

std::string PortOf(const std::string& conninfo) {
  std::smatch m;
  std::regex_search(conninfo, m, std::regex("port=([0-9]+)"));
  return m[1];
}

struct TProcResult {
  int rc;
  std::string out, err;
};
TProcResult RunHost(const QStringList& args) {
  QProcess p;
  p.start(QString::fromUtf8(FATURAMENTO_EXE), args);
  p.waitForFinished(300000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
          p.readAllStandardError().toStdString()};
}

QStringList RunArgs(const std::string& conninfo, const QString& out) {
  return {"run",     "FAI13000", "--engine", "postgresql", "--database", QString::fromStdString(conninfo),
          "--month", "11/2026",  "--todas",  "--text",     out};
}

std::string Describe(const std::map<std::string, Fixture::TTotals>& m) {
  std::string s;
  for (const auto& [k, t] : m) s += k + " " + Fixture::ToString(t) + "\n";
  return s;
}

std::string Slurp(const QString& p) {
  std::ifstream in(p.toStdString());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the host, waits until it has loaded a first piece (its progress
// line), sends sig and returns how it ended (waitpid's status).
int InterruptedLoad(const std::vector<std::string>& args, int sig, const std::string& errFile,
                    const std::function<void()>& instead = nullptr) {
  std::vector<std::string> all = {FATURAMENTO_EXE};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = SpawnInterruptible(all, errFile);
  if (pid < 0) return -1;
  for (int i = 0; i < 600 && Slurp(QString::fromStdString(errFile)).find("100000 notas") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (instead) instead();
  else kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace

TEST(PgEngine, EveryColumnTypeReadsAsOnTheOtherEngines) {
  NEED_PG_SERVER();
  TDatabase db;
  auto c = Pg(db.ConnInfo());
  TypeTable::Check(*c);
  // A timestamptz reads as its instant in UTC, whatever the session's zone.
  c->ExecSQL("SET TIME ZONE 'America/Sao_Paulo'");
  EXPECT_EQ(One(*c, "SELECT TIMESTAMPTZ '2026-11-05 13:45:10.250+00'"),
            Variant::FromDateTime(Sysutils::EncodeDate(2026, 11, 5) + Sysutils::EncodeTime(13, 45, 10, 250)));
}

// Each failure a server brings: its kind, its SQLSTATE (none where libpq
// decides alone) and the headline the user reads.
TEST(PgEngine, EachFailureHasItsKindCodeAndHeadline) {
  NEED_PG_SERVER();
  TDatabase db;
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), {});
  const std::string server = ServerConnInfo(), port = PortOf(server);
  // Roles belong to the whole server: names of this process's own. The
  // server asks faturamento_senha for its password (scripts/pg-server.sh)
  // and refuses a wrong one alike whether the role exists or not.
  const std::string noRights = Role("sem_direito"), noSlot = Role("sem_vaga");
  Exec(db.ConnInfo(), "CREATE ROLE " + noRights + " LOGIN");
  Exec(db.ConnInfo(), "CREATE ROLE " + noSlot + " LOGIN CONNECTION LIMIT 0");
  TDatabase readOnly;
  Exec(readOnly.ConnInfo(), "CREATE TABLE T (X INTEGER)");
  Exec(readOnly.ConnInfo(), "ALTER DATABASE " + readOnly.Name() + " SET default_transaction_read_only = on");
  Loopback::TSilentListener silent;

  struct Case {
    const char* what;
    std::string conninfo;
    std::string setup;      // run first on the connection (may be empty)
    std::string statement;  // run on the connection (a dataset's query when it starts with SELECT)
    TDbErrorKind kind;
    const char* code;
    const char* headline;
  };
  const Case cases[] = {
      {"refused", "host=127.0.0.1 port=" + std::to_string(Loopback::ClosedPort()) + " dbname=x", "", "SELECT 1",
       TDbErrorKind::Refused, "", "não está respondendo"},
      {"silent", "host=127.0.0.1 port=" + std::to_string(silent.Port()) + " dbname=x connect_timeout=2", "",
       "SELECT 1", TDbErrorKind::NoAnswer, "", "não está respondendo"},
      {"wrong password", db.ConnInfo() + " user=faturamento_senha", "", "SELECT 1", TDbErrorKind::Authentication,
       "28P01", "Usuário ou senha recusados"},
      {"unknown database", server + " dbname=nao_existe_xyz", "", "SELECT 1", TDbErrorKind::UnknownDatabase,
       "3D000", "O banco de dados não existe no servidor PostgreSQL"},
      {"no rights", db.ConnInfo() + " user=" + noRights, "", "SELECT COUNT(*) FROM NOTAFISCAL",
       TDbErrorKind::Permission, "42501", "Erro ao abrir"},
      {"read-only session", readOnly.ConnInfo(), "", "INSERT INTO T VALUES (1)", TDbErrorKind::ReadOnly, "25006",
       "A conexão é somente leitura e o comando precisava gravar"},
      {"too many connections", db.ConnInfo() + " user=" + noSlot, "", "SELECT 1",
       TDbErrorKind::TooManyConnections, "53300", "não aceita mais conexões"},
      {"no read-write server", server + " host=127.0.0.1,127.0.0.1 port=" + port + "," + port +
                                   " dbname=" + readOnly.Name() + " target_session_attrs=read-write",
       "", "SELECT 1", TDbErrorKind::NoWritableServer, "", "aceita gravação"},
      {"statement timeout", db.ConnInfo(), "SET statement_timeout = 200", "SELECT pg_sleep(3)",
       TDbErrorKind::StatementTimeout, "57014", "O comando excedeu o tempo máximo"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (std::string(k.what) == "wrong password") setenv("PGPASSWORD", "errada-456", 1);
    auto c = Pg(k.conninfo);
    const auto start = std::chrono::steady_clock::now();
    try {
      if (!k.setup.empty()) c->ExecSQL(k.setup);
      if (k.statement.rfind("SELECT", 0) == 0) One(*c, k.statement);
      else c->ExecSQL(k.statement);
      ADD_FAILURE() << "no failure";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Kind(), k.kind) << e.what();
      EXPECT_EQ(e.NativeCode(), k.code) << e.what();
      EXPECT_NE(std::string(e.what()).find(k.headline), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("errada-456"), std::string::npos) << e.what();
    }
    unsetenv("PGPASSWORD");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  }

  // A lock another session holds, past the lock time limit.
  auto holder = Pg(db.ConnInfo()), waiter = Pg(db.ConnInfo());
  holder->StartTransaction();
  holder->ExecSQL("LOCK TABLE FILIAL IN ACCESS EXCLUSIVE MODE");
  waiter->ExecSQL("SET lock_timeout = 200");
  try {
    One(*waiter, "SELECT COUNT(*) FROM FILIAL");
    ADD_FAILURE() << "no lock timeout";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), TDbErrorKind::LockTimeout) << e.what();
    EXPECT_EQ(e.NativeCode(), "55P03");
    EXPECT_NE(std::string(e.what()).find("bloqueados por outra transação"), std::string::npos) << e.what();
  }
  holder->Rollback();

  // The server ends the session in the middle of a statement.
  auto victim = Pg(db.ConnInfo());
  const int64_t pid = One(*victim, "SELECT pg_backend_pid()").AsInteger();
  victim->StartTransaction();
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Exec(server, "SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
  });
  try {
    victim->ExecSQL("SELECT pg_sleep(5)");
    ADD_FAILURE() << "the statement outlived its session";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), TDbErrorKind::Lost) << e.what();
  }
  killer.join();
  try {
    victim->Rollback();
  } catch (const EDatabaseError&) {  // nothing left to undo on a lost session
  }

  for (const std::string& role : {noRights, noSlot}) {
    Exec(db.ConnInfo(), "DROP OWNED BY " + role);
    Exec(db.ConnInfo(), "DROP ROLE " + role);
  }
}

// "remaining connection slots are reserved": a cluster of the test's own
// with one slot for ordinary users, taken.
TEST(PgEngine, ReservedSlotsHaveTheirHeadline) {
  NEED_PG_INSTALLED();
  TCluster cluster;
  ASSERT_TRUE(cluster.Started());
  Exec(cluster.ConnInfo(), "ALTER SYSTEM SET max_connections = 4");
  Exec(cluster.ConnInfo(), "ALTER SYSTEM SET superuser_reserved_connections = 3");
  Exec(cluster.ConnInfo(), "CREATE ROLE fat_comum LOGIN");
  cluster.Stop();
  cluster.Start();
  auto first = Pg(cluster.ConnInfo() + " user=fat_comum");
  EXPECT_EQ(One(*first, "SELECT 1").AsInteger(), 1);
  auto second = Pg(cluster.ConnInfo() + " user=fat_comum");
  try {
    One(*second, "SELECT 1");
    ADD_FAILURE() << "a reserved slot was given";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), TDbErrorKind::TooManyConnections) << e.what();
    EXPECT_EQ(e.NativeCode(), "53300");
    EXPECT_NE(std::string(e.what()).find("não aceita mais conexões"), std::string::npos) << e.what();
  }
}

// A headless run that meets a full server or a statement time limit ends
// with its headline and exit code 2.
TEST(PgEngine, HeadlessRunsEndWithExit2AndTheHeadline) {
  NEED_PG_SERVER();
  TDatabase db;
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), Fixture::Invoices({{2026, 11}}));
  const std::string noSlot = Role("cheio"), slow = Role("lento");
  Exec(db.ConnInfo(), "CREATE ROLE " + noSlot + " LOGIN CONNECTION LIMIT 0");
  Exec(db.ConnInfo(), "CREATE ROLE " + slow + " LOGIN");
  Exec(db.ConnInfo(), "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + slow);
  Exec(db.ConnInfo(), "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA public TO " + slow);
  Exec(db.ConnInfo(), "ALTER ROLE " + slow + " SET statement_timeout = 1");
  QTemporaryDir tmp;
  const struct {
    std::string user;
    const char* headline;
  } cases[] = {{noSlot, "não aceita mais conexões"}, {slow, "O comando excedeu o tempo máximo"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.user);
    const TProcResult r = RunHost(RunArgs(db.ConnInfo() + " user=" + k.user, tmp.path() + "/x.txt"));
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_NE(r.err.find(k.headline), std::string::npos) << r.err;
  }
  for (const std::string& role : {noSlot, slow}) {
    Exec(db.ConnInfo(), "DROP OWNED BY " + role);
    Exec(db.ConnInfo(), "DROP ROLE " + role);
  }
  // A server that takes the connection and never answers: the default
  // limit of ten seconds ends the run.
  Loopback::TSilentListener silent;
  const auto start = std::chrono::steady_clock::now();
  const TProcResult r =
      RunHost(RunArgs("host=127.0.0.1 port=" + std::to_string(silent.Port()) + " dbname=x", tmp.path() + "/y.txt"));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.rc, 2) << r.err;
  EXPECT_NE(r.err.find("não está respondendo"), std::string::npos) << r.err;
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(20));
}

// The server sees the host by name (a desk's own name wins), and a dataset's
// query runs in a read-only transaction: a write hidden in one is refused.
TEST(PgEngine, NamedSessionsAndReadOnlyQueries) {
  NEED_PG_SERVER();
  TDatabase db;
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), {});
  const std::string name = "SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()";
  auto plain = Pg(db.ConnInfo());
  EXPECT_EQ(One(*plain, name), Variant("faturamento"));
  auto desk = Pg(db.ConnInfo() + " application_name=caixa7");
  EXPECT_EQ(One(*desk, name), Variant("caixa7"));
  EXPECT_EQ(One(*plain, "SHOW transaction_read_only"), Variant("on"));
  try {
    One(*plain, "WITH X AS (INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('9999', 'x') RETURNING 1) SELECT * FROM X");
    ADD_FAILURE() << "a query wrote";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), TDbErrorKind::ReadOnly) << e.what();
    EXPECT_EQ(e.NativeCode(), "25006");
  }
  // Statements of the connection's own, and a dataset inside a transaction
  // of the connection's, still write.
  plain->ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('9998', 'y')");
  plain->StartTransaction();
  EXPECT_EQ(One(*plain, "SHOW transaction_read_only"), Variant("off"));
  plain->Rollback();
  EXPECT_EQ(One(*plain, "SELECT COUNT(*) FROM FILIAL WHERE CDFILIAL = '9998'").AsInteger(), 1);
}

// A demo load stopped by a signal ends by that signal, and one whose server
// stops under it fails: either way the database is left as it was (the
// load is one transaction, which the server undoes).
TEST(PgEngine, AnInterruptedDemoLoadLeavesNothing) {
  NEED_PG_INSTALLED();
  TCluster cluster;
  ASSERT_TRUE(cluster.Started());
  TDatabase db(cluster.ConnInfo());
  QTemporaryDir tmp;
  const std::string err = (tmp.path() + "/err.txt").toStdString();
  const std::vector<std::string> load = {"demo-db", "--engine", "postgresql", "--database", db.ConnInfo(),
                                         "--invoices", "5000000"};
  auto tables = [&] {
    auto c = Pg(db.ConnInfo());
    return One(*c, "SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE schemaname = 'public'").AsInteger();
  };
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const int status = InterruptedLoad(load, sig, err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << Slurp(QString::fromStdString(err));
    int64_t left = -1;
    for (int i = 0; i < 50 && (left = tables()) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(left, 0);
  }
  const int status = InterruptedLoad(load, 0, err, [&] { cluster.Stop(); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  cluster.Start();
  EXPECT_EQ(tables(), 0);
}

// Twenty desks at once through pgbouncer in transaction pooling, with fewer
// server connections than desks: each prints the month's right figures.
TEST(PgPooler, TwentyDesksThroughPgbouncerInTransactionMode) {
  NEED_PG_SERVER();
  const char* bouncer = std::getenv("FATURAMENTO_TEST_PGBOUNCER");
  if (!bouncer || !*bouncer) {
    if (ServersRequired()) FAIL() << "FATURAMENTO_TEST_PGBOUNCER is not set, and servers are required";
    GTEST_SKIP() << "No pgbouncer for this run";
  }
  TDatabase db;
  const std::vector<Fixture::TMonth> months = {{2026, 11}};
  const auto rows = Fixture::Invoices(months);
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), rows);
  const std::string want = Describe(Fixture::Expected(rows, months[0], nullptr));
  const std::string through = std::string(bouncer) + " dbname=" + db.Name();
  // In process too: dates, amounts and the branch query with a bound value.
  auto c = Pg(through);
  for (int i = 0; i < 5; ++i) {
    TSQLDataSet d(nullptr);
    d.SetConnection(c.get());
    d.SetSQL(TStringList{"SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDFILIAL = NVL(:P, CDFILIAL) ORDER BY 1"});
    d.ParamByName("P").SetAsString("0002");
    d.Open();
    EXPECT_EQ(d.RowCount(), 1);
  }
  QTemporaryDir tmp;
  const int kDesks = 20;
  std::vector<TProcResult> runs(kDesks);
  std::vector<std::thread> desks;
  for (int i = 0; i < kDesks; ++i)
    desks.emplace_back([&, i] { runs[static_cast<size_t>(i)] = RunHost(RunArgs(through, tmp.path() + QString("/d%1.txt").arg(i))); });
  for (auto& t : desks) t.join();
  for (int i = 0; i < kDesks; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(runs[static_cast<size_t>(i)].rc, 0) << runs[static_cast<size_t>(i)].err;
    const std::string text = Slurp(tmp.path() + QString("/d%1.txt").arg(i));
    EXPECT_EQ(Describe(Fixture::Parse(text, "Total geral").lines), want);
  }
}
