// Where the headless run's outputs go, the PDF and the pages as text alike:
// a write that fails part way leaves no file and says why; a special file at
// the target is written through or refused, never replaced; a symbolic link
// is followed; an earlier file keeps its mode; runs at once onto one target
// leave one whole report. A long text or workbook stopped by a signal, or a
// workbook cut by a file size limit, leaves nothing behind, in the target's
// folder or in TMPDIR.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include <QProcess>
#include <QProcessEnvironment>

#include "ScreenFixture.h"

namespace fs = std::filesystem;

namespace {

struct TResult {
  int code;
  std::string err;
};

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void DemoDb(const std::string& db, const char* invoices) {
  QProcess p;
  p.start(FATURAMENTO_EXE, {"demo-db", "--invoices", invoices, QString::fromStdString(db)});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The summary report of a demo database, run headless onto a target: as a
// PDF or as text, by the test's parameter (the target's extension).
class OutputFileTest : public ::testing::TestWithParam<std::string> {
protected:
  static void SetUpTestSuite() {
    dir = new TTempDir;
    db = *dir / "demo.db";
    DemoDb(db, "200");
    const std::string ref = *dir / "referencia.txt";
    ASSERT_EQ(Run(ref).code, 0);
    text = Contents(ref);
    fs::remove(ref);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    out = fs::path(dir->path) / name;
    fs::create_directory(out);
  }
  // A file name of the kind under test.
  static std::string Name(const std::string& stem) { return stem + "." + GetParam(); }

  // With the child's file size limit at fileLimit bytes when given; onWait
  // is called while it runs.
  static TResult Run(const std::string& target, rlim_t fileLimit = 0, const std::function<void()>& onWait = nullptr,
                     const QString& preload = {}) {
    QProcess p;
    p.setProgram(FATURAMENTO_EXE);
    if (!preload.isEmpty()) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("LD_PRELOAD", preload);
      p.setProcessEnvironment(env);
    }
    p.setArguments({"run", "FAI13000", "--database", QString::fromStdString(db), "--month", "11/2026", "--todas",
                    fs::path(target).extension() == ".txt" ? "--text" : "--preview", QString::fromStdString(target)});
    if (fileLimit)
      p.setChildProcessModifier([fileLimit] {
        // Ignored, the signal turns into EFBIG from write, as a full disk
        // gives ENOSPC.
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{fileLimit, fileLimit};
        setrlimit(RLIMIT_FSIZE, &r);
      });
    p.start();
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(50))
      if (onWait) onWait();
    if (onWait) onWait();
    return {p.exitCode(), p.readAllStandardError().toStdString()};
  }

  static std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool IsPdf(const std::string& bytes) {
    return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) != std::string::npos;
  }
  // A whole report of the kind under test.
  static bool IsWhole(const std::string& bytes) { return GetParam() == "pdf" ? IsPdf(bytes) : bytes == text; }
  static mode_t Kind(const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  }

  static TTempDir* dir;
  static std::string db, text;
  fs::path out;
};
TTempDir* OutputFileTest::dir = nullptr;
std::string OutputFileTest::db, OutputFileTest::text;

}  // namespace

// The limit falls in the first buffer, in the middle, and on the last byte:
// the ends of a write fail differently inside a buffered file.
TEST_P(OutputFileTest, WriteCutShortLeavesNoFileAndSaysWhy) {
  const fs::path pdf = out / Name("resumo");
  TResult whole = Run(pdf);
  ASSERT_EQ(whole.code, 0) << whole.err;
  const auto size = static_cast<rlim_t>(fs::file_size(pdf));
  const rlim_t first = GetParam() == "pdf" ? 4096 : size / 4;
  ASSERT_GT(size, 3 * first);
  fs::remove(pdf);

  for (rlim_t limit : {first, size / 2, size - 1}) {
    TResult r = Run(pdf, limit);
    EXPECT_EQ(r.code, 2) << "limit " << limit << "\n" << r.err;
    EXPECT_NE(r.err.find("Não foi possível gravar o arquivo '" + pdf.string() + "': " + strerror(EFBIG)),
              std::string::npos)
        << "limit " << limit << "\n" << r.err;
    EXPECT_TRUE(Entries(out).empty()) << "limit " << limit;
  }

  // A failed write onto an existing file keeps that file as it was.
  std::ofstream(pdf) << "relatório anterior";
  TResult r = Run(pdf, size - 1);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_TRUE(Contents(pdf) == "relatório anterior");
  EXPECT_EQ(Entries(out), std::vector<std::string>{Name("resumo")});
}

