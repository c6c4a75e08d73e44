// The host on a Firebird server: the demo database made on the server, the
// screen's headless runs on it against SQLite and independent sums, a server
// stopped and started under a running connection, the failures a desk can
// meet when it opens, and many desks reading while one writes.
//
// The shared server comes from scripts/with-servers.sh (FATURAMENTO_TEST_FB,
// FATURAMENTO_TEST_FB_DIR, ISC_USER, ISC_PASSWORD); the tests that stop a
// server start one of their own with the same script.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <ibase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "Connection.h"
#include "Issued.h"
#include "Loopback.h"
#include "ReportFixture.h"
#include "Spawn.h"

namespace {

// Namespace-scope objects of one file are built in the order written, so kSource has to stay above
// kScript.
const std::string kSource = TEST_SOURCE_DIR;
const std::string kScript = kSource + "/scripts/fb-server.sh";

// An unset variable and an empty one both come out as "", so callers need only empty(). The null
// check matters because building a std::string from a null pointer is undefined.
std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
std::string Server() { return EnvOr("FATURAMENTO_TEST_FB"); }
std::string ServerDir() { return EnvOr("FATURAMENTO_TEST_FB_DIR"); }

// A macro and not a function, because FAIL() and GTEST_SKIP() return from the function they are
// written in: here that must be SetUp, so that the test body does not run. With
// FATURAMENTO_TEST_SERVERS=required a missing server is a failure; otherwise the test is skipped.
#define NEED_FIREBIRD_SERVER()                                                                         \
  do {                                                                                                 \
    if (Server().empty() || ServerDir().empty()) {                                                     \
      if (EnvOr("FATURAMENTO_TEST_SERVERS") == "required") FAIL() << "no Firebird server was started"; \
      GTEST_SKIP() << "no Firebird server (FATURAMENTO_TEST_FB unset): run through scripts/with-servers.sh"; \
    }                                                                                                  \
  } while (0)

// Made at the first call and removed with its contents when the process exits, so the files tests
// leave here need no cleaning up of their own.
QTemporaryDir& Tmp() {
  static QTemporaryDir d;
  return d;
}

class Env : public ::testing::Environment {
public:
  void SetUp() override {
    // QCoreApplication keeps a reference to argc and the argv pointer for as long as it lives, so
    // these are static and not locals of SetUp.
    static int argc = 1;
    static char name[] = "test_fbserver";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    // The client's own configuration; the runs below inherit it.
    unsetenv("FIREBIRD");
    unsetenv("FIREBIRD_LOCK");
    // Google Test runs this before the first test, so the preparation is done before any
    // connection is opened or any child process started.
    Db::PrepareFirebird((Tmp().path() + "/firebird").toStdString());
  }
};
// The initializer is what counts: it registers the environment before main runs. Google Test owns
// the object from then on, so it must not be deleted here.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// A file that cannot be opened gives "" and no error, so a missing report shows up in the checks
// made on its text. Binary mode keeps the bytes as they were written.
std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// rc stays -1 when the program did not end normally, which no exit code of a finished process can
// equal.
struct TRun {
  int rc = -1;
  std::string err;
};

// Runs the program to its end and keeps its exit code and error output. The default argument is
// evaluated at each call, so a setenv made earlier in this process reaches the child.
TRun Faturamento(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(FATURAMENTO_EXE), args);
  TRun r;
  // waitForFinished is false both after five minutes and when the program could not be started; a
  // crash is told by exitStatus. The second wait after kill() lets the process end before QProcess
  // is destroyed.
  if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit) {
    p.kill();
    p.waitForFinished();
    r.err = "did not end: " + p.readAllStandardError().toStdString();
    return r;
  }
  r.rc = p.exitCode();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A database of this test on the shared server, dropped after it.
