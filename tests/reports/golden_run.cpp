// One golden report text through the headless run: makes the report fixture
// database in a folder of its own, runs
//   faturamento run FAI13000 --database DB --text OUT.txt ARGS...
// and compares OUT.txt with the golden file, showing the difference. The
// page's "Emitido em" must be the moment of the run; the golden file's own
// moment is put in its place before the texts are compared.
//
// Usage: golden_run FATURAMENTO GOLDEN [ARGS...]
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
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
  const QDateTime before = QDateTime::currentDateTime();
  QProcess run;
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.start(QString::fromLocal8Bit(argv[1]), args);
  if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
    std::fprintf(stderr, "faturamento run ended with %d\n", run.exitCode());
    return 1;
  }
  const QDateTime after = QDateTime::currentDateTime();
  const std::string golden = argv[2];
  const QRegularExpression issued("Emitido em (\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d)");
  QString text = QString::fromStdString(ReadFile(out));
  const QString want = QString::fromStdString(ReadFile(golden));
  const auto got = issued.match(text), own = issued.match(want);
  if (!got.hasMatch() || !own.hasMatch()) {
    std::fputs("no \"Emitido em\" line in the report or in the golden file\n", stderr);
    return 1;
  }
  const QDateTime at = QDateTime::fromString(got.captured(1), "dd/MM/yyyy HH:mm");
  if (at.secsTo(before) >= 60 || after.secsTo(at) > 0) {
    std::fprintf(stderr, "issued %s, the run took place from %s to %s\n", qPrintable(got.captured(1)),
                 qPrintable(before.toString("dd/MM/yyyy HH:mm:ss")), qPrintable(after.toString("dd/MM/yyyy HH:mm:ss")));
    return 1;
  }
  text.replace(got.capturedStart(1), got.capturedLength(1), own.captured(1));
  if (text == want) return 0;
  {
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o << text.toStdString();
  }
  QProcess diff;
  diff.setProcessChannelMode(QProcess::ForwardedChannels);
  diff.start("diff", {"-u", QString::fromStdString(golden), QString::fromStdString(out)});
  diff.waitForFinished(-1);
  return 1;
}
