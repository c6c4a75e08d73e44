#pragma once
// The print tests' spooler: the private CUPS spooler scripts/cups-server.sh
// starts for the run (scripts/with-servers.sh: FATURAMENTO_TEST_CUPS is its
// socket), or one a test starts and stops itself; queues of each test's own
// on the script's sink backend, which keeps every job it is given.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Spooler {

inline std::string Socket() {
  const char* v = std::getenv("FATURAMENTO_TEST_CUPS");
  return v ? v : "";
}

// The spooler's client library reads CUPS_SERVER once per process, at its
// first use, whoever makes it (Qt's print support too): every client in a
// test process that includes this goes to the test spooler, from the start.
inline const bool kClientsOnTheTestSpooler = [] {
  if (!Socket().empty()) setenv("CUPS_SERVER", Socket().c_str(), 1);
  return true;
}();

#define NEED_SPOOLER()                                                                                       \
  do {                                                                                                       \
    if (Spooler::Socket().empty()) {                                                                         \
      const char* servers = std::getenv("FATURAMENTO_TEST_SERVERS");                                         \
      if (servers && std::string(servers) == "required") FAIL() << "no print spooler was started";          \
      GTEST_SKIP() << "no print spooler (FATURAMENTO_TEST_CUPS unset): run through scripts/with-servers.sh"; \
    }                                                                                                        \
  } while (0)

inline std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TToolRun {
  int rc = -1;
  std::string out;
};

// One of the spooler's own tools (lpadmin, lpstat, cupsreject...) on the
// spooler at socket.
inline TToolRun Tool(const std::string& socket, const QString& program, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CUPS_SERVER", QString::fromStdString(socket));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  TToolRun r;
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAll().toStdString();
  return r;
}

// A spooler of the test's own, for the tests that stop it; stopped however
// the test ends, a crash or a kill too (the script watches the test).
class TOwnSpooler {
public:
  TOwnSpooler() {
    QProcess p;
    p.start(QStringLiteral(TEST_SOURCE_DIR "/scripts/cups-server.sh"),
            {"start", dir_.path(), QString::number(getpid())});
    started_ = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    log_ = p.readAllStandardError().toStdString();
  }
  ~TOwnSpooler() { Stop(); }
  TOwnSpooler(const TOwnSpooler&) = delete;
  TOwnSpooler& operator=(const TOwnSpooler&) = delete;
  bool Started() const { return started_; }
  const std::string& Log() const { return log_; }
  std::string Socket() const { return (dir_.path() + "/cups.sock").toStdString(); }
  void Stop() {
    if (!started_) return;
    QProcess::execute(QStringLiteral(TEST_SOURCE_DIR "/scripts/cups-server.sh"), {"stop", dir_.path()});
    started_ = false;
  }

private:
  QTemporaryDir dir_;
  bool started_ = false;
  std::string log_;
};

// A raw queue of the test's own on the sink backend, with its folder;
// removed, with whatever jobs it still holds, when the test ends.
class TQueue {
public:
  explicit TQueue(const std::string& tag, const QStringList& options = {}, std::string socket = Socket())
      : socket_(std::move(socket)), name_(tag + "-" + std::to_string(getpid())) {
    QStringList args{"-p", Name(), "-E", "-v", "sink:" + folder_.path(), "-m", "raw"};
    const TToolRun r = Tool(socket_, "lpadmin", args + options);
    created_ = r.rc == 0;
    EXPECT_TRUE(created_) << r.out;
  }
  ~TQueue() {
    if (created_) Tool(socket_, "lpadmin", {"-x", Name()});
  }
  TQueue(const TQueue&) = delete;
  TQueue& operator=(const TQueue&) = delete;

  const std::string& name() const { return name_; }
  QString Name() const { return QString::fromStdString(name_); }

  // The ids of the queue's jobs in lpstat's list: "all", "completed" or
  // "not-completed".
  std::vector<int> Jobs(const char* which = "all") const {
    const TToolRun r = Tool(socket_, "lpstat", {"-W", which, "-o", Name()});
    std::vector<int> ids;
    const QRegularExpression line("^" + QRegularExpression::escape(Name()) + "-([0-9]+) ",
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromStdString(r.out)); it.hasNext();) ids.push_back(it.next().captured(1).toInt());
    return ids;
  }
  // What the backend was given for a job, once it has taken it whole
  // (empty when it has not within the time).
  std::string Document(int job, std::chrono::seconds within = std::chrono::seconds(30)) const {
    const std::string data = File(job, ".data");
    for (auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;) {
      if (QFile::exists(QString::fromStdString(data))) return ReadFile(data);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  // True once the spooler lists the job as completed.
  bool Completed(int job, std::chrono::seconds within = std::chrono::seconds(30)) const {
    for (auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;) {
      for (int id : Jobs("completed"))
        if (id == job) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The backend's arguments for a job: id, user, title, copies, options.
  std::vector<std::string> Arguments(int job) const {
    std::istringstream in(ReadFile(File(job, ".args")));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  std::string DocumentPath(int job) const { return File(job, ".data"); }
  // Every job from now on fails with this reason (the backend's ERROR:).
  void Fail(const std::string& reason) const { std::ofstream(File("fail")) << reason; }
  // The backend takes this long before it takes a job.
  void Delay(int seconds) const { std::ofstream(File("delay")) << seconds; }
  TToolRun Run(const QString& program, const QStringList& args) const { return Tool(socket_, program, args); }

private:
  std::string File(int job, const char* ext) const { return File(std::to_string(job) + ext); }
  std::string File(const std::string& name) const { return (folder_.path() + "/").toStdString() + name; }
  std::string socket_;
  std::string name_;
  QTemporaryDir folder_;
  bool created_ = false;
};

// A PDF's text (pdftotext -layout), pages first..last (0: from the first,
// to the last), with times of day masked: a header's time stamp differs
// between two runs of the same report.
inline std::string PdfText(const std::string& pdf, int first = 0, int last = 0) {
  QStringList args{"-layout"};
  if (first) args << "-f" << QString::number(first);
  if (last) args << "-l" << QString::number(last);
  QProcess p;
  p.start("pdftotext", args << QString::fromStdString(pdf) << "-");
  p.waitForFinished(30000);
  QString text = QString::fromUtf8(p.readAllStandardOutput());
  text.replace(QRegularExpression("[0-9]{2}:[0-9]{2}(:[0-9]{2})?"), "hh:mm");
  return text.toStdString();
}

inline std::string PdfInfo(const std::string& pdf) {
  QProcess p;
  p.start("pdfinfo", {QString::fromStdString(pdf)});
  p.waitForFinished(30000);
  return p.readAllStandardOutput().toStdString();
}

}  // namespace Spooler
