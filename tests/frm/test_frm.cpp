// The report-parameter base screen under a derived screen, on a real SQLite
// file: the report list, preview and print through the derived handlers,
// the missing-definition message, saving a copy, and the close action.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>

#include "Connection.h"
#include "Dadosgerrel.h"
#include "Sysutils.h"

namespace fs = std::filesystem;

// A derived screen that notes each handler call before passing it on to the base, so calls shows
// both that the derived handler was reached and in which order.
class TfrmTesteRel : public TfrmDadosGerRel {
  DECLARE_CLASSINFO(TfrmTesteRel)
public:
  explicit TfrmTesteRel(TComponent* o) : TfrmDadosGerRel(o) {}
  // Set through the field entry in StaticClassInfo, not by the constructor.
  TEdit* edtLista = nullptr;
  std::vector<std::string> calls;

  void sbtPreviewClick(TObject* Sender) override {
    calls.push_back("preview");
    TfrmDadosGerRel::sbtPreviewClick(Sender);
  }
  void sbtPrintClick(TObject* Sender) override {
    calls.push_back("print");
    TfrmDadosGerRel::sbtPrintClick(Sender);
  }
  void FormClose(TObject* Sender, TCloseAction& Action) override {
    calls.push_back("close");
    TfrmDadosGerRel::FormClose(Sender, Action);
  }
  // Not an override: it is reached by its name through the method entry below. An empty list sets
  // P_TODOS to "T" for all branches; "|0002|" goes into P_CDFILIAL and leaves P_TODOS empty. The
  // period is fixed to November 2026, which the test data is built around.
  void rpddPadraoBeforeGetQueryParams(TParams& p, bool&) {
    calls.push_back("params");
    std::string lista = edtLista->Text();
    p.ParamByName("P_DTINICIAL").SetAsDateTime(Sysutils::EncodeDate(2026, 11, 1));
    p.ParamByName("P_DTFINAL").SetAsDateTime(Sysutils::EncodeDate(2026, 11, 30));
    p.ParamByName("P_CDFILIAL").SetAsVariant(lista);
    p.ParamByName("P_TODOS").SetAsVariant(std::string(lista.empty() ? "T" : ""));
  }
};

const TClassInfo& TfrmTesteRel::StaticClassInfo() {
  // Built once, at the first call, and linked to the base screen's info.
  static TClassInfo info = [] {
    using T = TfrmTesteRel;
    TClassInfo i("TfrmTesteRel", &TfrmDadosGerRel::StaticClassInfo());
    i.Fields().push_back({"edtLista", "TEdit", [](TComponent& self, TComponent* c) {
                            // A component of another type casts to null, and the false returned
                            // tells the caller that the field was not set.
                            auto* e = dynamic_cast<TEdit*>(c);
                            static_cast<T&>(self).edtLista = e;
                            return e != nullptr;
                          }});
    i.Methods().push_back({"rpddPadraoBeforeGetQueryParams", "TBeforeGetQueryParamsEvent", [](TComponent& self) -> std::any {
                             auto* f = static_cast<T*>(&self);
                             // Wrapped in the event type itself and not left as a bare lambda,
                             // because std::any gives its value back only for the exact type
                             // stored. The pointer f is valid only while the screen lives.
                             return TBeforeGetQueryParamsEvent([f](TParams& p, bool& b) { f->rpddPadraoBeforeGetQueryParams(p, b); });
                           }});
    return i;
  }();
  return info;
}

namespace {

const std::string kSource = TEST_SOURCE_DIR;

// Returns the text with its columns kept. If pdftotext cannot run or read the file the result is
// empty, so a test should also look for text that must be there, not only for text that must not.
std::string PdfText(const std::string& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
  p.waitForFinished(30000);
  return p.readAllStandardOutput().toStdString();
}

class BaseScreen : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_frm";
    static char* argv[] = {name, nullptr};
    // One application serves all tests of the process; its arguments are static so that they
    // outlive this call.
    if (!Application) Forms::InitApplication(argc, argv);
  }

  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    dir_ = tmp_.path().toStdString();
    fs::create_directory(dir_ + "/reports");
    // A copy, because the tests delete this definition and save new ones beside it.
    fs::copy_file(kSource + "/reports/tests/tst001.rpt", dir_ + "/reports/tst001.rpt");
    reportDir_.emplace(dir_ + "/reports");

    const std::string db = dir_ + "/notas.db";
    Db::CreateDatabase(TDbDriver::SQLite, db);
    dtm_ = new TComponent(nullptr);
    dtm_->SetName("dtmDBGeral");
    auto* conn = new TADOConnection(dtm_);
    conn->SetName("adcGeral");
    conn->SetDatabaseName(db);
    conn->ExecSQL("CREATE TABLE FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30))");
    conn->ExecSQL("CREATE TABLE NOTA (CDFILIAL VARCHAR(4), NRNOTA INTEGER, DTEMISSAO TIMESTAMP, "
                  "VLBRUTO NUMERIC(15,2), VLDESC NUMERIC(15,2))");
    conn->ExecSQL("INSERT INTO FILIAL VALUES ('0001','Matriz'),('0002','Campinas')");
    // The last row falls just after the period the handler asks for. November adds up to 100 for
    // branch 0001 and 2000 for 0002, 2100 in all; counting the December row would give 2105.
    conn->ExecSQL("INSERT INTO NOTA VALUES ('0001',11,'2026-11-03 09:00:00',100,10),"
                  "('0002',21,'2026-11-04 10:00:00',2000,0),('0002',22,'2026-12-01 00:00:00',5,0)");
    // The form is handed no connection. This registration is the link between it and the database,
    // so it comes before the form is created.
    Classes::RegisterGlobalComponent(dtm_);

    Application->CreateForm(form_);
    form_->Show();
  }

  void TearDown() override {
    // The form goes before the data components registered for it. Deleting null does nothing, so a
    // SetUp that stopped early is covered.
    delete form_;
    delete dtm_;
  }

  // As a person's click arrives: through the toolkit's dispatch.
  void Press(TSpeedButton* b) {
    Forms::Dispatch([b] { b->Press(); });
  }

  QTemporaryDir tmp_;
  std::string dir_;
  std::optional<Qrddlgs::TReportDirScope> reportDir_;
  TComponent* dtm_ = nullptr;
  TfrmTesteRel* form_ = nullptr;
  std::vector<std::string> messages_;
  // Collects messages for the tests to read. Declared after messages_, so it is destroyed first
  // and never writes to a vector that is gone.
  const Dialogs::TMessageSinkScope sink_{[this](Dialogs::MsgKind, const std::string& t) { messages_.push_back(t); }};
};

