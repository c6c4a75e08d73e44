// The headless run of the screen: exit codes and messages of the command.
#include <QProcess>
#include <fstream>

#include "ScreenFixture.h"

namespace {
// What one finished run hands back to a test: the exit code and the text of standard error.
// Standard output is not kept, so a test that needs the report itself reads it from the file it
// named in the arguments.
struct TRun {
  int code;
  std::string err;
};

// Runs the program to its end, waiting up to 120000 ms, two minutes. The arguments go to the
// process as a list with no shell between, so a value with spaces such as "Não existe" arrives
// whole, without quoting.
TRun RunHost(const QStringList& args) {
  QProcess p;
  p.setProgram(FATURAMENTO_EXE);
  p.setArguments(args);
  p.start();
  p.waitForFinished(120000);
  // Messages are taken as UTF-8, the encoding the accented literals below are compared in.
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()).toStdString()};
}
}  // namespace

TEST_F(ScreenTest, HeadlessRunExitCodesAndMessages) {
  const QString db = QString::fromStdString(dbPath);
  const QString reports = QString::fromStdString(std::string(TEST_SOURCE_DIR) + "/reports");
  const QString pdf = QString::fromStdString(*tmp / "run.pdf");
  // The part the cases share; base + args builds a new list each time, so no case sees the options
  // of another.
  QStringList base{"run", "FAI13000", "--database", db, "--reports", reports};

  TRun ok = RunHost(base + QStringList{"--month", "11/2026", "--lista", "0001,0002", "--preview", pdf});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_TRUE(std::filesystem::exists(pdf.toStdString()));
  // The cases below use the same path and expect no file there, so the one from the good run has
  // to go first.
  std::filesystem::remove(pdf.toStdString());

  // Code 1 goes with a request whose values are refused, such as month 13; code 2 with one that
  // names an unknown branch or report, or gives no output. The text is only a fragment that
  // standard error must contain. In "0001,9999" the first branch is known from the run above, and
  // the unknown second still fails the whole request.
  struct Case {
    QStringList args;
    int code;
    std::string text;
  } cases[] = {
      {{"--month", "11/2026", "--lista", "", "--preview", pdf}, 1, "Filial deve ser informada."},
      {{"--month", "13/2026", "--todas", "--preview", pdf}, 1, "13/2026"},
      {{"--month", "11/2026", "--lista", "0001,9999", "--preview", pdf}, 2, "9999"},
      {{"--month", "11/2026", "--todas", "--report", "Não existe", "--preview", pdf}, 2, "Não existe"},
      {{"--month", "11/2026", "--todas"}, 2, "--preview"},
  };
  for (const auto& c : cases) {
    TRun r = RunHost(base + c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(pdf.toStdString())) << c.args.join(' ').toStdString();
  }

  // Written out in full because base already names a database that exists.
  TRun missing = RunHost({"run", "FAI13000", "--database", QString::fromStdString(*tmp / "nao-existe.db"), "--todas",
                          "--month", "11/2026", "--preview", pdf});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("nao-existe.db"), std::string::npos) << missing.err;
}

