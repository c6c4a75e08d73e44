// The report engine on a real SQLite file: parameters through the handler,
// dialect per engine, layout against golden text, PDF output and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QDir>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QToolButton>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Adoibquery.h"
#include "Connection.h"
#include "QrExport.h"
#include "Qrddlgs.h"
#include "Qrreport.h"
#include "Reader.h"
#include "Spooler.h"
#include "Sysutils.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = TEST_SOURCE_DIR;
const std::string kReport = kSource + "/reports/tests/tst001.rpt";

// Binary mode keeps CR LF pairs as they are, which the CSV comparisons depend on. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the external pdftotext, with "-" sending the text to standard output and -layout keeping
// columns side by side. If the tool does not start or gives nothing within 30 seconds, the result
// is empty and the searches on it fail.
std::string PdfText(const std::string& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
  p.waitForFinished(30000);
  return p.readAllStandardOutput().toStdString();
}

class Report : public ::testing::Test {
protected:
  // Qt allows one application object per process, so it is created only if none exists. Its
  // arguments are static because QApplication keeps a reference to argc and uses argv for as long
  // as it lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_qr";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }

  void SetUp() override {
    // Without a folder the database path below would be meaningless, so the fixture stops here.
    ASSERT_TRUE(tmp_.isValid());
    dbPath_ = (tmp_.path() + "/notas.db").toStdString();
    // The database must exist before the connection is pointed at it.
    Db::CreateDatabase(TDbDriver::SQLite, dbPath_);
    conn_ = new TADOConnection(&owner_);
    conn_->SetDatabaseName(dbPath_);
    conn_->ExecSQL("CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30))");
    conn_->ExecSQL("CREATE TABLE NOTA (CDFILIAL VARCHAR(4), NRNOTA INTEGER, DTEMISSAO TIMESTAMP, "
                   "VLBRUTO NUMERIC(15,2), VLDESC NUMERIC(15,2))");
    conn_->ExecSQL("INSERT INTO FILIAL VALUES ('0001','Matriz São Paulo'),('0002','Filial Campinas'),"
                   "('0003','Filial Santos')");
    // Four of the six notes fall in November: 1234.56 + 2500 + 1000000.50 + 89.90 = 1003824.96,
    // the gross total that the PDF and CSV tests look for. The other two sit just outside each end
    // of the month, so a bound that is off by a second changes the result.
    conn_->ExecSQL(
        "INSERT INTO NOTA VALUES "
        "('0001',1001,'2026-10-31 23:59:59',999,0),"          // the month before
        "('0001',1002,'2026-11-01 00:00:00',1234.56,34.56),"  // first instant of the month
        "('0001',1003,'2026-11-15 10:30:00',2500,0),"
        "('0002',2001,'2026-11-30 23:59:59',1000000.5,500.25),"  // last second of the month
        "('0002',2002,'2026-12-01 00:00:00',777,0),"             // the month after
        "('0003',3001,'2026-11-20 08:00:00',89.9,9.9)");
    dlg_ = new TReportDesignerDialog(&owner_);
    dlg_->SetADOConnection(conn_);
  }

  // The month of November 2026, all branches or those of a list.
  void Handler(const std::string& lista) {
    // The list is copied into the handler, which runs later, when the report asks for its
    // parameters and the argument of this call may be gone.
    dlg_->BeforeGetQueryParams = [lista](TParams& p, bool&) {
      p.ParamByName("P_DTINICIAL").SetAsDateTime(Sysutils::EncodeDate(2026, 11, 1));
      // The final date is midnight at the start of the 30th, yet the note of 23:59:59 that day is
      // expected in the report: the last day counts whole.
      p.ParamByName("P_DTFINAL").SetAsDateTime(Sysutils::EncodeDate(2026, 11, 30));
      p.ParamByName("P_CDFILIAL").SetAsVariant(lista);
      // An empty list means all branches and sets the flag to "T". Otherwise the flag is empty and
      // the list alone decides, in the form |0002|0003| with a bar on both sides of each code.
      p.ParamByName("P_TODOS").SetAsVariant(std::string(lista.empty() ? "T" : ""));
    };
  }

  // n more invoices of branch 0003 on one day of the month, numbered from 5000.
  void AddInvoices(int n) {
    // One statement carries all the rows, so n must be at least 1 or nothing would follow VALUES.
    // Each note is worth 10 gross and 1 discount, which also changes the totals.
    std::string values;
    for (int i = 0; i < n; ++i)
      values += std::string(i ? "," : "") + "('0003'," + std::to_string(5000 + i) + ",'2026-11-10 12:00:00',10,1)";
    conn_->ExecSQL("INSERT INTO NOTA VALUES " + values);
  }

  std::string Out(const std::string& name) const { return (tmp_.path() + "/" + QString::fromStdString(name)).toStdString(); }

  // The golden pages say when they were issued.
  const Sysutils::TClockScope clock_{Sysutils::FixedClock(Sysutils::EncodeDate(2027, 1, 15) + Sysutils::EncodeTime(9, 30, 0, 0))};
  QTemporaryDir tmp_;
  std::string dbPath_;
  TComponent owner_{nullptr};
  TADOConnection* conn_ = nullptr;
  TReportDesignerDialog* dlg_ = nullptr;
};

TEST_F(Report, HandlerSeesEveryParameterOnceNullAndItsValuesReachTheQuery) {
  std::vector<std::string> seen;
  bool allNull = true;
  // Captures by reference are fine here because the handler is called inside RenderText, while
  // these locals still exist.
  dlg_->BeforeGetQueryParams = [&](TParams& p, bool& cancel) {
    for (int i = 0; i < p.Count(); ++i) {
      seen.push_back(p.Items(i).Name());
      allNull = allNull && p.Items(i).IsNull();
    }
    EXPECT_FALSE(cancel);
    p.ParamByName("P_DTINICIAL").SetAsDateTime(Sysutils::EncodeDate(2026, 11, 1));
    p.ParamByName("P_DTFINAL").SetAsDateTime(Sysutils::EncodeDate(2026, 11, 30));
    p.ParamByName("P_CDFILIAL").SetAsVariant(std::string("|0002|0003|"));
    p.ParamByName("P_TODOS").SetAsVariant(std::string(""));
  };
  std::string text = dlg_->RenderText(kReport);
  // The order differs from that in which the handler assigns values. Comparing the whole list also
  // fails if a parameter is offered twice.
  EXPECT_EQ(seen, (std::vector<std::string>{"P_DTINICIAL", "P_DTFINAL", "P_TODOS", "P_CDFILIAL"}));
  EXPECT_TRUE(allNull);
  // Only the listed branches, and the month's bounds to the second.
  EXPECT_EQ(text.find("Filial 0001"), std::string::npos) << text;
  EXPECT_NE(text.find("Filial 0002 - Filial Campinas"), std::string::npos) << text;
  EXPECT_NE(text.find("30/11/2026 23:59"), std::string::npos) << text;
  // Note 2002 belongs to a listed branch but is dated the first instant of December, so only the
  // date bound keeps it out.
  EXPECT_EQ(text.find("2002"), std::string::npos) << text;
  EXPECT_NE(text.find("1.000.090,40"), std::string::npos) << text;  // grand total gross: 1000000,50 + 89,90
  // The values the handler set stay readable after the run.
  EXPECT_EQ(dlg_->LastParams().FindParam("P_CDFILIAL")->AsString(), "|0002|0003|");
}

