// The settings file: a garbled or unreadable one is reported with the file
// and the line; headless that is the end of the run, in the window a message
// after which the host goes on with what it could read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QWidget>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

#include "../HostProcess.h"
#include "Commands.h"
#include "DataModule.h"
#include "DemoDb.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Settings.h"

namespace {
const std::string kExe = FATURAMENTO_EXE;
const QString kReports = QString::fromStdString(std::string(TEST_SOURCE_DIR) + "/reports");

// The settings file of the host run in home.
QString IniPath(const QTemporaryDir& home) { return home.filePath("config/faturamento/faturamento.ini"); }

// The parent folders are made first because a fresh home has none. Truncating lets a test rewrite
// the same path with a shorter text and leave no tail of the old one. ASSERT_TRUE returns from
// this helper alone: after a failed open the calling test still goes on.
void Write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// Text with NUL bytes in it, all of it.
template <size_t N>
QByteArray Bytes(const char (&s)[N]) {
  // N counts the NUL that ends the literal, hence the minus one. Passing the length keeps what
  // follows an inner NUL: without it "path=/da\0dos" would end at "/da".
  return QByteArray(s, N - 1);
}

// line counts from 1 and is the number the message must carry; says is a fragment of the reason,
// not its whole wording.
struct TGarbled {
  QByteArray text;
  int line;
  const char* says;
};
const TGarbled kGarbled[] = {
    {"[database\npath=/dados/a.db\n", 1, "']'"},
    {"[database]\nengine=sqlite\nesta linha não tem igual\n", 3, "'chave=valor'"},
    {"; comentário\n[database]\n=/dados/a.db\n", 3, "chave"},
    {"[]\npath=/dados/a.db\n", 1, "seção sem nome"},
    {"[database]\npath=/dados/a\xff\xfe.db\n", 2, "UTF-8"},
    {Bytes("[database]\npath=/dados/a.db\n\x7f" "ELF\x02\x01\x01\0\0\0\x03\0>\0\xc8\x99"), 3, "nulo"},
    {Bytes("[database]\npath=/dados/a.db\n\x7f" "ELF\x02\x01\x01\xff\xfe\x03"), 3, "UTF-8"},
    {Bytes("[database]\npath=/da\0dos\n"), 2, "nulo"},
    {"[database]\npath=\"/dados/a.db\n[reports]\ndir=/x\n", 2, "aspas"},
};
}  // namespace

TEST(Settings, AGarbledFileEndsAHeadlessRunNamingTheFileAndTheLine) {
  for (const auto& c : kGarbled) {
    SCOPED_TRACE(c.text.toStdString());
    // A new home per row, so a database or PDF found below can only come from this run.
    QTemporaryDir home;
    Write(IniPath(home), c.text);
    const QString pdf = home.filePath("saida.pdf");
    THostRun r = RunHost(kExe, {"run", "FAI13000", "--reports", kReports, "--month", "11/2026", "--todas", "--preview", pdf},
                         home.path().toStdString());
    EXPECT_EQ(r.code, 2) << r.err;
    const std::string want = "faturamento run: Arquivo de configuração '" + IniPath(home).toStdString() +
                             "' inválido (linha " + std::to_string(c.line) + "): ";
    EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Nothing was taken for the configured database.
    EXPECT_FALSE(QFile::exists(home.filePath("data/faturamento/demo.db")));
    EXPECT_FALSE(QFile::exists(pdf));
  }
}

TEST(Settings, AnUnreadableFileOrAGarbledOneEndsInspect) {
  QTemporaryDir home;
  QDir().mkpath(IniPath(home));  // a folder where the file should be
  const QString module = QString::fromStdString(std::string(FATURAMENTO_EXE)).replace("/faturamento", "/PKG_FAI13000.bpl");
  THostRun dir = RunHost(kExe, {"run", "FAI13000", "--reports", kReports, "--month", "11/2026", "--todas", "--preview",
                                home.filePath("saida.pdf")},
                         home.path().toStdString());
  EXPECT_EQ(dir.code, 2) << dir.err;
  EXPECT_NE(dir.err.find("Não foi possível ler o arquivo de configuração '" + IniPath(home).toStdString() + "'"),
            std::string::npos)
      << dir.err;

  // The folder has to go first, or Write could not open a file under the same name.
  QDir(IniPath(home)).removeRecursively();
  Write(IniPath(home), kGarbled[1].text);
  THostRun inspect = RunHost(kExe, {"inspect", "--form", "TfrmResumoFat", module}, home.path().toStdString());
  EXPECT_EQ(inspect.code, 2) << inspect.err;
  EXPECT_NE(inspect.err.find("faturamento inspect: Arquivo de configuração '" + IniPath(home).toStdString() +
                             "' inválido (linha 3)"),
            std::string::npos)
      << inspect.err;
  // Nothing on standard output shows that the settings are refused before the form's listing
  // starts.
  EXPECT_EQ(inspect.out, "");
}