// Every byte written, and then the sync fails: the data may not be on the
// disk, so the run is a write error and nothing is committed, neither a new
// file nor over an old one.
TEST_F(OutputFileTest, FailedSyncIsAWriteErrorAndCommitsNothing) {
  const fs::path pdf = out / "resumo.pdf";
  const std::string says = "Não foi possível gravar o arquivo '" + pdf.string() + "': " + strerror(EIO);
  TResult r = Run(pdf, 0, nullptr, FSYNC_FAILS);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  EXPECT_TRUE(Entries(out).empty());

  std::ofstream(pdf) << "relatório anterior";
  r = Run(pdf, 0, nullptr, FSYNC_FAILS);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_TRUE(Contents(pdf) == "relatório anterior");
  EXPECT_EQ(Entries(out), std::vector<std::string>{"resumo.pdf"});
}

TEST_P(OutputFileTest, FifoIsWrittenThroughAsAStream) {
  const fs::path fifo = out / Name("resumo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for reading from the start, so the writer's open does not
  // wait and nothing blocks should the node be replaced.
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::string got;
  auto drain = [&] {
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  };
  TResult r = Run(fifo, 0, drain);
  close(fd);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Kind(fifo), S_IFIFO);
  EXPECT_TRUE(IsWhole(got)) << got.size() << " bytes";
  EXPECT_EQ(Entries(out), std::vector<std::string>{Name("resumo")});
}

// A node of its own where the test may make one (root); otherwise the
// system's null device, which only root could replace.
TEST_P(OutputFileTest, CharacterDeviceIsWrittenThroughAsAStream) {
  fs::path dev = out / Name("nulo");
  bool own = mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (own) {
    int fd = open(dev.c_str(), O_WRONLY);
    own = fd >= 0;
    if (fd >= 0) close(fd);
  }
  if (!own) {
    fs::remove(dev);
    if (access("/dev", W_OK) == 0 || access("/dev/null", W_OK) != 0) GTEST_SKIP() << "no character device to write";
    dev = "/dev/null";
  }
  TResult r = Run(dev);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Kind(dev), S_IFCHR);
  EXPECT_EQ(Entries(out), own ? std::vector<std::string>{Name("nulo")} : std::vector<std::string>{});
}

TEST_P(OutputFileTest, OtherSpecialTargetsAreRefused) {
  const fs::path folder = out / Name("pasta");
  fs::create_directory(folder);
  const fs::path sock = out / Name("soquete");
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  struct Case {
    fs::path target;
    mode_t kind;
    std::string reason;
  } cases[] = {
      {folder, S_IFDIR, "o destino é uma pasta"},
      {sock, S_IFSOCK, "o destino não é um arquivo comum"},
  };
  for (const auto& c : cases) {
    TResult r = Run(c.target);
    EXPECT_EQ(r.code, 2) << c.target << "\n" << r.err;
    EXPECT_NE(r.err.find("Não foi possível gravar o arquivo '" + c.target.string() + "': " + c.reason),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Kind(c.target), c.kind) << c.target;
  }
  close(s);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(Entries(out), (std::vector<std::string>{Name("pasta"), Name("soquete")}));
}

// The file a link points to is replaced in its own folder; a link to no
// file yet creates it; a link to a folder is refused as the folder is.
TEST_P(OutputFileTest, SymbolicLinkIsFollowed) {
  const fs::path real = out / "real";
  fs::create_directory(real);
  std::ofstream(real / Name("antigo")) << "relatório anterior";
  struct Case {
    std::string link, target;
  } cases[] = {{Name("antigo-link"), "real/" + Name("antigo")}, {Name("novo-link"), "real/" + Name("novo")}};
  for (const auto& c : cases) {
    fs::create_symlink(c.target, out / c.link);
    TResult r = Run(out / c.link);
    EXPECT_EQ(r.code, 0) << c.link << "\n" << r.err;
    EXPECT_EQ(Kind(out / c.link), S_IFLNK) << c.link;
    EXPECT_TRUE(IsWhole(Contents(out / c.target))) << c.target;
  }
  const fs::path toFolder = out / Name("pasta-link");
  fs::create_directory_symlink("real", toFolder);
  TResult r = Run(toFolder);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("Não foi possível gravar o arquivo '" + toFolder.string() + "': o destino é uma pasta"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{Name("antigo-link"), Name("novo-link"), Name("pasta-link"), "real"}));
  EXPECT_EQ(Entries(real), (std::vector<std::string>{Name("antigo"), Name("novo")}));
}