TEST_F(Report, ListValueIsBoundNotSpliced) {
  // A key with a quote and the separator's escape cannot widen the filter.
  Handler("|0001' OR '1'='1|");
  // The flag for all branches is empty here, so the list is the sole filter. Taken as plain data
  // it matches no branch, and the report prints its text for no records.
  std::string text = dlg_->RenderText(kReport);
  EXPECT_NE(text.find("Nenhum registro encontrado."), std::string::npos) << text;
}

TEST_F(Report, RenderedTextMatchesGolden) {
  Handler("");
  std::string text = dlg_->RenderText(kReport);
  const std::string golden = kSource + "/tests/qr/golden/tst001_todas.txt";
  // With UPDATE_GOLDEN set, the golden file is rewritten first and the comparison then passes, so
  // the new file has to be read over by hand. The temporary stream closes before ReadFile opens
  // the same path.
  if (std::getenv("UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
  EXPECT_EQ(text, ReadFile(golden));
}

TEST_F(Report, QueryTextFollowsTheEngine) {
  Handler("");
  EXPECT_NE(dlg_->RenderText(kReport).find(" ADO "), std::string::npos);
  // The second connection uses the same SQLite file, so the data is unchanged and a difference in
  // the text comes from the query chosen for the engine.
  auto* ib = new TIBDatabase(&owner_);
  ib->SetDriver(TDbDriver::SQLite);
  ib->SetDatabaseName(dbPath_);
  dlg_->SetDataBase(ib);
  // Must be alive during the render below. The driver stays SQLite, so the query text for IB has
  // to run there as well.
  const Db::TEngineScope engine(Db::TDBEngine::IB);
  std::string text = dlg_->RenderText(kReport);
  EXPECT_NE(text.find(" IB "), std::string::npos) << text;
  EXPECT_EQ(text.find(" ADO "), std::string::npos);
}

TEST_F(Report, HandlerErrorOrCancelStopsTheReportAndWritesNothing) {
  const std::string pdf = Out("out.pdf");
  // Asking for a parameter the report does not have throws inside the handler, and that error must
  // pass through Print to the caller.
  dlg_->BeforeGetQueryParams = [](TParams& p, bool&) { p.ParamByName("P_INEXISTENTE"); };
  EXPECT_THROW(dlg_->Print(kReport, pdf), EDatabaseError);
  EXPECT_FALSE(fs::exists(pdf));
  // A cancel is told apart from an error by its exception type, EAbort.
  dlg_->BeforeGetQueryParams = [](TParams&, bool& cancel) { cancel = true; };
  EXPECT_THROW(dlg_->ExportPdf(kReport, pdf), EAbort);
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(Report, CancelWhileWritingLeavesNoFileBehind) {
  Handler("");
  const std::string pdf = Out("cancel.pdf");
  // The callback returns false to cancel. It lets the earlier stages through and refuses at the
  // first one whose name starts with "Gravando", that is, once writing is under way.
  const Qrddlgs::TProgressScope progress(
      [](int, int, const std::string& stage) { return stage.rfind("Gravando", 0) != 0; });
  EXPECT_THROW(dlg_->ExportPdf(kReport, pdf), EAbort);
  // The patterns also catch a temporary file that adds a suffix to the name or keeps only its
  // start.
  EXPECT_EQ(QDir(tmp_.path()).entryList({"*.pdf*", "cancel*"}, QDir::Files).size(), 0);
}

// A sheet's lines are written in the layout's final pass: the progress shows
// it, and a cancel there, after lines already went out, leaves neither the
// file nor its temporary behind.
TEST_F(Report, CancelWhileWritingASheetLeavesNoFileBehind) {
  // Enough lines for progress to be reported at least three times while they are written.
  AddInvoices(700);
  Handler("");
  for (const char* name : {"cancel.csv", "cancel.xlsx"}) {
    SCOPED_TRACE(name);
    int written = 0;
    const Qrddlgs::TProgressScope progress([&](int done, int total, const std::string& stage) {
      if (stage != "Gravando linhas...") return true;
      // Writing belongs to the second half of the count, so the bar must not start again from zero
      // when it begins.
      EXPECT_GE(done, total / 2);
      // Cancelled once a few hundred lines are in the file.
      return ++written < 3;
    });
    EXPECT_THROW(dlg_->ExportSheet(kReport, Out(name)), EAbort);
    // Exactly three calls: the third returned false, and the callback was not asked about this
    // stage again afterwards.
    EXPECT_EQ(written, 3);
    // Hidden files are listed too, so a temporary with a leading dot would show up beside the
    // database.
    EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::Files | QDir::Hidden).join(" ").toStdString(), "notas.db");
  }
}

TEST_F(Report, PrintToPdfFile) {
  Handler("");
  const std::string pdf = Out("print.pdf");
  dlg_->Print(kReport, pdf);
  ASSERT_TRUE(fs::exists(pdf));
  std::string text = PdfText(pdf);
  for (const char* s : {"Notas por Filial", "Página 1 de 1", "Período: 01/11/2026 a 30/11/2026", "Matriz São Paulo",
                        "1.234,56", "1.003.824,96", "Total geral"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

TEST_F(Report, PreviewCanGoStraightToPdf) {
  Handler("");
  const std::string pdf = Out("preview.pdf");
  {
    // While this object lives, the preview writes the PDF instead of waiting for a user. The
    // braces end that before the file is read.
    const Qrddlgs::TPreviewToFileScope toFile(pdf);
    dlg_->Preview(kReport);
  }
  std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Total da filial 0003"), std::string::npos) << text;
}

TEST_F(Report, LongReportBreaksPagesAndRepeatsTheHeader) {
  // Branch 0003 already has one note in the month, so its total below counts 151.
  AddInvoices(150);
  Handler("");
  std::string text = dlg_->RenderText(kReport);
  int pages = dlg_->LastPageCount();
  ASSERT_GE(pages, 3);
  size_t titles = 0;
  // Counts the title over the whole text; it must appear once on each page, no more and no less.
  for (size_t p = text.find("Notas por Filial"); p != std::string::npos; p = text.find("Notas por Filial", p + 1)) ++titles;
  EXPECT_EQ(titles, static_cast<size_t>(pages));
  EXPECT_NE(text.find("Página " + std::to_string(pages) + " de " + std::to_string(pages)), std::string::npos);
  EXPECT_NE(text.find("Total da filial 0003 (151 notas)"), std::string::npos);
}

// Finds the preview by object name among the visible top-level windows and gives null if there is
// none. Tests close their window at the end, so that a later one does not pick it up.
QDialog* ShownPreview() {
  QDialog* w = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == "ReportPreview" && t->isVisible()) w = qobject_cast<QDialog*>(t);
  return w;
}

// The preview window's "Exportar planilha...", its save dialog answered
// with the CSV filter and the name base.
void ExportCsvFromWindow(QDialog* w, const std::string& base) {
  // Queued before the trigger, because the save dialog runs its own event loop and trigger does
  // not return until it is answered. The timer fires inside that loop, while the captured
  // references are still valid.
  QTimer::singleShot(0, [&] {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* fd = qobject_cast<QFileDialog*>(t); fd && fd->isVisible()) {
        // The filter is chosen first: the name that follows has no extension and takes .csv from
        // it.
        fd->selectNameFilter("Texto CSV (*.csv)");
        fd->selectFile(QString::fromStdString(base));
        // accept is protected in QFileDialog but public in QDialog, hence the cast.
        static_cast<QDialog*>(fd)->accept();
      }
  });
  w->findChild<QAction*>("exportSheet")->trigger();
}

// The window's "Exportar planilha...": the save dialog's CSV filter gives a
// name without an extension its kind; the table is the one the pages show.
TEST_F(Report, PreviewWindowExportsTheTableAsASheet) {
  Handler("");
  // Without a file scope this shows the window and returns, leaving it open for the test to work
  // on.
  dlg_->Preview(kReport);
  QDialog* w = ShownPreview();
  ASSERT_NE(w, nullptr);
  const std::string base = Out("planilha");
  ExportCsvFromWindow(w, base);
  const std::string csv = ReadFile(base + ".csv");
  // The title must be the very first text of the file, ended by CR LF.
  EXPECT_EQ(csv.rfind("Notas por Filial\r\n", 0), 0u) << csv;
  EXPECT_NE(csv.find("Total da filial 0003"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\nTotal geral"), std::string::npos) << csv;
  // The sheet carries the amount without thousands separators, 1003824,96, where the page prints
  // 1.003.824,96.
  EXPECT_NE(csv.find(";1003824,96"), std::string::npos) << csv;
  w->close();
}

// The window's export writes the lines the run kept: it too shows its
// progress, and a cancel there leaves no file.
TEST_F(Report, PreviewWindowSheetExportCancelledLeavesNoFile) {
  AddInvoices(700);
  Handler("");
  dlg_->Preview(kReport);
  QDialog* w = ShownPreview();
  ASSERT_NE(w, nullptr);
  int written = 0;
  {
    // Other stages return true without being counted, since the second operand is evaluated only
    // for the writing stage. Its first call goes on and its second cancels.
    const Qrddlgs::TProgressScope progress([&](int, int, const std::string& stage) {
      return stage != "Gravando linhas..." || ++written < 2;
    });
    ExportCsvFromWindow(w, Out("cancelada"));
  }
  EXPECT_EQ(written, 2);
  // Neither the CSV nor a temporary, hidden or not, may remain beside the database.
  EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::Files | QDir::Hidden).join(" ").toStdString(), "notas.db");
  w->close();
}

TEST_F(Report, PreviewWindowPagesAndZooms) {
  AddInvoices(150);
  Handler("");
  dlg_->Preview(kReport);
  QDialog* w = ShownPreview();
  ASSERT_NE(w, nullptr);
  auto* label = w->findChild<QLabel*>("pageLabel");
  // Actions are found by object name, so renaming one in the window breaks this test with a null
  // pointer rather than a failed check.
  auto trigger = [&](const char* name) { w->findChild<QAction*>(name)->trigger(); };
  EXPECT_TRUE(label->text().startsWith("Página 1 de 3")) << label->text().toStdString();
  trigger("next");
  trigger("next");
  trigger("next");  // stays on the last page
  EXPECT_TRUE(label->text().startsWith("Página 3 de 3")) << label->text().toStdString();
  trigger("first");
  EXPECT_TRUE(label->text().startsWith("Página 1 de 3")) << label->text().toStdString();
  // The page's height on screen: A4 at the view's zoom, 1.0 being its real size.
  auto* view = w->findChild<QPrintPreviewWidget*>("pageView");
  // 297 mm over 25.4 gives inches, times the dots per inch and the zoom. At 96 dpi and zoom 1.0 an
  // A4 page is about 1122 pixels high.
  auto pageHeight = [&] { return 297 / 25.4 * view->logicalDpiY() * view->zoomFactor(); };
  trigger("fitPage");
  double fitted = pageHeight();
  EXPECT_LE(fitted, view->height());
  // The lower bound rules out a page that fits only because it is far too small.
  EXPECT_GT(fitted, view->height() * 0.8);
  trigger("zoomIn");
  EXPECT_GT(pageHeight(), fitted);
  // A fit follows the window when it is resized.
  trigger("fitWidth");
  w->resize(w->width() / 2, w->height());
  // The resize has to be handled before the zoom is read, or the old factor would be measured
  // against the new width.
  QApplication::processEvents();
  double width = 210 / 25.4 * view->logicalDpiX() * view->zoomFactor();
  EXPECT_LE(width, view->width());
  EXPECT_GT(width, view->width() * 0.8);
  // The page keys of the view scroll; here they turn pages, as they always did.
  w->activateWindow();
  // Key presses need an active window; without one the key checks below would fail for a reason
  // that has nothing to do with paging.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  struct Key {
    QKeyCombination key;
    const char* want;
  } keys[] = {{Qt::CTRL | Qt::Key_End, "Página 3 de 3"},
              {QKeyCombination(Qt::Key_PageUp), "Página 2 de 3"},
              {Qt::CTRL | Qt::Key_Home, "Página 1 de 3"},
              {QKeyCombination(Qt::Key_PageDown), "Página 2 de 3"}};
  // Each key starts from the page the last one left: from page 1, Ctrl+End goes to 3, Page Up to
  // 2, Ctrl+Home to 1 and Page Down to 2. Changing the order changes the expected labels.
  for (const Key& k : keys) {
    QTest::keyClick(view, k.key.key(), k.key.keyboardModifiers());
    EXPECT_TRUE(label->text().startsWith(k.want)) << k.want << ": " << label->text().toStdString();
  }
  // Optional: with PREVIEW_PNG set to a path, a picture of the window is saved there for a person
  // to look at. It has no effect on the result.
  if (const char* keep = std::getenv("PREVIEW_PNG")) w->grab().save(keep);
  w->close();
}

// The preview from the keyboard alone: Tab leaves the page for the
// toolbar, every action has a key that its tooltip tells, actions that
// cannot act are disabled, and a dialog that follows shows in "…".
TEST_F(Report, PreviewWindowWorksFromTheKeyboard) {
  Handler("");
  dlg_->Preview(kReport);  // one page
  QDialog* w = ShownPreview();
  ASSERT_NE(w, nullptr);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  auto action = [&](const char* name) { return w->findChild<QAction*>(name); };
  struct Key {
    const char* action;
    QKeySequence key;
    bool enabled;
    const char* caption;  // null: not checked
  } const keys[] = {
      {"first", QKeySequence(Qt::CTRL | Qt::Key_Home), false, nullptr},
      {"prior", QKeySequence(Qt::Key_PageUp), false, nullptr},
      {"next", QKeySequence(Qt::Key_PageDown), false, nullptr},
      {"last", QKeySequence(Qt::CTRL | Qt::Key_End), false, nullptr},
      {"zoomOut", QKeySequence(Qt::CTRL | Qt::Key_Minus), true, nullptr},
      {"zoomIn", QKeySequence(Qt::CTRL | Qt::Key_Plus), true, nullptr},
      {"fitWidth", QKeySequence(Qt::CTRL | Qt::Key_1), true, "Largura"},
      {"fitPage", QKeySequence(Qt::CTRL | Qt::Key_0), true, "Página inteira"},
      {"print", QKeySequence(Qt::CTRL | Qt::Key_P), true, "Imprimir…"},
      {"exportPdf", QKeySequence(Qt::CTRL | Qt::Key_E), true, "Exportar PDF…"},
      {"exportSheet", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), true, "Exportar planilha…"},
      {"close", QKeySequence(Qt::Key_Escape), true, "Fechar"},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.action);
    QAction* a = action(k.action);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shortcut(), k.key);
    EXPECT_TRUE(a->toolTip().endsWith("(" + k.key.toString(QKeySequence::NativeText) + ")")) << a->toolTip().toStdString();
    EXPECT_EQ(a->isEnabled(), k.enabled);
    if (k.caption) {
      EXPECT_EQ(a->text().toStdString(), k.caption);
    }
  }
  // Tab goes from the page to the toolbar's buttons, Shift+Tab back.
  auto* view = w->findChild<QPrintPreviewWidget*>("pageView");
  QWidget* page = view->focusProxy() ? view->focusProxy() : view;
  for (QWidget* c : view->findChildren<QWidget*>())
    if (c->focusPolicy() & Qt::TabFocus) page = c;
  page->setFocus();
  ASSERT_TRUE(page->hasFocus());
  QTest::keyClick(page, Qt::Key_Tab);
  QWidget* next = QApplication::focusWidget();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, page);
  EXPECT_FALSE(view->isAncestorOf(next)) << next->metaObject()->className();
  EXPECT_TRUE(qobject_cast<QToolButton*>(next)) << next->metaObject()->className();
  // The zoom keys act, and stop at the ends.
  const double z = view->zoomFactor();
  QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_Plus));
  EXPECT_GT(view->zoomFactor(), z);
  QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_Minus));
  QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_Minus));
  EXPECT_LT(view->zoomFactor(), z);
  for (int i = 0; i < 20; ++i) QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_Minus));
  EXPECT_DOUBLE_EQ(view->zoomFactor(), 0.2);
  EXPECT_FALSE(action("zoomOut")->isEnabled());
  if (const char* keep = std::getenv("PREVIEW_KEYS_PNG")) {
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_1));
    w->resize(900, 700);
    QApplication::processEvents();
    w->grab().save(keep);
  }
  // Esc closes the window.
  QPointer<QDialog> gone(w);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(gone.isNull() || !gone->isVisible());
}