class ServerDb : public ::testing::Test {
protected:
  void SetUp() override {
    NEED_FIREBIRD_SERVER();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test and process id make the name unique, so two runs sharing the server do not meet
    // on one file. It is set only after the server check, and TearDown relies on that.
    name_ = Server() + ":" + ServerDir() + "/" + info->test_suite_name() + "-" + info->name() + "-" +
            std::to_string(getpid()) + ".fdb";
    Db::DropDatabase(TDbDriver::Firebird, name_);  // a leftover of a run that crashed
  }
  // Google Test calls TearDown even when SetUp skipped the test; name_ is then still empty and
  // there is nothing to drop.
  void TearDown() override {
    if (!name_.empty()) Db::DropDatabase(TDbDriver::Firebird, name_);
  }
  // Each call gives a separate connection, so a test can hold two transactions side by side.
  std::unique_ptr<TIBDatabase> Connect() {
    auto c = std::make_unique<TIBDatabase>(nullptr);
    c->SetDatabaseName(name_);
    return c;
  }
  // A failed ASSERT_EQ returns from this helper alone; the calling test goes on with the failure
  // recorded.
  void Demo(const std::string& database, const char* engine, int invoices, int seed) {
    TRun r = Faturamento({"demo-db", "--engine", engine, "--invoices", QString::number(invoices), "--seed",
                          QString::number(seed), "--database", Q(database)});
    ASSERT_EQ(r.rc, 0) << r.err;
  }
  std::string name_;
};

// ------------------------------------------------------------ the reports

struct TReportCase {
  const char* report;
  // The label handed to Fixture::Parse for the grand total; it differs between the two reports.
  const char* grandCaption;
  Fixture::TMonth month;
  std::vector<std::string> codes;  // empty: every branch (--todas)
};

// A map is walked in key order, so equal maps give equal text, and a mismatch prints every branch
// and its figures.
std::string Describe(const std::map<std::string, Fixture::TTotals>& m) {
  std::string s;
  for (const auto& [k, t] : m) s += k + " " + Fixture::ToString(t) + "\n";
  return s;
}

TEST_F(ServerDb, ReportsGiveTheFiguresOfSqliteAndOfAnIndependentSum) {
  const std::string sqlite = (Tmp().path() + "/same-seed.db").toStdString();
  // An earlier pass in the same process (--gtest_repeat) that stopped at an ASSERT never reached
  // the removal at the end of the test.
  QFile::remove(Q(sqlite));
  // Invoice count and seed must be the same in both loads, or the two engines would have different
  // data to report on.
  Demo(name_, "firebird", 6000, 17);
  Demo(sqlite, "sqlite", 6000, 17);
  auto conn = Connect();

  const TReportCase cases[] = {
      {"Resumo de faturamento por filial", "Total geral", {2026, 11}, {"0001", "0002"}},
      {"Resumo de faturamento por filial", "Total geral", {2026, 11}, {}},
      {"Resumo de faturamento por dia", "Total do mês", {2026, 12}, {"0003", "0005", "0008"}},
      {"Resumo de faturamento por dia", "Total do mês", {2025, 2}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The month is padded to two digits: {2025, 2} becomes "02/2025" and {2026, 11} becomes
    // "11/2026".
    const std::string month = (c.month.mo < 10 ? "0" : "") + std::to_string(c.month.mo) + "/" + std::to_string(c.month.y);
    QStringList sel;
    std::string list;
    // {"0001", "0002"} becomes "0001,0002". No codes leave the list empty, and --todas is passed
    // in its place.
    for (const auto& code : c.codes) list += (list.empty() ? "" : ",") + code;
    if (c.codes.empty())
      sel << "--todas";
    else
      sel << "--lista" << Q(list);
    SCOPED_TRACE(std::string(c.report) + " " + month + " " + (list.empty() ? "todas" : list));
    std::string texts[2];
    const std::string dbs[2][2] = {{"firebird", name_}, {"sqlite", sqlite}};
    for (int e = 0; e < 2; ++e) {
      // n runs on across cases and engines, giving report-1 to report-8, so a run that wrote
      // nothing cannot pass on the text of an earlier one.
      const std::string out = Tmp().path().toStdString() + "/report-" + std::to_string(++n) + ".txt";
      TRun r = Faturamento(QStringList{"run", "FAI13000", "--engine", Q(dbs[e][0]), "--database", Q(dbs[e][1]),
                                       "--reports", Q(kSource + "/reports"), "--report", c.report, "--month", Q(month),
                                       "--text", Q(out)} + sel);
      ASSERT_EQ(r.rc, 0) << dbs[e][0] << ": " << r.err;
      texts[e] = ReadFile(out);
    }
    // The two runs are made at different moments, so the texts are compared with the moment of
    // issue taken out.
    EXPECT_EQ(WithoutIssueMoment(texts[0]), WithoutIssueMoment(texts[1]));

    // Parsing the Firebird text alone is enough: the check above already holds the SQLite text
    // equal to it.
    Fixture::TRendered got = Fixture::Parse(texts[0], c.grandCaption);
    // A null list stands for every branch here, the counterpart of --todas.
    std::map<std::string, Fixture::TTotals> sums = Fixture::Independent(*conn, c.month, c.codes.empty() ? nullptr : &c.codes);
    Fixture::TTotals all;
    for (const auto& [k, t] : sums) all += t;
    ASSERT_TRUE(got.hasGrand);
    EXPECT_EQ(Fixture::ToString(got.grand), Fixture::ToString(all));
    // Without this, a month with no invoices would pass, as zero equals zero.
    EXPECT_GT(all.notas, 0);
    // The independent sums are keyed by branch, so they can be set against the lines of the
    // by-branch report only. The by-day report is checked through its grand total.
    if (std::string(c.report).find("filial") != std::string::npos) {
      EXPECT_EQ(Describe(got.lines), Describe(sums));
    }
  }
  QFile::remove(Q(sqlite));
}

TEST_F(ServerDb, DemoDbRefusesADatabaseThatIsThere) {
  Demo(name_, "firebird", 10, 1);
  TRun r = Faturamento({"demo-db", "--engine", "firebird", "--invoices", "10", "--database", Q(name_)});
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("no servidor Firebird " + Server()), std::string::npos) << r.err;
  // The one there is untouched.
  auto conn = Connect();
  TSQLDataSet ds(nullptr);
  ds.SetConnection(conn.get());
  ds.SetSQL(TStringList{"SELECT COUNT(*) FROM NOTAFISCAL"});
  ds.Open();
  // A second load added to the first would count 20.
  EXPECT_EQ(ds.Cell(0, 0).AsInteger(), 10);
}