// The mode an earlier target was given stays; a stale file beside it that
// bears the name an older writer worked in is not written through.
TEST_P(OutputFileTest, EarlierTargetKeepsItsModeAndStaleNeighboursStayUntouched) {
  const fs::path target = out / Name("resumo");
  std::ofstream(target) << "relatório anterior";
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  const fs::path other = out / "outro.txt";
  std::ofstream(other) << "alheio";
  fs::create_symlink("outro.txt", out / (Name("resumo") + ".part"));
  TResult r = Run(target);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(IsWhole(Contents(target)));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Contents(other), "alheio");
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"outro.txt", Name("resumo"), Name("resumo") + ".part"}));
}

// Twenty runs at once onto one target, the first ten onto a target not
// there yet, the next ten onto the report those left: each ends with 0, or 2 and the writer's message; what
// remains is one whole report and nothing beside it.
TEST_P(OutputFileTest, RunsAtOnceOntoOneTargetLeaveOneWholeReport) {
  const fs::path target = out / Name("resumo");
  for (int round = 0; round < 2; ++round) {
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 10; ++i) {
      auto p = std::make_unique<QProcess>();
      p->start(FATURAMENTO_EXE, {"run", "FAI13000", "--database", QString::fromStdString(db), "--month", "11/2026",
                                 "--todas", GetParam() == "txt" ? "--text" : "--preview", QString::fromStdString(target)});
      runs.push_back(std::move(p));
    }
    for (auto& p : runs) {
      ASSERT_TRUE(p->waitForFinished(120000));
      const std::string err = p->readAllStandardError().toStdString();
      EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << err;
      EXPECT_TRUE(p->exitCode() == 0 || (p->exitCode() == 2 && err.find("'" + target.string() + "'") != std::string::npos))
          << p->exitCode() << "\n" << err;
    }
    EXPECT_TRUE(IsWhole(Contents(target))) << "round " << round;
    EXPECT_EQ(Entries(out), std::vector<std::string>{Name("resumo")});
    if (round == 0) fs::remove(target);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFileTest, ::testing::Values("pdf", "txt"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

namespace {

// One line per invoice of a larger demo database: long enough a text or a
// workbook to stop while it is written. TMPDIR is a folder of the test's.
class LongOutputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new TTempDir;
    db = *dir / "demo.db";
    DemoDb(db, "40000");
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    out = fs::path(dir->path) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    tmp = out / "tmp";
    fs::create_directories(tmp);
  }

  std::unique_ptr<QProcess> Start(const fs::path& target, rlim_t fileLimit = 0) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", QString::fromStdString(tmp.string()));
    p->setProcessEnvironment(env);
    if (fileLimit)
      p->setChildProcessModifier([fileLimit] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{fileLimit, fileLimit};
        setrlimit(RLIMIT_FSIZE, &r);
      });
    p->start(FATURAMENTO_EXE, {"run", "FAI13000", "--database", QString::fromStdString(db), "--reports",
                               TEST_SOURCE_DIR "/tests/screen/long-report", "--month", "11/2026", "--todas",
                               target.extension() == ".txt" ? "--text" : "--export", QString::fromStdString(target.string())});
    return p;
  }
  // Nothing but the target, if the run got to write it, and an empty TMPDIR.
  void ExpectNothingLeft(const fs::path& target, bool written, const std::string& what, bool inTmp = true) {
    std::vector<std::string> want{"tmp"};
    if (written) want.insert(want.begin(), target.filename().string());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, want) << what;
    if (!inTmp) return;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp))
      // Qt's own runtime folder, made when XDG_RUNTIME_DIR is not set.
      if (e.path().filename().string().rfind("runtime-", 0) != 0) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << what << ": " << (left.empty() ? "" : left[0]);
  }

  static TTempDir* dir;
  static std::string db;
  fs::path out, tmp;
};
TTempDir* LongOutputTest::dir = nullptr;
std::string LongOutputTest::db;

}  // namespace

