// The command line of every command, run as a user runs it from a terminal
// with no window system: what each command line answers, on which stream, and
// with which exit code (0 done, 1 refused by the screen, 2 usage, database or
// file error). A headless run says the screen's message or nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "../HostProcess.h"
#include "Connection.h"
#include "DemoDb.h"

namespace {
const std::string kExe = FATURAMENTO_EXE;
const QString kModule = QString::fromStdString(kExe).replace("/faturamento", "/PKG_FAI13000.bpl");
const QString kReports = QString::fromStdString(std::string(TEST_SOURCE_DIR) + "/reports");

enum TStream { Out, Err, OnlyErr };  // OnlyErr: standard error is that line and nothing else

struct TCase {
  QStringList args;  // "@DB": the demo database, "@OUT": this case's output file
  int code;
  std::string text;
  TStream where;
};

const char* kFilial = "Resumo de faturamento por filial";
const char* kDia = "Resumo de faturamento por dia";

class CommandLine : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    home = new QTemporaryDir;
    DemoDb::TOptions opt;
    opt.path = home->filePath("demo.db").toStdString();
    opt.invoices = 300;
    DemoDb::Create(opt);
  }
  static void TearDownTestSuite() {
    delete home;
    home = nullptr;
  }

  // Runs each case in the same home; an output file exists afterwards only
  // for a run that succeeded.
  void Check(const QStringList& prefix, const std::vector<TCase>& cases) {
    static int n = 0;  // every case its own output file
    for (const TCase& c : cases) {
      const QString out = home->filePath(QString("saida%1.%2").arg(++n).arg(c.args.contains("--text") ? "txt" : "pdf"));
      QStringList args = prefix + c.args;
      args.replaceInStrings("@DB", home->filePath("demo.db")).replaceInStrings("@OUT", out);
      SCOPED_TRACE(args.join(' ').toStdString());
      THostRun r = RunHostWithoutDisplay(kExe, args, home->path().toStdString());
      EXPECT_EQ(r.code, c.code) << r.err;
      const std::string& stream = c.where == Out ? r.out : r.err;
      EXPECT_NE(stream.find(c.text), std::string::npos) << "out:\n" << r.out << "\nerr:\n" << r.err;
      if (c.where == OnlyErr) { EXPECT_EQ(r.err, c.text.empty() ? "" : c.text + "\n"); }
      if (!args.contains("--verbose")) { EXPECT_EQ(r.err.find("plugin"), std::string::npos) << r.err; }
      // Not even a verbose run has a runtime folder to complain of.
      EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
      if (prefix.startsWith("run") && c.args.join(' ').contains("@OUT")) { EXPECT_EQ(QFile::exists(out), c.code == 0); }
    }
  }

  static QTemporaryDir* home;
};
QTemporaryDir* CommandLine::home = nullptr;
}  // namespace

TEST_F(CommandLine, TheFrame) {
  Check({}, {
                {{"--databse", "x.db"}, 2, "faturamento: opção desconhecida: --databse\n\nUso: faturamento", Err},
                {{"--database"}, 2, "falta o valor de --database", Err},
                {{"--version=1"}, 2, "a opção --version não leva valor", Err},
                {{"-x"}, 2, "opção desconhecida: -x", Err},
                {{"-database", "x.db"}, 2, "opção desconhecida: -database\n", Err},
                {{"--databse", "a", "--databse", "b", "--reprts", "c"}, 2, "opções desconhecidas: --databse, --reprts\n", Err},
                {{"relatorio"}, 2, "comando desconhecido: relatorio", Err},
                {{"--help"}, 0, "Uso: faturamento [opções]", Out},
                {{"--database", "x.db", "-h"}, 0, "Uso: faturamento [opções]", Out},
            });
  // Refused before anything is done: no demo database was made for it.
  EXPECT_FALSE(QFile::exists(home->filePath("data/faturamento/demo.db")));
  EXPECT_FALSE(QFile::exists(home->filePath("x.db")));
}