// On a report of several pages the moves that would leave the pages are
// the ones disabled.
TEST_F(Report, PreviewWindowDisablesTheMovesPastTheEnds) {
  AddInvoices(150);
  Handler("");
  dlg_->Preview(kReport);
  QDialog* w = ShownPreview();
  ASSERT_NE(w, nullptr);
  auto enabled = [&] {
    std::string s;
    for (const char* n : {"first", "prior", "next", "last"}) s += w->findChild<QAction*>(n)->isEnabled() ? '1' : '0';
    return s;
  };
  EXPECT_EQ(enabled(), "0011");
  w->findChild<QAction*>("next")->trigger();
  EXPECT_EQ(enabled(), "1111");
  w->findChild<QAction*>("last")->trigger();
  EXPECT_EQ(enabled(), "1100");
  w->close();
}

TEST(ExistParam, TrueOnlyForAParameterOfTheList) {
  TParams p;
  p.Add("P_CDFILIAL");
  p.Add("P_TODOS");
  EXPECT_TRUE(Qrddlgs::ExistParam(p, "P_CDFILIAL"));
  // Parameter names are compared without regard to case.
  EXPECT_TRUE(Qrddlgs::ExistParam(p, "p_cdfilial"));
  EXPECT_FALSE(Qrddlgs::ExistParam(p, "P_DTINICIAL"));
  EXPECT_FALSE(Qrddlgs::ExistParam(p, ""));
  EXPECT_FALSE(Qrddlgs::ExistParam(TParams(), "P_CDFILIAL"));
  // A name far longer than those in the list is simply not found, as is the empty one above.
  EXPECT_FALSE(Qrddlgs::ExistParam(p, std::string(300, 'P')));
}

