// A report run on a hot standby says up to when its data go: "Dados até" the
// standby's last replayed transaction, in the desk's time zone, under the
// header lines of the page and on the headless run's standard error; on the
// primary nothing of the kind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Connection.h"
#include "PgServer.h"
#include "ReportFixture.h"

namespace {

class Env : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_report_standby";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

using PgTest::Pg;

std::string Value(TCustomConnection& c, const std::string& sql) {
  TSQLDataSet ds(nullptr);
  ds.SetConnection(&c);
  ds.SetSQL(TStringList{sql});
  ds.Open();
  return ds.RowCount() ? ds.Cell(0, 0).AsString() : "";
}

std::string Slurp(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Under a desk's zone that is not the sessions' UTC; the standby's own
// conversion of its stamp is the expected text.
TEST(PgStandbyNote, APausedStandbysReportSaysUpToWhenItsDataGo) {
  NEED_PG_INSTALLED();
  const char* kZone = "America/Sao_Paulo";
  PgTest::TCluster primary;
  ASSERT_TRUE(primary.Started());
  PgTest::TDatabase db(primary.ConnInfo());
  Fixture::Create(TDbDriver::PostgreSQL, db.ConnInfo(), Fixture::Invoices({{2026, 11}}));
  PgTest::TCluster standby(primary.Port());
  ASSERT_TRUE(standby.Started());
  const std::string onStandby = standby.ConnInfo() + " dbname=" + db.Name();
  auto main = Pg(db.ConnInfo());
  auto replica = Pg(onStandby);
  // A transaction after the copy, so that the standby has one replayed;
  // waits (a bounded number of rounds) until it has.
  main->ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0005', 'Filial Nova')");
  const std::string lsn = Value(*main, "SELECT pg_current_wal_lsn()::TEXT");
  bool replayed = false;
  for (int i = 0; i < 600 && !replayed; ++i) {
    replayed = Value(*replica, "SELECT 1 WHERE pg_last_wal_replay_lsn() >= '" + lsn + "'::pg_lsn") == "1";
    if (!replayed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(replayed);
  replica->ExecSQL("SELECT pg_wal_replay_pause()");
  main->ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0006', 'Filial Depois')");
  const std::string stamp = Value(*replica, std::string("SELECT TO_CHAR(pg_last_xact_replay_timestamp() AT TIME ZONE '") +
                                                kZone + "', 'DD/MM/YYYY HH24:MI:SS')");
  ASSERT_EQ(stamp.size(), 19u) << stamp;
  const std::string note = "Dados até " + stamp;

  QTemporaryDir tmp;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TZ", kZone);
  struct TOut {
    int rc;
    std::string text, err;
  };
  auto report = [&](const std::string& reports, const char* kind) {
    const QString out = tmp.path() + "/r." + kind;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(FATURAMENTO_EXE), {"run", "FAI13000", "--engine", "postgresql", "--database",
                              QString::fromStdString(db.ConnInfo()), "--reports-database",
                              QString::fromStdString(reports), "--month", "11/2026", "--todas",
                              std::string(kind) == "txt" ? "--text" : "--export", out});
    p.waitForFinished(300000);
    return TOut{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, Slurp(out),
                p.readAllStandardError().toStdString()};
  };

  const TOut onReplica = report(onStandby, "txt");
  ASSERT_EQ(onReplica.rc, 0) << onReplica.err;
  // Under the header lines, before the column captions.
  const size_t header = onReplica.text.find("Competência: 11/2026");
  const size_t line = onReplica.text.find(note + "\n");
  ASSERT_NE(header, std::string::npos) << onReplica.text;
  EXPECT_NE(line, std::string::npos) << onReplica.text;
  EXPECT_GT(line, header) << onReplica.text;
  EXPECT_LT(line, onReplica.text.find("Filial Nome")) << onReplica.text;
  EXPECT_NE(onReplica.err.find(note + "\n"), std::string::npos) << onReplica.err;
  // The spreadsheet carries it among its header lines.
  const TOut sheet = report(onStandby, "csv");
  ASSERT_EQ(sheet.rc, 0) << sheet.err;
  EXPECT_NE(sheet.text.find(note), std::string::npos) << sheet.text;

  const TOut onPrimary = report(db.ConnInfo(), "txt");
  ASSERT_EQ(onPrimary.rc, 0) << onPrimary.err;
  EXPECT_EQ(onPrimary.text.find("Dados até"), std::string::npos) << onPrimary.text;
  EXPECT_EQ(onPrimary.err.find("Dados até"), std::string::npos) << onPrimary.err;
  // The same figures: the standby's pause kept back no invoice.
  EXPECT_EQ(Fixture::Parse(onPrimary.text, "Total geral").grand, Fixture::Parse(onReplica.text, "Total geral").grand);

  replica->ExecSQL("SELECT pg_wal_replay_resume()");
  replica->Close();
}

}  // namespace
