// The second screen module, taken by the host as any screen: listed by the
// loader, opened from the menu, and run headless with the options that it
// declares, none of which the host knows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <iterator>

#include "DataModule.h"
#include "Forms.h"
#include "ModuleMenu.h"
#include "Shots.h"
#include "Settings.h"
#include "StdCtrls.h"

using namespace HostApp;

namespace {
// Tests the screen module in two ways: inside this process, through the module menu, and from
// outside, by running the host program and reading its exit code and output. The suite first has
// the host build a demo database in a temporary folder, which both tests share. The headless test
// works out its expected figures from that database with its own SQL, looks for them in the text
// report, and then goes through command lines that must be refused.
struct TRun {
  int code;
  std::string out, err;
};

// Blocks until the program ends, for at most 120,000 ms (two minutes), and decodes both streams as
// UTF-8 so that accented messages can be compared with the literals below.
TRun Host(const QStringList& args) {
  QProcess p;
  p.setProgram(FATURAMENTO_EXE);
  p.setArguments(args);
  p.start();
  p.waitForFinished(120000);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).toStdString(),
          QString::fromUtf8(p.readAllStandardError()).toStdString()};
}

class FixtureScreen : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new QTemporaryDir;
    db = dir->filePath("demo.sqlite").toStdString();
    TRun r = Host({"demo-db", QString::fromStdString(db)});
    // The exit code is asserted here because both tests read this database.
    ASSERT_EQ(r.code, 0) << r.err;
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir also removes the folder from disk, with the database and the
    // reports written to it.
    delete dir;
    dir = nullptr;
  }
  static inline QTemporaryDir* dir = nullptr;
  static inline std::string db;

  // The rows of a query on the demo database, each row's columns joined by '|'.
  static std::vector<std::string> Rows(const std::string& sql) {
    sqlite3* h = nullptr;
    std::vector<std::string> r;
    // Opened read-only, so a query cannot change the data that the host reports on.
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    // If the prepare failed, st is still null: the loop is skipped and the result is empty.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c)
        row += (c ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
      r.push_back(row);
    }
    // The statement goes before the connection, since sqlite3_close refuses to close while a
    // statement is still open.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return r;
  }
};

// Searches the main window's whole object tree and compares the full caption. Gives nullptr when
// no action has that text, so callers test the result before use.
QAction* MenuItem(const QString& text) {
  for (QAction* a : Application->MainForm()->WindowHandle()->findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}
}  // namespace

TEST_F(FixtureScreen, ListedByTheLoaderAndOpenedFromTheMenu) {
  int argc = 1;
  char arg0[] = "test_fixture_screen";
  char* argv[] = {arg0, nullptr};
  Forms::InitApplication(argc, argv);
  TdtmDBGeral dtm(nullptr);
  Settings::THostSettings s;
  s.database = db;
  s.databaseGiven = true;
  dtm.Configure(s);

  TModuleMenu menu(PACKAGE_DIR);
  std::vector<std::string> captions;
  for (const auto& e : menu.Entries()) captions.push_back(e.Identity.MenuCaption());
  // The order matters as well as the names: the fixture comes second, hence Module(1) for it and
  // Module(0) for the other screen below.
  EXPECT_EQ(captions, (std::vector<std::string>{"Resumo de Faturamento (FAI13000)", "Notas do Cliente (TST00001)"}));
  menu.AddToApplication();
  QAction* item = MenuItem("Notas do Cliente (TST00001)");
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_NE(menu.Module(1), nullptr);
  EXPECT_EQ(menu.Module(0), nullptr) << "only the module chosen is loaded";
  auto screens = menu.Module(1)->OpenComponents();
  // Has to be an ASSERT, as the next line takes element 0.
  ASSERT_EQ(screens.size(), 1u);
  auto* f = static_cast<TCustomForm*>(screens[0]);
  EXPECT_STREQ(f->ClassName(), "TfrmNotasCliente");
  EXPECT_TRUE(f->Visible());
  EXPECT_EQ(f->Caption(), "Notas do Cliente");
  EXPECT_NE(dynamic_cast<TEdit*>(f->FindComponent("edtCdCliente")), nullptr);
  Application->ProcessMessages();
  EXPECT_TRUE(SaveShot(f->Handle()->window()->grab(), "fixture_screen.png"));
  // Chosen again, the same screen comes forward.
  item->trigger();
  // Compares the component pointers, so a second form, or a new one in place of the first, would
  // fail. It holds because IniProc creates a form only while frmNotasCliente is null.
  EXPECT_EQ(menu.Module(1)->OpenComponents(), screens);
  Forms::Dispatch([f] { f->Close(); });
  Application->ProcessMessages();
  EXPECT_TRUE(menu.Module(1)->OpenComponents().empty());
}