// ------------------------------------------------------------ failures at open

TEST_F(ServerDb, EachFailureAtOpenHasItsOwnMessageAndExitTwo) {
  Demo(name_, "firebird", 10, 1);
  const std::string path = name_.substr(Server().size() + 1);
  const std::string wrongPassword = "not-the-password-7f3a";
  Loopback::TForeignListener foreign;
  ASSERT_GT(foreign.Port(), 0);
  struct TCase {
    const char* what;
    std::string database;
    bool wrongCredentials;
    const char* expected;
  };
  // Each case departs from a working connection in one respect only: the password, the file name
  // or the port. The message can then be put down to that one cause.
  const TCase cases[] = {
      {"wrong password", name_, true, "usuário ou senha recusados"},
      {"unknown database", Server() + ":" + ServerDir() + "/no-such-database.fdb", false, "não existe no servidor"},
      {"no server on the port", "127.0.0.1/" + std::to_string(Loopback::ClosedPort()) + ":" + path, false, "não está no ar"},
      {"another kind of server", "127.0.0.1/" + std::to_string(foreign.Port()) + ":" + path, false,
       "não é um servidor Firebird"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set in the child's environment only; this process keeps the real password, which TearDown
    // needs to drop the database.
    if (c.wrongCredentials) env.insert("ISC_PASSWORD", Q(wrongPassword));
    const std::string out = (Tmp().path() + "/fail.txt").toStdString();
    TRun r = Faturamento({"run", "FAI13000", "--engine", "firebird", "--database", Q(c.database), "--reports",
                          Q(kSource + "/reports"), "--month", "11/2026", "--todas", "--text", Q(out)},
                         env);
    EXPECT_EQ(r.rc, 2) << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    // Taken from the case and not from Server(), since two of the cases point at other ports.
    const std::string server = Db::FirebirdServerOf(c.database);
    EXPECT_NE(r.err.find("servidor Firebird " + server), std::string::npos) << r.err;
    // Neither the password that was tried nor the real one may appear in the message. ISC_PASSWORD
    // must be set for the second check, as find() meets an empty string at position 0.
    EXPECT_EQ(r.err.find(wrongPassword), std::string::npos);
    EXPECT_EQ(r.err.find(EnvOr("ISC_PASSWORD")), std::string::npos);
  }
}

// The same failures as values: the kind, Firebird's GDS code and the
// headline; and an update that met another transaction's, and a statement
// the engine refused.
TEST_F(ServerDb, EachFailureCarriesItsKindAndGdsCode) {
  Demo(name_, "firebird", 10, 1);
  const std::string path = name_.substr(Server().size() + 1);
  Loopback::TForeignListener foreign;
  Loopback::TSilentListener silent;
  struct TCase {
    const char* what;
    std::string database;
    // Null leaves ISC_PASSWORD as it is.
    const char* password;
    TDbErrorKind kind;
    // Zero means that the native code is not compared for this case.
    ISC_STATUS code;
    const char* headline;
  };
  const TCase cases[] = {
      {"wrong password", name_, "not-the-password-7f3a", TDbErrorKind::Authentication, isc_login, "senha recusados"},
      {"unknown database", Server() + ":" + ServerDir() + "/no-such-database.fdb", nullptr,
       TDbErrorKind::UnknownDatabase, isc_io_error, "não existe no servidor"},
      {"refused", "127.0.0.1/" + std::to_string(Loopback::ClosedPort()) + ":" + path, nullptr, TDbErrorKind::Refused,
       isc_network_error, "não está no ar"},
      {"another kind of server", "127.0.0.1/" + std::to_string(foreign.Port()) + ":" + path, nullptr,
       TDbErrorKind::NotThisEngine, 0, "não é um servidor Firebird"},
      // Ten seconds: the client's ConnectionTimeout (Db::PrepareFirebird).
      {"a server that never answers", "127.0.0.1/" + std::to_string(silent.Port()) + ":" + path, nullptr,
       TDbErrorKind::NoAnswer, 0, "não respondeu no tempo limite"},
  };
  // A copy taken before the loop, since setenv below replaces the value that getenv would point
  // to.
  const std::string password = EnvOr("ISC_PASSWORD");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The connection is opened in this process, so the wrong password has to go into this
    // process's own environment.
    if (k.password) setenv("ISC_PASSWORD", k.password, 1);
    TIBDatabase c(nullptr);
    c.SetDatabaseName(k.database);
    try {
      c.Open();
      ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Kind(), k.kind) << e.what();
      if (k.code) {
        EXPECT_EQ(e.NativeCode(), std::to_string(k.code)) << e.what();
      }
      EXPECT_NE(std::string(e.what()).find(k.headline), std::string::npos) << e.what();
    }
    // Reached whether Open() threw an EDatabaseError or not. The later cases, the connections
    // below and TearDown need the real password back.
    if (k.password) setenv("ISC_PASSWORD", password.c_str(), 1);
  }

  auto a = Connect(), b = Connect();
  a->StartTransaction();
  a->ExecSQL("UPDATE FILIAL SET NMCIDADE = 'a' WHERE CDFILIAL = '0001'");
  // The commit comes from another thread because b's update may block this one while a holds the
  // row. The 300 ms give b time to reach the row while a's change is still uncommitted.
  std::thread commit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    a->Commit();
  });
  try {
    b->StartTransaction();
    b->ExecSQL("UPDATE FILIAL SET NMCIDADE = 'b' WHERE CDFILIAL = '0001'");
    ADD_FAILURE() << "two transactions changed one row";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), TDbErrorKind::LockTimeout) << e.what();
    EXPECT_NE(std::string(e.what()).find("bloqueados por outra transação"), std::string::npos) << e.what();
  }
  // Joined on this path before a goes out of scope, since the lambda uses it; destroying a thread
  // that is still joinable would end the process.
  commit.join();
  // The failed update does not end b's transaction by itself in this test, so it is closed before
  // the next statement.
  b->Rollback();
  try {
    // RDB$DATABASE exists in every Firebird database, so the misspelt keyword is the only thing
    // wrong here.
    b->ExecSQL("SELEC 1 FROM RDB$DATABASE");
    ADD_FAILURE() << "a statement with no sense ran";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), TDbErrorKind::Syntax) << e.what();
    EXPECT_EQ(e.NativeCode(), std::to_string(isc_dsql_error)) << e.what();
  }
}