// Detail lines fill each page down to the bottom margin (14 mm) and not one
// line further; the line that no longer fits starts the next page.
TEST(Layout, PageBreaksWhenTheNextLineNoLongerFits) {
  auto number = [](int r) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d", r);
    return std::string(b);
  };
  struct Case {
    const char* orientation;
    int fontSize;
    int headerLines;
  } cases[] = {{"poPortrait", 8, 0}, {"poLandscape", 10, 1}, {"poPortrait", 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.orientation) + " " + std::to_string(c.fontSize) + " pt, " +
                 std::to_string(c.headerLines) + " header lines");
    std::string header;
    for (int i = 0; i < c.headerLines; ++i) header += "\"Cabeçalho\" ";
    const Qrreport::TReportDef def = Qrreport::Parse(
        "object rptLinhas: TReport\n"
        "  Title = \"Linhas\"\n  Orientation = " + std::string(c.orientation) + "\n" +
            "  FontSize = " + std::to_string(c.fontSize) + "\n" +
            (header.empty() ? "" : "  Header = ( " + header + " )\n") +
            "  object qryLinhas: TReportQuery\n    SQL = ( \"SELECT NR FROM LINHA\" )\n  end\n"
            "  object colNr: TReportColumn\n    Field = \"NR\"\n    Caption = \"Linha\"\n  end\nend\n",
        "linhas.rpt");
    auto layOut = [&](int rows) {
      Qrreport::TResult res;
      res.columns = {"NR"};
      for (int r = 1; r <= rows; ++r) res.rows.push_back({Variant(number(r))});
      return Qrreport::Layout(def, {{"qryLinhas", res}}, TParams());
    };
    // The detail lines of each page: the items whose text is a row number.
    auto details = [](const Qrreport::TPage& page) {
      std::vector<const Qrreport::TItem*> out;
      for (const Qrreport::TItem& it : page.items)
        if (it.kind == Qrreport::TItem::Kind::Text && it.text.size() == 4 &&
            it.text.find_first_not_of("0123456789") == std::string::npos)
          out.push_back(&it);
      return out;
    };

    const Qrreport::TLayout many = layOut(400);
    ASSERT_GE(many.pages.size(), 3u);
    const double bottom = many.height - 14;
    const auto first = details(many.pages[0]);
    ASSERT_GE(first.size(), 2u);
    const double pitch = first[1]->y - first[0]->y;
    int seen = 0;
    for (size_t p = 0; p < many.pages.size(); ++p) {
      const auto lines = details(many.pages[p]);
      ASSERT_FALSE(lines.empty()) << "page " << p + 1;
      EXPECT_EQ(lines.front()->text, number(seen + 1)) << "page " << p + 1;
      seen += static_cast<int>(lines.size());
      EXPECT_LE(lines.back()->y + lines.back()->h, bottom + 1e-9) << "page " << p + 1 << " runs into the margin";
      if (p + 1 < many.pages.size()) {
        EXPECT_GT(lines.back()->y + lines.back()->h + pitch, bottom) << "page " << p + 1 << " had room for one more line";
      }
    }
    EXPECT_EQ(seen, 400);

    // Exactly one page of lines stays on one page; one more starts page 2.
    const int full = static_cast<int>(first.size());
    EXPECT_EQ(layOut(full).pages.size(), 1u);
    const Qrreport::TLayout over = layOut(full + 1);
    ASSERT_EQ(over.pages.size(), 2u);
    EXPECT_EQ(details(over.pages[0]).size(), static_cast<size_t>(full));
    const auto second = details(over.pages[1]);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->text, number(full + 1));
  }
}