// --reports is the folder the screen lists its reports from: a title that
// only that folder holds is found, and its pages are what the run writes.
TEST_F(ScreenTest, HeadlessRunReadsTheReportsFolderGiven) {
  const std::string dir = *tmp / "so-esta-pasta";
  std::filesystem::create_directories(dir);
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/reports/fai13000-01-filial.rpt", std::ios::binary);
  std::string def((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string title = "Title = \"Resumo de faturamento por filial\"";
  // Must hold before the replace below, which throws std::out_of_range when given npos as its
  // position.
  ASSERT_NE(def.find(title), std::string::npos);
  def.replace(def.find(title), title.size(), "Title = \"Resumo desta pasta somente\"");
  // The unnamed stream is closed at the end of this statement, so the definition is complete on
  // disk before the run reads it.
  std::ofstream(dir + "/fai13000-01-filial.rpt", std::ios::binary) << def;

  const QString txt = QString::fromStdString(*tmp / "pasta.txt");
  TRun r = RunHost({"run", "FAI13000", "--database", QString::fromStdString(dbPath), "--reports",
                    QString::fromStdString(dir), "--month", "11/2026", "--todas", "--report",
                    "Resumo desta pasta somente", "--text", txt});
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream out(txt.toStdString());
  std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Resumo desta pasta somente"), std::string::npos) << text;
}

// A definition whose values nest far past the reader's limit, among the
// host's own: the others are listed and run; choosing it by the name it is
// listed under tells where it is wrong.
TEST_F(ScreenTest, HeadlessRunBesideADefinitionNestedTooDeep) {
  const std::string dir = *tmp / "com-uma-ruim";
  std::filesystem::create_directories(dir);
  for (const char* f : {"fai13000-01-filial.rpt", "fai13000-02-dia.rpt"})
    std::filesystem::copy_file(std::string(TEST_SOURCE_DIR) + "/reports/" + f, dir + "/" + f);
  {
    std::ofstream bad(dir + "/fai13000-03-colecao.rpt");
    bad << "object r: TReport\n  ParamData = ";
    for (int k = 0; k < 30000; ++k) bad << "< item Name = ";
    bad << "1\nend\n";
  }
  QStringList base{"run", "FAI13000", "--database", QString::fromStdString(dbPath), "--reports",
                   QString::fromStdString(dir), "--month", "11/2026", "--todas"};
  for (const char* title : {"Resumo de faturamento por filial", "Resumo de faturamento por dia"}) {
    const QString txt = QString::fromStdString(*tmp / "boa.txt");
    TRun r = RunHost(base + QStringList{"--report", title, "--text", txt});
    EXPECT_EQ(r.code, 0) << title << "\n" << r.err;
    std::ifstream out(txt.toStdString());
    std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    // The title in the pages shows that the report asked for ran, not merely that some report did.
    EXPECT_NE(text.find(title), std::string::npos) << text;
    std::filesystem::remove(txt.toStdString());
  }
  TRun r = RunHost(base + QStringList{"--report", "fai13000-03-colecao.rpt", "--text",
                                      QString::fromStdString(*tmp / "ruim.txt")});
  EXPECT_EQ(r.code, 2) << r.err;
  // The fragment stops after the line number; what the message says beyond it is left open.
  EXPECT_NE(r.err.find("Coleções aninhadas em mais de 64 níveis no relatório '" + dir + "/fai13000-03-colecao.rpt' (linha 2"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(*tmp / "ruim.txt"));
}

// A title is found as people type it: without its accents, in capitals, or
// with the accent as a combining mark (the decomposed form some terminals send).
TEST_F(ScreenTest, HeadlessRunFindsATitleWithoutRegardToCaseOrAccents) {
  const std::string dir = *tmp / "acentos";
  std::filesystem::create_directories(dir);
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/reports/fai13000-01-filial.rpt", std::ios::binary);
  std::string def((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string title = "Title = \"Resumo de faturamento por filial\"";
  def.replace(def.find(title), title.size(), "Title = \"Resumo por competência\"");
  std::ofstream(dir + "/fai13000-01-filial.rpt", std::ios::binary) << def;
  // In the last spelling ê is two code points, a plain e followed by U+0302.
  for (const char* typed : {"resumo por competencia", "RESUMO POR COMPETÊNCIA", "Resumo por compete\u0302ncia"}) {
    SCOPED_TRACE(typed);
    const QString txt = QString::fromStdString(*tmp / "acentos.txt");
    TRun r = RunHost({"run", "FAI13000", "--database", QString::fromStdString(dbPath), "--reports",
                      QString::fromStdString(dir), "--month", "11/2026", "--todas", "--report", QString::fromUtf8(typed),
                      "--text", txt});
    // acentos.txt stays from one spelling to the next, so the exit code is what tells that this
    // spelling was found.
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream out(txt.toStdString());
    std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    // The pages carry the title as the definition writes it, however it was typed.
    EXPECT_NE(text.find("Resumo por competência"), std::string::npos) << text;
  }
}