TEST(Settings, WellFormedFilesAreRead) {
  struct Case {
    QByteArray text;
    const char* engine;
    const char* database;
  } cases[] = {
      {"; comentário\n# outro\n\n[database]\nengine = firebird\npath=/dados/a.fdb\n", "firebird", "/dados/a.fdb"},
      {"\xEF\xBB\xBF[database]\npath=/dados/a.db\n", "sqlite", "/dados/a.db"},
      {"[database]\r\npath=/dados/a.db\r\n", "sqlite", "/dados/a.db"},
      {"  [database]  ; a do host\n  path = \"/dados/a;b=c.db\"  \n", "sqlite", "/dados/a;b=c.db"},
      {"[database]\npath=/dados/\\\na.db\n", "sqlite", "/dados/a.db"},
      {"[General]\n[database]\nuser=SYSDBA\n", "sqlite", ""},
      {"", "sqlite", ""},
  };
  QTemporaryDir dir;
  const std::string ini = dir.filePath("faturamento.ini").toStdString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    Write(QString::fromStdString(ini), c.text);
    // Called without a place for the problem, Load throws on a bad file, so a row wrongly refused
    // fails the test.
    Settings::THostSettings s = Settings::Load({}, ini);
    EXPECT_EQ(s.engine, c.engine);
    EXPECT_EQ(s.database, c.database);
  }
  // What the host writes it reads back.
  Settings::THostSettings saved;
  saved.engine = "postgresql";
  // The value holds the file's own syntax, ';', '=' and quotes, so it survives only if Save
  // escapes what Load would otherwise cut or strip.
  saved.database = "fat;uramento=\"x\"";
  saved.host = "servidor";
  saved.port = 5433;
  saved.reportsDir = "/relatórios, os meus";
  Settings::Save(saved, ini);
  Settings::THostSettings s = Settings::Load({}, ini);
  EXPECT_EQ(s.engine, saved.engine);
  EXPECT_EQ(s.database, saved.database);
  EXPECT_EQ(s.host, saved.host);
  EXPECT_EQ(s.port, saved.port);
  EXPECT_EQ(s.reportsDir, saved.reportsDir);
}

// A settings file that is no regular file is refused unread: a FIFO nobody
// writes to, an endless device behind a link. One of the largest size is
// read; one byte more is refused, and nothing of it is taken.
TEST(Settings, SpecialAndOversizedFilesAreRefusedUnread) {
  QTemporaryDir home;
  QDir().mkpath(QFileInfo(IniPath(home)).absolutePath());
  const std::string ini = IniPath(home).toStdString();
  const std::string refused = "Não foi possível ler o arquivo de configuração '" + ini + "': ";
  // Opening a FIFO to read blocks until a writer comes, so a host that opened it before checking
  // its kind would hang here instead of ending with 2.
  ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
  THostRun fifo = RunHost(kExe, {"run", "FAI13000", "--reports", kReports, "--month", "11/2026", "--todas", "--preview",
                                 home.filePath("saida.pdf")},
                          home.path().toStdString());
  EXPECT_EQ(fifo.code, 2) << fifo.err;
  EXPECT_NE(fifo.err.find(refused + "não é um arquivo comum."), std::string::npos) << fifo.err;
  QFile::remove(IniPath(home));
  // The link is followed to judge the file's kind; reading the device would never reach an end.
  ASSERT_EQ(symlink("/dev/zero", ini.c_str()), 0);
  try {
    Settings::Load({}, ini);
    ADD_FAILURE() << "a device was read";
  } catch (const Settings::ESettingsError& e) {
    EXPECT_EQ(std::string(e.what()), refused + "não é um arquivo comum.");
  }
  // Read with the window's leniency, a refused file gives no settings at all.
  std::string problem;
  // Given a string for the problem, Load reports through it and returns instead of throwing.
  EXPECT_EQ(Settings::Load({}, ini, &problem).database, "");
  EXPECT_EQ(problem, refused + "não é um arquivo comum.");
  // This removes the link, not the device. Left in place, the Write below would go through it to
  // /dev/zero.
  QFile::remove(IniPath(home));

  const QByteArray head = "[database]\npath=/dados/a.db\n";
  // Pads with comment lines of up to 80 bytes, newline included, to the exact size. The head is 28
  // bytes, so sized(200) grows 28, 108, 188 and then takes a last line of 11 semicolons and a
  // newline.
  auto sized = [&](long bytes) {
    QByteArray text = head;
    while (text.size() < bytes) text += QByteArray(std::min<qsizetype>(bytes - text.size(), 80) - 1, ';') + "\n";
    return text;
  };
  Write(IniPath(home), sized(Settings::kMaxSettingsBytes));
  EXPECT_EQ(Settings::Load({}, ini).database, "/dados/a.db");
  Write(IniPath(home), sized(Settings::kMaxSettingsBytes + 1));
  // Emptied so that the text compared below can only come from this call.
  problem.clear();
  EXPECT_EQ(Settings::Load({}, ini, &problem).database, "");
  EXPECT_EQ(problem, refused + "tem " + std::to_string(Settings::kMaxSettingsBytes + 1) + " bytes, mais que o limite de " +
                         std::to_string(Settings::kMaxSettingsBytes) + ".");
}