TEST(Formats, BrazilianNumbersAndDates) {
  // A value that rounds to zero loses its minus: -0.004 with two decimals prints 0,00. Halves of
  // decimal text round up exactly: "2.675" gives 2,68, while the nearest double lies just below
  // and would give 2,67. A null prints as nothing, and text without a format passes unchanged.
  struct Case {
    Variant v;
    const char* fmt;
    const char* want;
  } cases[] = {
      {1234.56, "#.##0,00", "1.234,56"},
      {1234567.891, "#.##0,00", "1.234.567,89"},
      {-1234.5, "#.##0,00", "-1.234,50"},
      {-0.004, "#.##0,00", "0,00"},
      {0.5, "0,0 %", "0,5 %"},
      {1234.5, "R$ #.##0,00", "R$ 1.234,50"},
      {int64_t{1234567}, "#.##0", "1.234.567"},
      {std::string("1234.5"), "#.##0,00", "1.234,50"},
      {std::string("2026-11-30 23:59:59"), "dd/mm/yyyy", "30/11/2026"},
      {std::string("2026-11-30 23:59:59"), "dd/mm/yyyy hh:nn:ss", "30/11/2026 23:59:59"},
      {Variant::FromDateTime(Sysutils::EncodeDate(2026, 2, 28)), "mm/yyyy", "02/2026"},
      {Variant::FromDateTime(Sysutils::EncodeDate(2026, 11, 30)), "", "30/11/2026"},
      {Variant::FromDateTime(Sysutils::EncodeDate(1, 1, 31)), "dd/mm/yyyy", "31/01/0001"},
      {Variant::FromDateTime(Sysutils::EncodeDate(1, 1, 1)), "mm/yyyy", "01/0001"},
      // Exact amounts: cents, decimal text of any length, never through double.
      {Variant::FromCents(INT64_MAX), "#.##0,00", "92.233.720.368.547.758,07"},
      {Variant::FromCents(-5), "#.##0,00", "-0,05"},
      {Variant::FromCents(-4), "#.##0,0", "0,0"},
      {Variant::FromCents(123456), "", "1234,56"},
      {std::string("99999999999999.90"), "#.##0,00", "99.999.999.999.999,90"},
      {std::string("123456789012345678901.995"), "#.##0,00", "123.456.789.012.345.678.902,00"},
      {std::string("2.675"), "#.##0,00", "2,68"},
      {Variant(), "#.##0,00", ""},
      {std::string("texto"), "", "texto"},
  };
  for (const Case& c : cases) EXPECT_EQ(Qrreport::FormatValue(c.v, c.fmt), c.want) << c.fmt << " " << c.want;
}

// A definition takes every format the printer prints by, and only those.
TEST(Definition, FormatsAreCheckedByThePrintersOwnRule) {
  // Hour, minute and second all differ, so a format that mixed up two of them would print a wrong
  // number. Minutes are written nn, as mm stands for the month.
  const Variant at = Variant::FromDateTime(Sysutils::EncodeDate(2026, 11, 30) + Sysutils::EncodeTime(23, 59, 58));
  struct Case {
    const char* fmt;
    Variant value;
    const char* printed;  // nullptr: refused while the definition is read
  } cases[] = {
      {"nn:ss", at, "59:58"},       {"ss", at, "58"},           {"hh:nn", at, "23:59"},
      {"dd/mm/yyyy", at, "30/11/2026"}, {"#.##0,00", 1234.5, "1.234,50"}, {"abc", at, nullptr},
      {"h:n", at, nullptr},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("object r: TReport\n  Title = \"x\"\n"
                                         "  object q: TReportQuery SQL = ( \"SELECT 1 A\" ) end\n"
                                         "  object c: TReportColumn Field = \"A\" Format = \"") +
                             c.fmt + "\" end\nend\n";
    if (!c.printed) {
      // A bad format is refused while reading, so it never gets as far as a printed page.
      EXPECT_THROW(Qrreport::Parse(text, "formato.rpt"), EReadError) << c.fmt;
      continue;
    }
    Qrreport::TReportDef def;
    EXPECT_NO_THROW(def = Qrreport::Parse(text, "formato.rpt")) << c.fmt;
    // Fatal, because the column is indexed on the next line.
    ASSERT_EQ(def.columns.size(), 1u) << c.fmt;
    EXPECT_EQ(Qrreport::FormatValue(c.value, def.columns[0].format), c.printed) << c.fmt;
  }
}

// A report's ParamData speaks the forms' vocabulary: the types a form's
// query takes, aliases included, and the same refusal of an unknown one.
TEST(Definition, ParamDataTakesTheFormsTypes) {
  auto parse = [](const std::string& items) {
    return Qrreport::Parse("object r: TReport\n  Title = \"x\"\n  object q: TReportQuery\n"
                           "    SQL = ( \"SELECT 1 A\" )\n    ParamData = < " + items + " >\n  end\n"
                           "  object c: TReportColumn Field = \"A\" end\nend\n",
                           "p.rpt");
  };
  const std::pair<const char*, TFieldType> cases[] = {
      {"ftCurrency", ftCurrency}, {"ftBCD", ftCurrency},     {"ftSmallint", ftInteger}, {"ftLargeint", ftInteger},
      {"ftWideString", ftString}, {"ftDate", ftDateTime},    {"ftBoolean", ftBoolean},  {"ftfloat", ftFloat},
  };
  for (const auto& [name, type] : cases) {
    const Qrreport::TReportDef def =
        parse(std::string("item Name = \"P_X\" DataType = ") + name + " ParamType = ptInput Size = 4 end");
    ASSERT_EQ(def.queries[0].params.size(), 1u) << name;
    EXPECT_EQ(def.queries[0].params[0].second, type) << name;
  }
  try {
    parse("item Name = \"P_X\" DataType = ftGraphic end");
    ADD_FAILURE() << "accepted";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("Valor inválido 'ftGraphic' para DataType"), std::string::npos) << e.what();
    EXPECT_EQ(e.Line(), 5) << e.what();
  }
}

// Each broken definition says on its first line where the reader must stop:
// "# expect: LINE:COL fragment of the message".
TEST(Definition, BrokenDefinitionsNameTheirPosition) {
  int seen = 0;
  for (const auto& e : fs::directory_iterator(kSource + "/tests/qr/broken")) {
    std::string text = ReadFile(e.path().string());
    std::string first = text.substr(0, text.find('\n'));
    int line = 0, col = 0;
    char frag[200] = {};
    ASSERT_EQ(std::sscanf(first.c_str(), "# expect: %d:%d %199[^\n]", &line, &col, frag), 3) << e.path();
    try {
      Qrreport::Load(e.path().string());
      ADD_FAILURE() << e.path() << " was accepted";
    } catch (const EReadError& err) {
      EXPECT_EQ(err.Line(), line) << e.path() << ": " << err.what();
      EXPECT_EQ(err.Col(), col) << e.path() << ": " << err.what();
      EXPECT_NE(std::string(err.what()).find(frag), std::string::npos) << e.path() << ": " << err.what();
      EXPECT_NE(std::string(err.what()).find(e.path().filename().string()), std::string::npos) << err.what();
    }
    ++seen;
  }
  // Guards against a folder that has lost its files, where the loop would check nothing and the
  // test would pass.
  EXPECT_GE(seen, 5);
}