// A demo load on the server stopped by SIGINT or SIGTERM drops the database
// it made and ends by the signal.
TEST_F(ServerDb, AnInterruptedDemoLoadDropsItsDatabase) {
  const std::string err = (Tmp().path() + "/interrupted.txt").toStdString();
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    // Five million invoices keep the load busy long past the delays below. The second pass uses
    // the same name, so it also depends on the first having dropped its database.
    const pid_t pid = SpawnInterruptible({FATURAMENTO_EXE, "demo-db", "--engine", "firebird", "--database", name_,
                                          "--invoices", "5000000"},
                                         err);
    ASSERT_GT(pid, 0);
    // Any moment of the load will do: from the database's creation on.
    std::this_thread::sleep_for(std::chrono::milliseconds(sig == SIGINT ? 400 : 1500));
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program that catches the signal and exits with a code such as 130 does not pass:
    // WIFSIGNALED is true only when the signal itself ended the process.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << " " << ReadFile(err);
    TIBDatabase c(nullptr);
    c.SetDatabaseName(name_);
    try {
      c.Open();
      ADD_FAILURE() << "the database is still there";
    } catch (const EDatabaseError& e) {
      // The kind matters: a server that could not be reached would also make Open() throw, but
      // would not show that the database is gone.
      EXPECT_EQ(e.Kind(), TDbErrorKind::UnknownDatabase) << e.what();
    }
  }
}