// The frame with no screen to open: none named, or one named that does not
// answer, is the same Portuguese message and status 1, never Qt's own
// words and an abort.
TEST_F(CommandLine, TheFrameWithoutAScreenToOpen) {
  for (const char* display : {"", ":987"}) {
    SCOPED_TRACE(std::string("DISPLAY=") + display);
    QProcessEnvironment env = HostEnvironment(home->path().toStdString());
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) env.remove(v);
    if (*display) env.insert("DISPLAY", display);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(kExe), {"--database", home->filePath("demo.db")});
    p.waitForStarted();
    const THostRun r = Finish(p);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.rfind("faturamento: não há tela disponível (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("faturamento run TELA --help\n"), std::string::npos) << r.err;
    if (*display) {
      EXPECT_NE(r.err.find("não foi possível abrir a tela ':987'"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("qt."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("plugin"), std::string::npos) << r.err;
  }
}

TEST_F(CommandLine, DemoDb) {
  Check({"demo-db"}, {
                         {{"--invoice", "10", "@OUT"}, 2, "opção desconhecida: --invoice\n\nUso: faturamento demo-db", Err},
                         {{"--invoices", "dez", "@OUT"}, 2, "quantidade de notas inválida", Err},
                         {{"--engine", "oracle", "@OUT"}, 2, "motor desconhecido", Err},
                         {{"a.db", "b.db"}, 2, "mais de um arquivo informado", Err},
                         {{"--database", "a.db", "b.db"}, 2, "mais de um arquivo informado", Err},
                         {{"--database", ""}, 2, "falta o valor de --database", Err},
                         {{}, 2, "informe o arquivo do banco de dados", Err},
                         {{"--help"}, 0, "Uso: faturamento demo-db", Out},
                         {{"--verbose", "--invoices", "10", "@OUT"}, 0, "Banco de demonstração criado", Out},
                     });
}

TEST_F(CommandLine, Inspect) {
  Check({"inspect"},
        {
            {{"--from", "TfrmResumoFat", kModule}, 2, "opção desconhecida: --from\n\nUso: faturamento inspect", Err},
            {{"--database", "@DB", kModule}, 2, "--database e --engine só valem com --form", Err},
            {{}, 2, "informe o módulo", Err},
            {{"nao-existe.bpl"}, 2, "faturamento inspect: Não foi possível abrir o arquivo 'nao-existe.bpl'", Err},
            {{"--help"}, 0, "Uso: faturamento inspect", Out},
            {{kModule}, 0, "Tela: Resumo de Faturamento (FAI13000)", Out},
            // The live form needs no display.
            {{"--form", "TfrmResumoFat", "--database", "@DB", kModule}, 0, "\nfrmResumoFat TfrmResumoFat - ", Out},
            {{"--form", "TfrmResumoFat", "--database", "@DB", kModule}, 0, "", OnlyErr},
            {{"--form", "TNaoExiste", "--database", "@DB", kModule}, 2, "'TNaoExiste' não está registrada", Err},
        });
}

TEST_F(CommandLine, Run) {
  const char* kMonthForm = "use MM/AAAA, por exemplo 11/2026\n\nUso: faturamento run";
  Check({"run", "FAI13000", "--database", "@DB", "--reports", kReports},
        {
            {{"--month", "11/2026", "--lista", "0001,0002", "--preview", "@OUT"}, 0, "", OnlyErr},
            // Leaving the month out keeps the one the screen opens with.
            {{"--todas", "--preview", "@OUT"}, 0, "", OnlyErr},
            // MM/AAAA and nothing else; whether it is a month is the screen's to say.
            {{"--month", "01/11/2026", "--todas", "--preview", "@OUT"}, 2, "mês inválido '01/11/2026': " + std::string(kMonthForm), Err},
            {{"--month", "11/20266", "--todas", "--preview", "@OUT"}, 2, kMonthForm, Err},
            {{"--month", "11-2026", "--todas", "--preview", "@OUT"}, 2, kMonthForm, Err},
            {{"--month", "112026", "--todas", "--preview", "@OUT"}, 2, kMonthForm, Err},
            {{"--month", "1/2026", "--todas", "--preview", "@OUT"}, 2, kMonthForm, Err},
            {{"--month", "13/2026", "--todas", "--preview", "@OUT"}, 1, "\"13/2026\" não é um mês válido.", Err},
            {{"--month", "", "--todas", "--preview", "@OUT"}, 1, "Mês de Competência deve ser informado.", OnlyErr},
            {{"--month", "11/2026", "--lista", "", "--preview", "@OUT"}, 1, "Filial deve ser informada.", OnlyErr},
            // Every code the branch table lacks, in one message.
            {{"--month", "11/2026", "--lista", "A,0001,B,A", "--preview", "@OUT"}, 2,
             "faturamento run: as filiais 'A', 'B' não estão na lista de filiais", OnlyErr},
            {{"--month", "11/2026", "--lista", "9999", "--preview", "@OUT"}, 2, "a filial '9999' não está", Err},
            // Titles regardless of case; an unknown one is told with those the screen offers.
            {{"--month", "11/2026", "--todas", "--report", "RESUMO DE FATURAMENTO POR DIA", "--text", "@OUT"}, 0, "", OnlyErr},
            {{"--month", "11/2026", "--todas", "--report", "Por dia", "--preview", "@OUT"}, 2,
             "não há relatório com o título 'Por dia'; a tela oferece: '" + std::string(kFilial) + "', '" + kDia + "'", Err},
            // --print takes a printer (or a PDF file) when a word follows it.
            {{"--month", "11/2026", "--todas", "--print", "@OUT"}, 0, "", OnlyErr},
            {{"--month", "11/2026", "--todas", "--print=@OUT"}, 0, "", OnlyErr},
            {{"--print", "@OUT", "--month", "11/2026", "--todas"}, 0, "", OnlyErr},
            {{"--month", "11/2026", "--todass", "--preview", "@OUT"}, 2, "opção desconhecida: --todass\n\nUso: faturamento run", Err},
            {{"--month", "11/2026", "--todas", "--preview"}, 2, "falta o valor de --preview", Err},
            {{"--month", "11/2026", "--todas=sim", "--preview", "@OUT"}, 2, "a opção --todas não leva valor", Err},
            {{"--month", "11/2026", "--todas", "--preview", "@OUT", "FAI13001"}, 2, "argumento a mais: FAI13001", Err},
            {{"--help"}, 0, "Uso: faturamento run FAI13000 [--engine E]", Out},
            // Qt's own warnings only when asked for.
            {{"--verbose", "--month", "11/2026", "--todas", "--preview", "@OUT"}, 0, "This plugin does not support", Err},
        });
}

// The screen is named first (after the command's own options, if any): its
// module says what the rest of the line may hold.
TEST_F(CommandLine, RunFindsTheScreenBeforeItsOptions) {
  Check({"run"},
        {
            {{}, 2, "informe a tela", Err},
            {{"--help"}, 0, "Uso: faturamento run TELA [--engine E]", Out},
            {{"--todas", "FAI13000"}, 2, "opção desconhecida: --todas", Err},
            {{"NAOEXISTE", "--help"}, 2, "não há módulo da tela 'NAOEXISTE' em ", Err},
            {{"--database", "@DB", "fai13000", "--help"}, 0, "Uso: faturamento run fai13000 [--engine E]", Out},
            {{"--database", "@DB", "FAI13000", "--month", "11/2026", "--todas", "--preview", "@OUT"}, 0, "", OnlyErr},
        });
}

// A query's error names the query and the database it ran on, on either
// embedded engine: here a database without the host's tables.
TEST_F(CommandLine, DatabaseErrorsNameTheDatabase) {
  struct {
    TDbDriver driver;
    const char *engine, *file;
  } cases[] = {{TDbDriver::SQLite, "sqlite", "vazio.db"}, {TDbDriver::Firebird, "firebird", "vazio.fdb"}};
  for (const auto& c : cases) {
    const QString db = home->filePath(c.file);
    Db::CreateDatabase(c.driver, db.toStdString());
    Check({"run", "FAI13000", "--engine", c.engine, "--database", db, "--reports", kReports},
          {{{"--month", "11/2026", "--todas", "--preview", "@OUT"}, 2,
            "'qryResumo' no banco de dados '" + db.toStdString() + "': ", Err}});
  }
}