// A hostile definition in the reports folder is one unreadable entry of the
// list: the others still list, and choosing it tells where it is wrong.
TEST(Definition, AHostileDefinitionDoesNotStopTheList) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  fs::copy_file(kReport, d + "/tst001.rpt");
  {
    std::ofstream deep(d + "/tst001-deep.rpt");
    deep << "object r: TReport\n";
    for (int k = 0; k < 40000; ++k) deep << "object q" << k << ": TReportQuery\n";
  }
  std::ofstream(d + "/tst001-nul.rpt", std::ios::binary) << std::string("object r: TReport\n  Title = \0\nend\n", 34);
  // Values nesting about 400 KB deep.
  {
    std::ofstream nested(d + "/tst001-colecao.rpt");
    nested << "object r: TReport\n  ParamData = ";
    for (int k = 0; k < 30000; ++k) nested << "< item Name = ";
    nested << "1\nend\n";
  }
  // Titles just at and just over what a page may show.
  const std::string text = ReadFile(kReport);
  const size_t title = text.find("\"Notas por Filial\"");
  ASSERT_NE(title, std::string::npos);
  auto titled = [&](size_t chars) {
    std::string t;
    for (size_t k = 0; k < chars; ++k) t += k % 2 ? "ã" : "a";
    return text.substr(0, title) + "\"" + t + "\"" + text.substr(title + 18);
  };
  std::ofstream(d + "/tst001-titulo.rpt") << titled(Qrreport::kMaxPageTextChars + 1);
  std::ofstream(d + "/tst001-titulo-no-limite.rpt") << titled(Qrreport::kMaxPageTextChars);
  // A file larger than any definition, all holes: refused by its size, unread.
  std::ofstream(d + "/tst001-enorme.rpt") << text;
  fs::resize_file(d + "/tst001-enorme.rpt", Reader::kMaxDefinitionBytes + 1);
  auto list = Qrddlgs::FindReports(d, "TST001");
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].title, "tst001-colecao.rpt");
  EXPECT_EQ(list[1].title, "tst001-deep.rpt");
  EXPECT_EQ(list[2].title, "tst001-enorme.rpt");
  EXPECT_EQ(list[3].title, "tst001-nul.rpt");
  EXPECT_EQ(list[4].title.size(), Qrreport::kMaxPageTextChars / 2 * 3);  // read whole
  EXPECT_EQ(list[5].title, "tst001-titulo.rpt");
  EXPECT_EQ(list[6].title, "Notas por Filial");
  EXPECT_EQ(Qrreport::Load(list[6].path).columns.size(), Qrreport::Load(kReport).columns.size());
  const struct {
    std::string file;
    int line, col;
  } bad[] = {{"tst001-deep.rpt", Reader::kMaxNesting + 1, 1},
             {"tst001-nul.rpt", 2, 11},
             {"tst001-colecao.rpt", 2, 15 + 14 * Reader::kMaxValueNesting},
             {"tst001-titulo.rpt", 3, 11}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.file);
    try {
      Qrreport::Load(d + "/" + b.file);
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Line(), b.line);
      EXPECT_EQ(e.Col(), b.col);
      EXPECT_NE(std::string(e.what()).find(b.file + "' (linha "), std::string::npos) << e.what();
    }
  }
  try {
    Qrreport::Load(d + "/tst001-enorme.rpt");
    ADD_FAILURE() << "a definition too large was accepted";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Bare(), "O relatório '" + d + "/tst001-enorme.rpt' tem " + std::to_string(Reader::kMaxDefinitionBytes + 1) +
                            " bytes, mais que o limite de " + std::to_string(Reader::kMaxDefinitionBytes));
  }
  // A FIFO is not waited on: it is neither listed nor read.
  ASSERT_EQ(mkfifo((d + "/tst001-fifo.rpt").c_str(), 0600), 0);
  EXPECT_EQ(Qrddlgs::FindReports(d, "TST001").size(), 7u);
  try {
    Qrreport::Load(d + "/tst001-fifo.rpt");
    ADD_FAILURE() << "a FIFO was read";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Bare(), "O relatório '" + d + "/tst001-fifo.rpt' não é um arquivo comum");
  }
}

TEST(Definition, ReportsOfACodeAndASavedCopy) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  fs::copy_file(kReport, d + "/tst001.rpt");
  fs::copy_file(kReport, d + "/tst0010.rpt");  // another code
  std::ofstream(d + "/tst001-zz.rpt") << "object x: TReport\n  Title = \n";
  // The code is matched without regard to case, and a shared start is not enough: tst0010.rpt
  // stays out of the list.
  auto list = Qrddlgs::FindReports(d, "TST001");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].title, "tst001-zz.rpt");  // unreadable: shown by its file name
  EXPECT_EQ(list[1].title, "Notas por Filial");

  // The copy takes number 1 although tst001-zz.rpt is there, and the quotes in the new title must
  // survive being written and read back.
  std::string copy = Qrddlgs::SaveReportCopy(list[1].path, "tst001", "Cópia \"minha\"");
  EXPECT_EQ(fs::path(copy).filename(), "tst001-1.rpt");
  EXPECT_EQ(Qrreport::Load(copy).title, "Cópia \"minha\"");
  EXPECT_EQ(Qrreport::Load(copy).columns.size(), Qrreport::Load(kReport).columns.size());
  // The original, the unreadable file and the new copy.
  EXPECT_EQ(Qrddlgs::FindReports(d, "tst001").size(), 3u);

  // A file rewritten, even to the same length, is read again; the others
  // keep their titles.
  std::string text;
  {
    std::ifstream in(copy);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = text.find("minha");
  ASSERT_NE(at, std::string::npos);
  // Both words have five bytes, so the file keeps its size and the change can be noticed only by
  // its time or its content.
  text.replace(at, 5, "sua!!");
  const auto before = fs::last_write_time(copy);
  std::ofstream(copy, std::ios::trunc) << text;
  // Two writes may fall within one tick of the file system's clock, so the time is moved on by a
  // full second to make the change visible.
  fs::last_write_time(copy, before + std::chrono::seconds(1));
  list = Qrddlgs::FindReports(d, "tst001");
  ASSERT_EQ(list.size(), 3u);
  // The copy comes first because tst001-1.rpt sorts before the other two names.
  EXPECT_EQ(list[0].title, "Cópia \"sua!!\"");
  EXPECT_EQ(list[2].title, "Notas por Filial");
}

}  // namespace