// The window: the message first, then the host runs on the database the file
// did name.
TEST(Settings, TheWindowShowsTheBadLineAndGoesOnWithWhatItRead) {
  QTemporaryDir home;
  // The window runs inside the test's own process, so its folders are set through the environment
  // here, before the host looks for its settings.
  setenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8().constData(), 1);
  setenv("XDG_DATA_HOME", home.filePath("data").toUtf8().constData(), 1);
  int argc = 1;
  char arg0[] = "faturamento";
  char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);

  const std::string db = home.filePath("base.db").toStdString();
  DemoDb::TOptions opt;
  opt.path = db;
  opt.invoices = 10;
  DemoDb::Create(opt);
  // "lixo" is the third line. The database is named before it and the reports folder after it.
  Write(IniPath(home), "[database]\npath=" + QByteArray::fromStdString(db) + "\nlixo\n[reports]\ndir=" +
                           kReports.toUtf8() + "\n");

  std::vector<std::string> messages;
  const Dialogs::TMessageSinkScope recorder(
      [&](Dialogs::MsgKind, const std::string& text) { messages.push_back(text); });
  std::string configured;
  bool ran = false;
  // The timer fires once an event loop runs, so the database name is read while the host is up,
  // and quit then lets CmdGui return. Should the data module not exist, configured stays empty and
  // the comparison below fails.
  QTimer::singleShot(0, [&] {
    ran = true;
    if (dtmDBGeral) configured = dtmDBGeral->adcGeral->DatabaseName();
    QCoreApplication::quit();
  });
  int rc = HostApp::CmdGui(argc, argv);

  EXPECT_EQ(rc, 0);
  ASSERT_EQ(messages.size(), 1u);
  // rfind from position 0 matches at the start alone: the message must begin with this text.
  EXPECT_EQ(messages[0].rfind("Arquivo de configuração '" + IniPath(home).toStdString() + "' inválido (linha 3): ", 0), 0u)
      << messages[0];
  EXPECT_TRUE(ran);
  EXPECT_EQ(configured, db);
  EXPECT_FALSE(QFile::exists(home.filePath("data/faturamento/demo.db")));
}

// The first start makes the demonstration database and says so in the
// window as well as on standard error (a start from the desktop's menu has
// no terminal); Arquivo → Sair ends the run.
TEST(Settings, TheFirstStartSaysInTheWindowThatItMadeTheDemoDatabase) {
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8().constData(), 1);
  setenv("XDG_DATA_HOME", home.filePath("data").toUtf8().constData(), 1);
  // No database is named, which is what leads the host to make its own.
  Write(IniPath(home), "[reports]\ndir=" + kReports.toUtf8() + "\n");
  int argc = 1;
  char arg0[] = "faturamento";
  char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);
  std::vector<std::string> messages;
  const Dialogs::TMessageSinkScope recorder(
      [&](Dialogs::MsgKind, const std::string& text) { messages.push_back(text); });
  // The action is found by its object name "quit"; triggering it is what ends the loop inside
  // CmdGui.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* sair = w->findChild<QAction*>("quit")) sair->trigger();
  });
  testing::internal::CaptureStderr();
  const int rc = HostApp::CmdGui(argc, argv);
  // The capture ends before the first check, so that failures are printed to the real standard
  // error.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 0);
  const std::string db = home.filePath("data/faturamento/demo.db").toStdString();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(db)));
  EXPECT_EQ(messages, std::vector<std::string>{"Foi criado um banco de demonstração em " + db + "."});
  EXPECT_NE(err.find("faturamento: banco de demonstração criado em " + db + "\n"), std::string::npos) << err;
}