// ------------------------------------------------------------ many desks

// Eight desks run the by-branch report in a loop on one server database
// while a ninth writes invoices of branch 0001 in transactions of its own,
// some of them rolled back, each left open a moment before it ends. Every
// report counts exactly the invoices of a commit made between its start and
// its end: never part of a transaction, never one rolled back.
TEST_F(ServerDb, EightDesksReadWhileOneWrites) {
  Demo(name_, "firebird", 3000, 5);
  auto writer = Connect();
  const std::vector<std::string> only{"0001"};
  // The demo's own invoices for this branch and month. Desks subtract them, so that their counts
  // can be compared with the writer's running total, which starts at 0.
  const long base = Fixture::Independent(*writer, {2026, 11}, &only)["0001"].notas;

  // Guards committed, faults, runs and longestRun while the threads are running.
  std::mutex mu;
  // Running totals, not increments. The leading 0 covers a desk that starts before the first
  // commit and keeps size() - 1 from wrapping around.
  std::vector<long> committed{0};  // invoices written, after each commit
  // Set to 8 before any thread starts, so the writer's loop cannot end before the desks have
  // begun.
  std::atomic<int> desksRunning{8};
  std::vector<std::string> faults;
  double longestRun = 0;
  int runs = 0;
  auto desk = [&](int d) {
    for (int i = 0; i < 4; ++i) {
      size_t first;
      {
        std::lock_guard<std::mutex> l(mu);
        // The last total known before the run, which the report may still rightly show. It is kept
        // as an index because push_back can move the vector's storage and invalidate an iterator.
        first = committed.size() - 1;
      }
      const std::string out = Tmp().path().toStdString() + "/desk-" + std::to_string(d) + ".txt";
      const auto t0 = std::chrono::steady_clock::now();
      TRun r = Faturamento({"run", "FAI13000", "--engine", "firebird", "--database", Q(name_), "--reports",
                            Q(kSource + "/reports"), "--report", "Resumo de faturamento por filial", "--month",
                            "11/2026", "--lista", "0001", "--text", Q(out)});
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const long seen = Fixture::Parse(ReadFile(out), "Total geral").lines["0001"].notas - base;
      std::lock_guard<std::mutex> l(mu);
      // Counted before the exit code is looked at, so failed runs are included in the 32 expected
      // at the end.
      ++runs;
      longestRun = std::max(longestRun, took);
      if (r.rc != 0) {
        faults.push_back("desk " + std::to_string(d) + ": " + r.err);
        continue;
      }
      // The first totals are 0, 1, 3, 6, 8 and 11. A desk that starts at 3 may see 3, 6 or later;
      // 4 or 5 would be part of the three-row transaction, and 7 would include the row rolled back
      // after it.
      const auto from = committed.begin() + static_cast<long>(first);
      if (std::find(from, committed.end(), seen) == committed.end())
        faults.push_back("desk " + std::to_string(d) + " saw " + std::to_string(seen) +
                         " new invoices: no commit made during its run left that many");
    }
    // The writer's loop ends only when this reaches zero. The continue above stays inside the for
    // loop, so a desk whose runs fail still gets here.
    --desksRunning;
  };
  std::vector<std::thread> desks;
  for (int d = 0; d < 8; ++d) desks.emplace_back(desk, d);

  long written = 0, rolledBack = 0;
  // Goes up for rolled-back rows too, so no number is used twice.
  int number = 900000;
  double longestCommit = 0;
  for (int t = 0; desksRunning > 0; ++t) {
    // Sizes go 1, 2, 3 in turn while every fourth transaction is rolled back. Those at t = 3, 7
    // and 11 have 1, 2 and 3 rows, so rollbacks meet every size.
    const int rows = 1 + t % 3;
    writer->StartTransaction();
    for (int k = 0; k < rows; ++k)
      writer->ExecSQL("INSERT INTO NOTAFISCAL (CDFILIAL, NRNOTA, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, VLIMPOSTOS, "
                      "VLLIQUIDO, STNOTA) VALUES ('0001', " + std::to_string(++number) +
                      ", TIMESTAMP '2026-11-15 12:00:00', 1, 10.00, 0, 1.50, 8.50, 'N')");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // open, uncommitted, while desks read
    if (t % 4 == 3) {
      writer->Rollback();
      rolledBack += rows;
      continue;
    }
    const auto t0 = std::chrono::steady_clock::now();
    writer->Commit();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::lock_guard<std::mutex> l(mu);
    longestCommit = std::max(longestCommit, took);
    written += rows;
    committed.push_back(written);
  }
  // After the joins no other thread touches the shared results, so they are read below without the
  // lock.
  for (auto& t : desks) t.join();

  std::printf("many desks: %d runs, %ld invoices committed (%ld rolled back), longest run %.2f s, longest commit %.3f s\n",
              runs, written, rolledBack, longestRun, longestCommit);
  for (const auto& f : faults) ADD_FAILURE() << f;
  EXPECT_EQ(runs, 32);
  // With nothing committed, every desk would see 0 and the test would prove nothing.
  EXPECT_GT(written, 0);
}

