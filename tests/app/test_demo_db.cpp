// The demo database appears at its path complete or not at all: a build that
// fails (the disk full) or is stopped leaves no file behind, neither from
// demo-db nor from the first start's own demo database.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>

#include "../HostProcess.h"

namespace {
const std::string kExe = FATURAMENTO_EXE;

QStringList Entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Writes past limit bytes fail with EFBIG, as on a full disk, instead of
// ending the process.
std::function<void()> FileSizeLimit(rlim_t limit) {
  return [limit] {
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    signal(SIGXFSZ, SIG_IGN);
  };
}

std::string Home(const QTemporaryDir& d) { return d.path().toStdString(); }
}  // namespace

TEST(DemoDb, AFailedBuildLeavesNoFile) {
  // The limit holds for every file of the process: Firebird's lock tables
  // (1 MiB each, beside no database) need their room.
  struct Case {
    const char* engine;
    rlim_t limit;  // bytes the disk holds
  } cases[] = {
      {"sqlite", 0},         // the new file's first page
      {"sqlite", 64 << 10},  // the tables
      {"sqlite", 1 << 20},   // the invoices
      {"firebird", 1 << 20}, {"firebird", 3 << 20}, {"firebird", 5 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.engine << " limit " << c.limit);
    QTemporaryDir home, dir;
    THostRun r = RunHost(kExe, {"demo-db", "--engine", c.engine, "--invoices", "20000", dir.filePath("demo.db")},
                         Home(home), FileSizeLimit(c.limit));
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("faturamento demo-db: "), std::string::npos) << r.err;
    EXPECT_EQ(Entries(dir.path()), QStringList()) << r.err;
  }
}

namespace {
// started: the build is under way far enough to stop it.
void Interrupt(const char* engine, const std::function<bool(QProcess&, const QString& dir)>& started) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(testing::Message() << engine << " signal " << sig);
    QTemporaryDir home, dir;
    QProcess p;
    StartHost(p, kExe, {"demo-db", "--engine", engine, "--invoices", "100000000", dir.filePath("demo.db")}, Home(home));
    p.setReadChannel(QProcess::StandardError);
    while (p.state() == QProcess::Running && !started(p, dir.path())) p.waitForReadyRead(20);
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p.processId()), sig);
    THostRun r = Finish(p);
    // It ends as the signal asked, not as a failed build.
    EXPECT_EQ(r.code, -1) << r.err;
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(Entries(dir.path()), QStringList());
  }
}
}  // namespace

TEST(DemoDb, AnInterruptedSqliteBuildLeavesNoFile) {
  // Stopped well into the load: once it has reported its first invoices.
  Interrupt("sqlite", [err = std::string()](QProcess& p, const QString&) mutable {
    err += p.readAllStandardError().toStdString();
    return err.find("notas...") != std::string::npos;
  });
}

TEST(DemoDb, AnInterruptedFirebirdBuildLeavesNoFile) {
  // Firebird is slow to its first report: stopped once its file is there.
  Interrupt("firebird", [](QProcess&, const QString& dir) {
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
      if (f.size() > 0) return true;
    return false;
  });
}

// The first start builds the demo database in the user's data folder; a
// failed build leaves nothing there, so the next start builds it again.
TEST(DemoDb, TheFirstStartBuildsAgainAfterAFailedBuild) {
  for (rlim_t limit : {rlim_t(0), rlim_t(64 << 10)}) {
    SCOPED_TRACE(testing::Message() << "limit " << limit);
    QTemporaryDir home;
    const QString pdf = home.filePath("saida.pdf"), data = home.filePath("data/faturamento");
    const QStringList args{"run", "FAI13000", "--reports", QString::fromStdString(std::string(TEST_SOURCE_DIR) + "/reports"),
                           "--month", "11/2026", "--todas", "--preview", pdf};
    THostRun failed = RunHost(kExe, args, Home(home), FileSizeLimit(limit));
    EXPECT_EQ(failed.code, 2) << failed.err;
    EXPECT_EQ(Entries(data), QStringList()) << failed.err;

    THostRun ok = RunHost(kExe, args, Home(home));
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(Entries(data), QStringList{"demo.db"});
    EXPECT_TRUE(QFile::exists(pdf));
  }
}