TEST_F(BaseScreen, ListsTheTitlesOfItsReportCodeFirstChosen) {
  EXPECT_EQ(form_->ReportCode(), "tst001");
  ASSERT_EQ(form_->cbbReportNames->Items().Count(), 1);
  EXPECT_EQ(form_->cbbReportNames->Items()[0], "Notas por Filial");
  EXPECT_EQ(form_->cbbReportNames->ItemIndex(), 0);
  EXPECT_EQ(form_->msgPadrao->Msg("NovoPrompt"), "Informe o título do relatório:");
  EXPECT_EQ(form_->grbDadosRel->Top(), 27);
  // The derived screen's own field must sit inside the base screen's group box.
  EXPECT_EQ(form_->edtLista->Parent(), form_->grbDadosRel);
  QWidget* w = form_->WindowHandle();
  w->grab().save(QString::fromStdString(dir_ + "/screen.png"));
  // The test's directory is removed at its end; SCREEN_PNG names a place where the picture stays.
  if (const char* keep = std::getenv("SCREEN_PNG")) w->grab().save(keep);
}

TEST_F(BaseScreen, PreviewAndPrintReachTheDerivedHandlersAndTheReport) {
  const std::string preview = dir_ + "/preview.pdf", print = dir_ + "/print.pdf";
  const Qrddlgs::TPreviewToFileScope toPreview(preview);
  const Qrddlgs::TPrintTargetScope toPrint(print);
  form_->edtLista->SetText("|0002|");
  Press(form_->sbtPreview);
  form_->edtLista->SetText("");
  Press(form_->sbtPrint);
  // Each click reaches the derived handler first, and the base then asks for the parameters once
  // per report.
  EXPECT_EQ(form_->calls, (std::vector<std::string>{"preview", "params", "print", "params"}));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  std::string a = PdfText(preview), b = PdfText(print);
  EXPECT_EQ(a.find("Filial 0001"), std::string::npos) << a;
  EXPECT_NE(a.find("Total geral"), std::string::npos) << a;
  EXPECT_NE(a.find("2.000,00"), std::string::npos) << a;
  EXPECT_NE(b.find("Filial 0001 - Matriz"), std::string::npos) << b;
  // 100 and 2000 of November; the list is empty here, so both branches count.
  EXPECT_NE(b.find("2.100,00"), std::string::npos) << b;
}

TEST_F(BaseScreen, MissingDefinitionShowsArqRelErrAndPrintsNothing) {
  const std::string print = dir_ + "/print.pdf";
  const Qrddlgs::TPrintTargetScope toPrint(print);
  // Removed only after the screen has opened and read its titles, so the lack is met at printing.
  fs::remove(dir_ + "/reports/tst001.rpt");
  Press(form_->sbtPrint);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "O arquivo contendo a definição do relatório de código 'tst001' não foi encontrado no "
                          "diretório '" + dir_ + "/reports'.");
  EXPECT_EQ(form_->calls, std::vector<std::string>{"print"});  // the handler was never asked
  EXPECT_FALSE(fs::exists(print));
}

TEST_F(BaseScreen, SaveReportAsksForATitleAndListsTheCopy) {
  std::string caption, prompt;
  const Dialogs::TInputAnswererScope answer([&](const std::string& c, const std::string& p, std::string& v) {
    caption = c;
    prompt = p;
    // The box opens with the current title. The answer goes back through v, and true stands for
    // accepting it.
    EXPECT_EQ(v, "Notas por Filial");
    v = "Notas do mês";
    return true;
  });
  Press(form_->sbtSalvar);
  EXPECT_EQ(caption, "Título do relatório");
  EXPECT_EQ(prompt, "Informe o título do relatório:");
  ASSERT_EQ(form_->cbbReportNames->Items().Count(), 2);
  EXPECT_EQ(form_->cbbReportNames->Text(), "Notas do mês");
  EXPECT_TRUE(fs::exists(dir_ + "/reports/tst001-1.rpt"));
}

TEST_F(BaseScreen, CloseReleasesTheScreen) {
  // Starts as something other than caFree, so the check below proves that the handler set it.
  TCloseAction a = caHide;
  ASSERT_TRUE(form_->OnClose);
  // Called through the event, as a close would do, and must arrive at the derived FormClose. The
  // screen still exists afterwards; TearDown deletes it.
  form_->OnClose(form_, a);
  EXPECT_EQ(a, caFree);
  EXPECT_EQ(form_->calls, std::vector<std::string>{"close"});
}

}  // namespace