// Columns take the width of what they print. When they do not fit, the text
// column goes to two lines first, then the page turns, then the font gets
// smaller; every value is printed whole, on the page and in the text.
TEST(Layout, ColumnsFitByWrappingThenLandscapeThenASmallerFont) {
  const Qrreport::TReportDef def = Qrreport::Parse(
      "object r: TReport\n  Title = \"Larguras\"\n"
      "  object q: TReportQuery SQL = ( \"SELECT NOME, A, B, C FROM T\" ) end\n"
      "  object cNome: TReportColumn Field = \"NOME\" Caption = \"Nome\" Width = 20 end\n"
      "  object cA: TReportColumn Field = \"A\" Caption = \"A\" Alignment = taRightJustify Format = \"#.##0,00\" Total = tkSum end\n"
      "  object cB: TReportColumn Field = \"B\" Caption = \"B\" Alignment = taRightJustify Format = \"#.##0,00\" Total = tkSum end\n"
      "  object cC: TReportColumn Field = \"C\" Caption = \"C\" Alignment = taRightJustify Format = \"#.##0,00\" Total = tkSum end\n"
      "end\n",
      "larguras.rpt");
  struct Case {
    const char* what;
    int nameChars;
    int64_t amount;  // cents, in every amount column
    bool landscape, wrapped, smaller;
  } const cases[] = {
      {"curto", 10, 100, false, false, false},
      {"nome longo", 60, 1000000000000, false, true, false},
      {"valores largos", 50, 900000000000000000, true, false, false},
      {"tudo no limite", 200, 900000000000000000, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name;
    for (int i = 0; i < c.nameChars; ++i) name += i % 6 == 5 ? ' ' : 'M';
    Qrreport::TResult res;
    res.columns = {"NOME", "A", "B", "C"};
    res.rows.push_back({Variant(name), Variant::FromCents(c.amount), Variant::FromCents(-c.amount), Variant::FromCents(c.amount / 3)});
    const Qrreport::TLayout l = Qrreport::Layout(def, {{"q", res}}, TParams());
    EXPECT_EQ(l.width > l.height, c.landscape);
    EXPECT_EQ(l.pt < 8, c.smaller);
    int nameLines = 0;
    for (const Qrreport::TItem& it : l.pages[0].items) {
      if (it.kind != Qrreport::TItem::Kind::Text || it.text.find("\x01") != std::string::npos) continue;
      if (it.pt == 13 || it.pt == 7.5) continue;  // title and page number
      const int chars = static_cast<int>(QString::fromStdString(it.text).size());
      EXPECT_LE(chars * l.charMm, it.w + 1e-9) << it.text;
      nameLines += !it.text.empty() && it.text[0] == 'M';
    }
    EXPECT_EQ(nameLines, c.wrapped ? 2 : 1);
    const std::string text = Qrreport::ToText(l);
    for (const std::string& v : {Qrreport::FormatCents(c.amount, 2, true), Qrreport::FormatCents(-c.amount, 2, true)})
      EXPECT_NE(text.find(v), std::string::npos) << v << "\n" << text;
  }
}

// The largest amounts a NUMERIC(15,2) column holds, and their sum, reach both
// kinds of sheet exactly; the names that a CSV must quote come back as they were.
TEST(SheetExport, LargestAmountsAndQuotedNamesStayExact) {
  QTemporaryDir dir;
  Qrreport::TReportDef def;
  // Carries characters that a workbook does not allow in a sheet name. The file keeps the title
  // whole in its first line, but the sheet's name drops them and is cut to 31 characters, ending
  // in "uma ".
  def.title = "Valores: [grandes]/extremos* de uma filial?";
  Qrreport::TColumnDef code, name, value;
  code.caption = "Filial";
  name.caption = "Nome";
  value.caption = "Valor";
  value.format = "#.##0,00";
  value.total = Qrreport::TTotal::Sum;
  def.columns = {code, name, value};
  using Row = Qrreport::TTableRow;
  // The total is 999999999999999 * 2 = 1999999999999998 cents, or 19999999999999.98, sixteen
  // digits that must not be rounded on the way.
  const std::vector<Row> rows = {
      {Row::Kind::Detail, "", {Variant("0001"), Variant("Filial; \"Centro\"\r\nSão João"), Variant::FromCents(999999999999999)}},
      {Row::Kind::Detail, "", {Variant("0002"), Variant("Sul"), Variant::FromCents(-999999999999999)}},
      {Row::Kind::Total, "Total geral", {Variant(), Variant(), Variant::FromCents(999999999999999 * 2)}},
  };
  for (const char* ext : {".csv", ".xlsx"}) {
    const std::string file = dir.filePath(QString("s") + ext).toStdString();
    // The same rows go through the same calls for both kinds; the extension of the file name
    // decides which is written.
    Qrexport::TSheetExport out(def, {"Competência: 11/2026"}, file, Qrexport::TCsvForm::Brazil);
    for (const Row& r : rows) out.Row(r);
    // Completes the file, and must come after the last row and before the checks read it.
    out.Commit();
  }
  // The name holds a semicolon, quotes and a line break, so it is put in quotes with its inner
  // quotes doubled. Full equality also shows that no byte order mark precedes the title.
  EXPECT_EQ(ReadFile(dir.filePath("s.csv").toStdString()),
            "Valores: [grandes]/extremos* de uma filial?\r\nCompetência: 11/2026\r\n\r\nFilial;Nome;Valor\r\n"
            "0001;\"Filial; \"\"Centro\"\"\r\nSão João\";9999999999999,99\r\n0002;Sul;-9999999999999,99\r\n"
            "Total geral;;19999999999999,98\r\n");
  // An .xlsx file is a zip archive; unzip -p sends one member of it to standard output.
  auto part = [&](const char* p) {
    QProcess unzip;
    unzip.start("unzip", {"-p", dir.filePath("s.xlsx"), p});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput().toStdString();
  };
  EXPECT_NE(part("xl/workbook.xml").find("<sheet name=\"Valores grandesextremos de uma \""), std::string::npos)
      << part("xl/workbook.xml");
  const std::string sheet = part("xl/worksheets/sheet1.xml");
  // In the workbook the amounts are numbers with a decimal point whatever the CSV form, so the
  // digits are compared as they stand in the XML.
  for (const char* v : {"<v>9999999999999.99</v>", "<v>-9999999999999.99</v>", "<v>19999999999999.98</v>"})
    EXPECT_NE(sheet.find(v), std::string::npos) << v << "\n" << sheet;
}

// A line break alone is reason enough to quote a field: a line feed, a
// carriage return alone, or both; a reader would otherwise start a record
// there. A field with none of them, the separator or a quote goes bare.
TEST(SheetExport, CsvQuotesAFieldWithAnyLineBreak) {
  QTemporaryDir dir;
  Qrreport::TReportDef def;
  def.title = "T";
  Qrreport::TColumnDef name;
  name.caption = "Nome";
  def.columns = {name};
  const std::pair<const char*, const char*> cases[] = {
      {"Rua A\nSala 2", "\"Rua A\nSala 2\""},
      {"Rua A\rSala 2", "\"Rua A\rSala 2\""},
      {"Rua A\r\nSala 2", "\"Rua A\r\nSala 2\""},
      {"\n", "\"\n\""},
      {"Rua A, Sala 2", "Rua A, Sala 2"},  // a comma is no separator in the Brazilian form
  };
  for (const auto& [field, written] : cases) {
    const std::string file = dir.filePath("q.csv").toStdString();
    Qrexport::TSheetExport out(def, {}, file, Qrexport::TCsvForm::Brazil);
    out.Row({Qrreport::TTableRow::Kind::Detail, "", {Variant(field)}});
    out.Commit();
    EXPECT_EQ(ReadFile(file), "T\r\n\r\nNome\r\n" + std::string(written) + "\r\n") << written;
  }
}

// A cell the workbook refuses (a text over a cell's 32,767 characters),
// among enough lines to be past the first rows handed on: the export fails
// with the library's reason and leaves nothing in the folder.
TEST_F(Report, RefusedCellFailsTheSheetAndLeavesNothing) {
  // A folder of its own, apart from the fixture's, which holds the database; the check at the end
  // can then require it to be completely empty.
  QTemporaryDir dir;
  Qrreport::TReportDef def;
  def.title = "Longo";
  Qrreport::TColumnDef code, value;
  code.caption = "Código";
  value.caption = "Valor";
  value.format = "#.##0,00";
  def.columns = {code, value};
  using Row = Qrreport::TTableRow;
  const std::string file = dir.filePath("longo.xlsx").toStdString();
  try {
    Qrexport::TSheetExport out(def, {}, file, Qrexport::TCsvForm::Brazil);
    for (int i = 0; i < 5000; ++i) {
      // Only row 4000 is too long, with 40000 characters, so thousands of good rows have gone in
      // before the refusal.
      const std::string code = i == 4000 ? std::string(40000, 'x') : std::to_string(i);
      out.Row({Row::Kind::Detail, "", {Variant(code), Variant::FromCents(i)}});
    }
    // Inside the try as well, since the refusal may surface in Row or only when the file is
    // completed.
    out.Commit();
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    const std::string want = "Não foi possível gravar o arquivo '" + file + "': ";
    EXPECT_EQ(std::string(e.what()).substr(0, want.size()), want) << e.what();
    // Something must follow the fixed start of the message: the reason itself, whose wording is
    // left to the library.
    EXPECT_GT(std::string(e.what()).size(), want.size()) << e.what();
  }
  // The export object is destroyed on leaving the try block, so its clean-up is over by the time
  // the folder is counted.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
}

// Dates in the 1900 date system: 01/01/1900 is serial 1, 28/02/1900 is 59,
// 01/03/1900 is 61 (60 is the phantom 29/02/1900); a date before 1900,
// which no spreadsheet shows as a date, is a text cell as the page shows it.
TEST(SheetExport, DatesGetTheSerialsOfThe1900DateSystem) {
  QTemporaryDir dir;
  Qrreport::TReportDef def;
  def.title = "Datas";
  Qrreport::TColumnDef day;
  day.caption = "Dia";
  day.format = "dd/mm/yyyy";
  def.columns = {day};
  const std::string file = dir.filePath("d.xlsx").toStdString();
  {
    Qrexport::TSheetExport out(def, {}, file, Qrexport::TCsvForm::Brazil);
    for (auto [y, m, d] : {std::tuple{1900, 1, 1}, {1900, 2, 28}, {1900, 3, 1}, {1, 1, 15}, {2026, 11, 30}})
      out.Row({Qrreport::TTableRow::Kind::Detail, "", {Variant::FromDateTime(Sysutils::EncodeDate(y, m, d))}});
    out.Commit();
  }
  QProcess unzip;
  unzip.start("unzip", {"-p", QString::fromStdString(file), "xl/worksheets/sheet1.xml"});
  unzip.waitForFinished();
  const std::string sheet = unzip.readAllStandardOutput().toStdString();
  // The cells of column A from row 4 on (title, empty row, captions above).
  std::vector<std::string> cells;
  for (size_t at = sheet.find("<c r=\"A4\""); at != std::string::npos; at = sheet.find("<c r=\"A", at + 1)) {
    const size_t end = sheet.find("</c>", at);
    cells.push_back(sheet.substr(at, end - at));
  }
  ASSERT_EQ(cells.size(), 5u) << sheet;
  EXPECT_NE(cells[0].find("<v>1</v>"), std::string::npos) << cells[0];
  EXPECT_NE(cells[1].find("<v>59</v>"), std::string::npos) << cells[1];
  EXPECT_NE(cells[2].find("<v>61</v>"), std::string::npos) << cells[2];
  EXPECT_NE(cells[3].find("15/01/0001"), std::string::npos) << cells[3];
  EXPECT_EQ(cells[3].find("<v>-"), std::string::npos) << cells[3];
  EXPECT_NE(cells[4].find("<v>46356</v>"), std::string::npos) << cells[4];
}

// Answers the next print dialog as a user would: it must open on the
// default queue; pages from..to, the copies, and landscape in the printer's
// properties when turn.
void AnswerPrintDialog(const QString& defaultQueue, int from, int to, int copies, bool turn) {
  QTimer::singleShot(0, [=] {
    QPrintDialog* dlg = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QPrintDialog*>(t); d && d->isVisible()) dlg = d;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->findChild<QComboBox*>("printers")->currentText(), defaultQueue);
    dlg->findChild<QRadioButton*>("printRange")->click();
    dlg->findChild<QSpinBox*>("to")->setValue(to);
    dlg->findChild<QSpinBox*>("from")->setValue(from);
    dlg->findChild<QSpinBox*>("copies")->setValue(copies);
    if (!turn) {
      dlg->accept();
      return;
    }
    QTimer::singleShot(0, [dlg] {
      auto* properties = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(properties, nullptr);
      properties->findChild<QRadioButton*>("landscape")->click();
      properties->accept();
      QTimer::singleShot(0, dlg, &QDialog::accept);
    });
    dlg->findChild<QPushButton*>("properties")->click();
  });
}