// ------------------------------------------------------------ a server that stops

// A server of the test's own, so that stopping it disturbs no other test.
class TOwnServer {
public:
  // The result of Start is not looked at here; a server that did not start is known by its empty
  // Address(), which the fixture checks.
  TOwnServer() { Start(""); }
  ~TOwnServer() { Stop(); }
  // Used for the first start and for restarts. A restart passes the old Port(), because the
  // database name held by the connection contains it.
  bool Start(const std::string& port) {
    QProcess p;
    QStringList args{"start", dir_.path() + "/fb"};
    if (!port.empty()) args << Q(port);
    p.start(Q(kScript), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
      // The prefixes are 20 and 24 characters long, the equals sign included. That sign also keeps
      // the first test from matching the FATURAMENTO_TEST_FB_DIR line.
      if (line.startsWith("FATURAMENTO_TEST_FB=")) address_ = line.mid(20).toStdString();
      if (line.startsWith("FATURAMENTO_TEST_FB_DIR=")) dbDir_ = line.mid(24).toStdString();
    }
    running_ = true;
    return true;
  }
  void Stop() {
    // Makes a second call harmless, as when the destructor follows a Stop() made by a test.
    if (!running_) return;
    QProcess p;
    p.start(Q(kScript), {"stop", dir_.path() + "/fb"});
    p.waitForFinished(60000);
    running_ = false;
  }
  const std::string& Address() const { return address_; }
  std::string Port() const { return address_.substr(address_.find('/') + 1); }
  const std::string& DbDir() const { return dbDir_; }

private:
  // Outlives the server: the destructor's body calls Stop() before any member is destroyed, so the
  // directory is still there when the script runs.
  QTemporaryDir dir_;
  std::string address_, dbDir_;
  bool running_ = false;
};

