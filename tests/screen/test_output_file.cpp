// Where the headless run's PDF goes: a write that fails part way leaves no
// file and says why; a special file at the target is written through or
// refused, never replaced; a symbolic link is followed.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include <QProcess>

#include "ScreenFixture.h"

namespace fs = std::filesystem;

namespace {

struct TResult {
  int code;
  std::string err;
};

// The summary report of a demo database, run headless onto a target.
class OutputFileTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new TTempDir;
    db = *dir / "demo.db";
    QProcess p;
    p.start(FATURAMENTO_EXE, {"demo-db", "--invoices", "200", QString::fromStdString(db)});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    out = fs::path(dir->path) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directory(out);
  }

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
                    "--preview", QString::fromStdString(target)});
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
  static std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool IsPdf(const std::string& bytes) {
    return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) != std::string::npos;
  }
  static mode_t Kind(const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  }

  static TTempDir* dir;
  static std::string db;
  fs::path out;
};
TTempDir* OutputFileTest::dir = nullptr;
std::string OutputFileTest::db;

}  // namespace

// The limit falls in the first buffer, in the middle, and on the last byte:
// the ends of a write fail differently inside a buffered file.
TEST_F(OutputFileTest, WriteCutShortLeavesNoFileAndSaysWhy) {
  const fs::path pdf = out / "resumo.pdf";
  TResult whole = Run(pdf);
  ASSERT_EQ(whole.code, 0) << whole.err;
  const auto size = static_cast<rlim_t>(fs::file_size(pdf));
  ASSERT_GT(size, 3 * 4096u);
  fs::remove(pdf);

  for (rlim_t limit : {rlim_t{4096}, size / 2, size - 1}) {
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
  EXPECT_EQ(Entries(out), std::vector<std::string>{"resumo.pdf"});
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

TEST_F(OutputFileTest, FifoIsWrittenThroughAsAStream) {
  const fs::path fifo = out / "resumo.pdf";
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
  EXPECT_TRUE(IsPdf(got)) << got.size() << " bytes";
  EXPECT_EQ(Entries(out), std::vector<std::string>{"resumo.pdf"});
}

// A node of its own where the test may make one (root); otherwise the
// system's null device, which only root could replace.
TEST_F(OutputFileTest, CharacterDeviceIsWrittenThroughAsAStream) {
  fs::path dev = out / "nulo.pdf";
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
  EXPECT_EQ(Entries(out), own ? std::vector<std::string>{"nulo.pdf"} : std::vector<std::string>{});
}

TEST_F(OutputFileTest, OtherSpecialTargetsAreRefused) {
  const fs::path folder = out / "pasta.pdf";
  fs::create_directory(folder);
  const fs::path sock = out / "soquete.pdf";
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
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"pasta.pdf", "soquete.pdf"}));
}

// The file a link points to is replaced in its own folder; a link to no
// file yet creates it.
TEST_F(OutputFileTest, SymbolicLinkIsFollowed) {
  const fs::path real = out / "real";
  fs::create_directory(real);
  std::ofstream(real / "antigo.pdf") << "relatório anterior";
  struct Case {
    std::string link, target;
  } cases[] = {{"antigo-link.pdf", "real/antigo.pdf"}, {"novo-link.pdf", "real/novo.pdf"}};
  for (const auto& c : cases) {
    fs::create_symlink(c.target, out / c.link);
    TResult r = Run(out / c.link);
    EXPECT_EQ(r.code, 0) << c.link << "\n" << r.err;
    EXPECT_EQ(Kind(out / c.link), S_IFLNK) << c.link;
    EXPECT_TRUE(IsPdf(Contents(out / c.target))) << c.target;
  }
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"antigo-link.pdf", "novo-link.pdf", "real"}));
  EXPECT_EQ(Entries(real), (std::vector<std::string>{"antigo.pdf", "novo.pdf"}));
}