// The print dialog of the screens' print and of the preview's, on the
// spooler's queues: it opens on the default queue and the report's
// orientation, and the pages, copies and orientation chosen reach the job;
// the spooler, not the document, makes the copies.
TEST_F(Report, PrintDialogChoicesReachTheJob) {
  NEED_SPOOLER();
  const Spooler::TQueue queue("dialogo");
  setenv("LPDEST", queue.name().c_str(), 1);
  AddInvoices(150);  // three pages
  Handler("");
  const std::string wide = Out("largo.rpt");
  {
    std::string def = ReadFile(kReport);
    const size_t title = def.find("  Title = ");
    ASSERT_NE(title, std::string::npos);
    std::ofstream(wide, std::ios::binary) << def.insert(title, "  Orientation = poLandscape\n");
  }
  std::vector<std::string> told;
  const Qrddlgs::TPrintedScope printed([&](const Qrddlgs::TPrintJob& job) { told.push_back(job.name); });
  const auto fromPreview = [&](const std::string& report) {
    dlg_->Preview(report);
    QDialog* w = ShownPreview();
    ASSERT_NE(w, nullptr);
    w->findChild<QAction*>("print")->trigger();
    w->close();
  };
  const struct {
    const char* what;
    std::string report;
    bool turn;  // landscape chosen in the dialog
    std::function<void(const std::string&)> print;
  } ways[] = {{"screen", kReport, true, [&](const std::string& r) { dlg_->Print(r); }},
              {"preview", kReport, true, fromPreview},
              {"landscape report", wide, false, fromPreview}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string all = Out("todas.pdf");
    dlg_->ExportPdf(way.report, all);
    const size_t before = queue.Jobs().size();
    AnswerPrintDialog(queue.Name(), 2, 3, 2, way.turn);
    way.print(way.report);
    const std::vector<int> jobs = queue.Jobs();
    ASSERT_EQ(jobs.size(), before + 1);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), queue.name() + "-" + std::to_string(jobs.back()));
    ASSERT_FALSE(queue.Document(jobs.back()).empty());
    EXPECT_EQ(Spooler::PdfText(queue.DocumentPath(jobs.back())), Spooler::PdfText(all, 2, 3));
    EXPECT_NE(Spooler::PdfInfo(queue.DocumentPath(jobs.back())).find("Pages:           2\n"), std::string::npos);
    const std::vector<std::string> args = queue.Arguments(jobs.back());
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[2], "Notas por Filial");
    EXPECT_EQ(args[3], "2");
    EXPECT_NE(args[4].find("orientation-requested=4"), std::string::npos) << args[4];
  }
  unsetenv("LPDEST");
}
