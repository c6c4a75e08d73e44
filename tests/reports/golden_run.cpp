// One golden report text through the headless run: makes the report fixture
// database in a folder of its own, runs
//   faturamento run FAI13000 --database DB --text OUT.txt ARGS...
// and compares OUT.txt with the golden file, showing the difference.
//
// Usage: golden_run FATURAMENTO GOLDEN [ARGS...]
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ReportFixture.h"

namespace {
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fputs("uso: golden_run FATURAMENTO GOLDEN [ARGS...]\n", stderr);
    return 2;
  }
  QTemporaryDir tmp;
  const std::string db = (tmp.path() + "/fixture.db").toStdString();
  const std::string out = (tmp.path() + "/report.txt").toStdString();
  // The months the report tests' fixture holds, so the rows are the same.
  Fixture::Create(TDbDriver::SQLite, db, Fixture::Invoices({{2026, 11}, {2026, 12}, {2028, 2}, {2027, 2}}));

  QStringList args{"run", "FAI13000", "--database", QString::fromStdString(db), "--text", QString::fromStdString(out)};
  for (int i = 3; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QProcess run;
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.start(QString::fromLocal8Bit(argv[1]), args);
  if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
    std::fprintf(stderr, "faturamento run ended with %d\n", run.exitCode());
    return 1;
  }
  const std::string golden = argv[2];
  if (ReadFile(out) == ReadFile(golden)) return 0;
  QProcess diff;
  diff.setProcessChannelMode(QProcess::ForwardedChannels);
  diff.start("diff", {"-u", QString::fromStdString(golden), QString::fromStdString(out)});
  diff.waitForFinished(-1);
  return 1;
}