TEST_F(FixtureScreen, RunsHeadlessWithItsOwnOptions) {
  // The customer with the most invoices in November 2026, and what they are.
  const auto best = Rows(
      "SELECT CDCLIENTE FROM NOTAFISCAL WHERE DTEMISSAO >= '2026-11-01' AND DTEMISSAO < '2026-12-01' AND STNOTA = 'N' "
      "GROUP BY CDCLIENTE ORDER BY COUNT(*) DESC, CDCLIENTE LIMIT 1");
  // The query breaks ties by the lower CDCLIENTE, so the same customer is picked on each run.
  ASSERT_EQ(best.size(), 1u);
  const std::string cliente = best[0];
  // SUM() OVER () repeats the total of all the rows on each row, so the first one is enough to
  // read it. It is turned into whole cents, 1234.5 becoming 123450, to keep floating point out of
  // the comparison.
  const auto notas = Rows("SELECT NRNOTA, CAST(ROUND(SUM(VLLIQUIDO) OVER () * 100) AS INTEGER) FROM NOTAFISCAL "
                          "WHERE CDCLIENTE = " + cliente +
                          " AND DTEMISSAO >= '2026-11-01' AND DTEMISSAO < '2026-12-01' AND STNOTA = 'N'");
  ASSERT_GE(notas.size(), 2u);

  const QString reports = FIXTURE_REPORTS;
  const QString txt = dir->filePath("notas.txt");
  const QStringList base{"run", "TST00001", "--database", QString::fromStdString(db), "--reports", reports};
  // The same period as in the SQL: there the end is exclusive, before 1 December, while here the
  // last day itself is given.
  TRun ok = Host(base + QStringList{"--cliente", QString::fromStdString(cliente), "--de", "01/11/2026", "--ate",
                                    "30/11/2026", "--text", txt});
  ASSERT_EQ(ok.code, 0) << ok.err;
  std::ifstream in(txt.toStdString());
  // Reads the whole file with its white space. The extra parentheses around the first argument
  // keep the line from being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Notas do cliente no período"), std::string::npos) << text;
  EXPECT_NE(text.find("Cliente: " + cliente), std::string::npos) << text;
  // Each row is "number|total"; the part before the bar is the invoice number, which must appear
  // in the report.
  for (const auto& row : notas) EXPECT_NE(text.find(row.substr(0, row.find('|'))), std::string::npos) << row;
  // The total line: the exact sum of the invoices, in the report's format.
  long long cents = std::stoll(notas[0].substr(notas[0].find('|') + 1));
  std::string total = std::to_string(cents / 100);
  // Puts in the thousands points from the right. For 123456789 cents total is "1234567": at 4 it
  // becomes "1234.567", at 1 "1.234.567", and the next line adds ",89". The cast to int lets short
  // numbers start below zero and skip the loop, so 5 cents give "0,05".
  for (int at = static_cast<int>(total.size()) - 3; at > 0; at -= 3) total.insert(static_cast<size_t>(at), ".");
  total += "," + std::string(cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
  EXPECT_NE(text.find("Total do período"), std::string::npos) << text;
  EXPECT_NE(text.find(total), std::string::npos) << total << "\n" << text;

  // Its usage is its own; its rules and its refusals too.
  TRun help = Host({"run", "TST00001", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Uso: faturamento run TST00001 "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--cliente CÓDIGO [--de DD/MM/AAAA]"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("--month"), std::string::npos) << "nothing of the other screen";
  // Code 2 goes with options refused as such, code 1 with a blank customer or a reversed period,
  // which Validacao also tests. An empty --cliente therefore differs from a missing one: the first
  // gives 1, the second 2.
  const struct {
    QStringList args;
    int code;
    std::string says;
  } cases[] = {
      {{"--de", "01/11/2026", "--ate", "30/11/2026", "--text", txt}, 2, "informe --cliente CÓDIGO"},
      {{"--cliente", "12a", "--de", "01/11/2026", "--ate", "30/11/2026", "--text", txt}, 2,
       "código de cliente inválido '12a'"},
      {{"--cliente", "1", "--de", "1/11/2026", "--ate", "30/11/2026", "--text", txt}, 2, "data inválida '1/11/2026'"},
      {{"--cliente", "", "--de", "01/11/2026", "--ate", "30/11/2026", "--text", txt}, 1, "Cliente deve ser informado."},
      {{"--cliente", "1", "--de", "30/11/2026", "--ate", "01/11/2026", "--text", txt}, 1,
       "Data do período inicial deve ser menor ou igual a data do período final."},
      {{"--cliente", "1", "--de", "01/11/2026", "--ate", "30/11/2026", "--report", "X", "--text", txt}, 2,
       "o cliente não tem relatório 'X'; há: 'Notas do cliente no período'"},
      {{"--cliente", "1", "--month", "11/2026", "--text", txt}, 2, "opção desconhecida: --month"},
  };
  for (const auto& c : cases) {
    // The successful run and the refused ones name the same file, so a leftover would make the
    // last check of the loop fail. Removing a file that is not there is no error.
    std::filesystem::remove(txt.toStdString());
    TRun r = Host(base + c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // A refused run must not leave even an empty report behind.
    EXPECT_FALSE(std::filesystem::exists(txt.toStdString()));
  }
}