// Lets an EDatabaseError through to the caller; the tests use it both to count rows and to provoke
// a failure.
long long Count(TCustomConnection& c) {
  TSQLDataSet ds(nullptr);
  ds.SetConnection(&c);
  ds.SetSQL(TStringList{"SELECT COUNT(*) FROM T"});
  ds.Open();
  return ds.Cell(0, 0).AsInteger();
}

// A database with one table on a server of the test's own.
class ServerStops : public ::testing::Test {
protected:
  void SetUp() override {
    NEED_FIREBIRD_SERVER();
    // Started only after the check above, so a skipped test starts no server and TearDown finds
    // the optional empty.
    server.emplace();
    ASSERT_FALSE(server->Address().empty()) << "the test's own server did not start";
    name_ = server->Address() + ":" + server->DbDir() + "/stops.fdb";
    Db::CreateDatabase(TDbDriver::Firebird, name_);
    conn.SetDatabaseName(name_);
    conn.ExecSQL("CREATE TABLE T (N INTEGER)");
  }
  void TearDown() override {
    // This fixture's own connection is closed before the database under it is dropped.
    conn.Close();
    if (server) Db::DropDatabase(TDbDriver::Firebird, name_);
  }
  // Declared before conn, and members are destroyed in reverse order, so the server is stopped
  // only after the connection is gone.
  std::optional<TOwnServer> server;
  TIBDatabase conn{nullptr};
  std::string name_;
};

TEST_F(ServerStops, ActionsFailNamingTheServerAndWorkAgainOnceItIsBack) {
  conn.ExecSQL("INSERT INTO T VALUES (1)");
  ASSERT_EQ(Count(conn), 1);

  // Stopped and back between two actions: the connection the server dropped
  // is opened afresh, and the action does not notice.
  server->Stop();
  ASSERT_TRUE(server->Start(server->Port()));
  EXPECT_EQ(Count(conn), 1);
  conn.ExecSQL("INSERT INTO T VALUES (2)");

  // Down: each action fails naming the server, never the password.
  server->Stop();
  // The second attempt starts from a connection that has already failed once, and must give the
  // same message as the first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      Count(conn);
      ADD_FAILURE() << "a query on a stopped server ran";
    } catch (const EDatabaseError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("servidor Firebird " + server->Address()), std::string::npos) << m;
      EXPECT_NE(m.find("não está no ar"), std::string::npos) << m;
      EXPECT_EQ(m.find(EnvOr("ISC_PASSWORD")), std::string::npos);
    }
  }
  // Back: the same connection works again.
  ASSERT_TRUE(server->Start(server->Port()));
  // Both rows were written outside an explicit transaction, one before and one after the first
  // restart, and both must have lasted.
  EXPECT_EQ(Count(conn), 2);
}

TEST_F(ServerStops, AnOpenTransactionIsNotReplayedOnANewConnection) {
  conn.StartTransaction();
  conn.ExecSQL("INSERT INTO T VALUES (1)");
  server->Stop();
  ASSERT_TRUE(server->Start(server->Port()));
  // Quietly reconnecting here would store row 2 without row 1, half of what the transaction was to
  // write. Commit must fail as well, or the caller would take the lost work as saved.
  EXPECT_THROW(conn.ExecSQL("INSERT INTO T VALUES (2)"), EDatabaseError);
  EXPECT_THROW(conn.Commit(), EDatabaseError);
  // After the failed transaction the connection is opened afresh, and none
  // of the transaction's rows is there.
  EXPECT_EQ(Count(conn), 0);
}

}  // namespace