// Each stop signal at half and at nine tenths of a whole run's time: the
// run ends by that signal (or, done before it, with a whole file), and
// leaves no partial target, no temporary file and no working folder; the
// target is there only whole.
TEST_F(LongOutputTest, StopSignalsLeaveNothingBehind) {
  // The text is written at the end of its run; the workbook all along.
  const struct {
    const char* name;
    std::vector<int> stops;
    std::vector<double> at;
  } kinds[] = {{"notas.txt", {SIGINT, SIGTERM, SIGHUP, SIGKILL}, {0.9}},
               {"notas.xlsx", {SIGINT, SIGTERM, SIGHUP, SIGKILL}, {0.5, 0.9}}};
  for (const auto& kind : kinds) {
    const fs::path target = out / kind.name;
    const bool text = target.extension() == ".txt";
    const auto t0 = std::chrono::steady_clock::now();
    auto whole = Start(target);
    ASSERT_TRUE(whole->waitForFinished(300000));
    ASSERT_EQ(whole->exitCode(), 0) << whole->readAllStandardError().toStdString();
    const auto took = std::chrono::steady_clock::now() - t0;
    const auto size = fs::file_size(target);
    fs::remove(target);
    // The text comes out the same each time; a workbook holds the time it
    // was made, so whole is: ending in its zip directory's end record.
    auto isWhole = [&] {
      if (text) return fs::file_size(target) == size;
      const std::string bytes = Contents(target);
      return bytes.size() > 22 && bytes.compare(bytes.size() - 22, 4, "PK\x05\x06") == 0;
    };
    for (int sig : kind.stops)
      for (double at : kind.at) {
        const std::string what = std::string(kind.name) + " " + strsignal(sig) + " at " + std::to_string(at);
        auto p = Start(target);
        ASSERT_TRUE(p->waitForStarted());
        const bool early = !p->waitForFinished(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(took * at).count()));
        if (early) {
          kill(static_cast<pid_t>(p->processId()), sig);
          ASSERT_TRUE(p->waitForFinished(120000)) << what;
        }
        const bool done = !early || p->exitStatus() == QProcess::NormalExit;
        if (done) {
          EXPECT_EQ(p->exitCode(), 0) << what;
        } else {
          // QProcess tells only that it crashed; the status tells the signal.
          EXPECT_EQ(p->exitStatus(), QProcess::CrashExit) << what;
        }
        // A signal that comes once the file is committed finds it whole.
        const bool written = done || fs::exists(target);
        ExpectNothingLeft(target, written, what, sig != SIGKILL);
        if (written) {
          EXPECT_TRUE(isWhole()) << what;
        }
        fs::remove(target);
        // SIGKILL leaves the working folder to the next export's sweep.
        if (sig == SIGKILL && !text) {
          auto next = Start(out / "depois.xlsx");
          ASSERT_TRUE(next->waitForFinished(300000));
          fs::remove(out / "depois.xlsx");
          ExpectNothingLeft(target, false, what + ", after the next export");
        }
      }
  }
}

// Under a file size limit that the finished workbook fits in but the
// library's row file does not, the export fails with the system's reason;
// nothing is committed and nothing is left.
TEST_F(LongOutputTest, WorkbookCutByAFileSizeLimitFailsWithTheReason) {
  const fs::path target = out / "notas.xlsx";
  auto whole = Start(target);
  ASSERT_TRUE(whole->waitForFinished(300000));
  ASSERT_EQ(whole->exitCode(), 0) << whole->readAllStandardError().toStdString();
  const auto size = static_cast<rlim_t>(fs::file_size(target));
  fs::remove(target);
  auto p = Start(target, size + 64 * 1024);
  ASSERT_TRUE(p->waitForFinished(300000));
  const std::string err = QString::fromUtf8(p->readAllStandardError()).toStdString();
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 2) << err;
  EXPECT_NE(err.find("Não foi possível gravar o arquivo '" + target.string() + "': " + strerror(EFBIG)), std::string::npos)
      << err;
  ExpectNothingLeft(target, false, "limit");
}
