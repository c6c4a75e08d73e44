/*
 * Builds what a screen test runs in: the application, two SQLite databases in a temporary
 * directory, a data module and a loaded package module. The databases are made once and shared,
 * while the data module and the package module are set up anew around each test. SetUp looks up
 * two symbols in the package module, and the screen helpers work through them, so they need SetUp
 * to have succeeded. Presses, opening and closing end in Pump, so their effects can be checked
 * straight afterwards.
 */
#include "ScreenFixture.h"

#include <cstdlib>

#include <QTest>
#include <QWidget>

#include "Connection.h"
#include "Db.h"
#include "Pesqlista.h"
#include "Qrddlgs.h"
#include "Schema.h"
#include "Settings.h"

TTempDir::TTempDir() {
  std::string t = (std::filesystem::temp_directory_path() / "scrtestXXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the writable buffer of t, not a constant
  // string.
  path = mkdtemp(t.data());
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, which matters inside a destructor.
  std::filesystem::remove_all(path, ec);
}

void CreateFixtureDatabase(const std::string& path, const std::vector<std::pair<std::string, std::string>>& branches,
                           const std::vector<TInvoice>& invoices) {
  Db::CreateDatabase(TDbDriver::SQLite, path);
  TADOConnection c(nullptr);
  c.SetDatabaseName(path);
  c.Open();
  Schema::Create(c);
  for (const auto& [code, name] : branches) {
    TParams p;
    p.Add("C").SetAsString(code);
    p.Add("N").SetAsString(name);
    c.ExecSQL("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (:C, :N)", &p);
  }
  c.ExecSQL("INSERT INTO CLIENTE (CDCLIENTE, NMCLIENTE, TPPESSOA) VALUES (1, 'Cliente de teste', 'J')");
  int nr = 1;
  for (const auto& inv : invoices) {
    TParams p;
    p.Add("NR").SetAsInteger(nr++);
    p.Add("F").SetAsString(inv.branch);
    p.Add("D").SetAsString(inv.when);
    p.Add("V").SetAsFloat(inv.gross);
    // Discount and taxes are 0, so :V serves as both gross and net: an invoice of 100 is stored
    // with VLBRUTO 100 and VLLIQUIDO 100.
    c.ExecSQL(
        "INSERT INTO NOTAFISCAL (NRNOTA, CDFILIAL, DTEMISSAO, CDCLIENTE, VLBRUTO, VLDESCONTO, VLIMPOSTOS, VLLIQUIDO,"
        " STNOTA) VALUES (:NR, :F, :D, 1, :V, 0, 0, :V, 'N')",
        &p);
  }
  c.Close();
}

TTempDir* ScreenTest::tmp = nullptr;
std::string ScreenTest::dbPath, ScreenTest::emptyDbPath;

void ScreenTest::SetUpTestSuite() {
  // Static because QApplication keeps using argc and argv after its constructor returns.
  static int argc = 1;
  static char arg0[] = "test_screen";
  static char* argv[] = {arg0, nullptr};
  Forms::InitApplication(argc, argv);
  if (!tmp) {
    tmp = new TTempDir;
    dbPath = *tmp / "filiais.db";
    emptyDbPath = *tmp / "vazio.db";
    // Inserted out of code order, so a sorted result cannot merely echo the order of insertion.
    CreateFixtureDatabase(dbPath, {{"0003", "Filial Recife"}, {"0001", "Filial Matriz São Paulo"},
                                   {"0002", "Filial Campinas"}});
    CreateFixtureDatabase(emptyDbPath, {});
  }
}

void ScreenTest::UseDatabase(const std::string& path) {
  Settings::THostSettings s;
  s.database = path;
  s.databaseGiven = true;
  dtm->Configure(s);
}

void ScreenTest::SetUp() {
  dtm = std::make_unique<TdtmDBGeral>(nullptr);
  UseDatabase(dbPath);
  module = std::make_unique<HostApp::TPackageModule>(MODULE_FILE);
  // The mangled name spells Cli_Fai13000::EstadoUnidade(), with 12 and 13 as the name lengths;
  // renaming either part means changing this string too.
  auto estado =
      reinterpret_cast<Cli_Fai13000::TEstadoUnidade (*)()>(module->Symbol("_ZN12Cli_Fai1300013EstadoUnidadeEv"));
  ASSERT_NE(estado, nullptr);
  state = estado();
  // This symbol is a variable, so its address is a pointer to the form pointer, and frm() reads
  // the current screen through it even after a reopen.
  frmVar = static_cast<TfrmResumoFat**>(module->Symbol("_ZN12Cli_Fai1300012frmResumoFatE"));
  ASSERT_NE(frmVar, nullptr);
}

TfrmResumoFat* ScreenTest::PickBranches(const std::vector<std::string>& codes, bool reopen) {
  TfrmResumoFat* f = frm();
  f->rdgListaFilial->SetChecked(true);
  {
    // Within the test's own answerer, which is back once the search is done.
    const Pesqlista::TAnswererScope pick([&](Pesqlista::TSearch& s) {
      s.CheckAll(false);
      for (const auto& c : codes) EXPECT_TRUE(s.SetChecked(c, true)) << c;
      return true;
    });
    Press(f->btpFilial);
  }
  if (!reopen) return f;
  CloseScreen();
  return Open();
}

void ScreenTest::TearDown() {
  for (TComponent* c : module->OpenComponents())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) f->Close();
  Pump();
  module->Unload();
  module.reset();
  dtm.reset();
}

void ScreenTest::Pump() {
  // Several rounds, so that messages posted while handling earlier ones get their turn too.
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
}

TfrmResumoFat* ScreenTest::Open() {
  module->OpenScreen();
  Pump();
  return frm();
}

void ScreenTest::CloseScreen() {
  TfrmResumoFat* f = frm();
  Forms::Dispatch([f] { f->Close(); });
  Pump();
}

TWinControl* ScreenTest::Focused() const { return Screen->ActiveControl(); }

std::any BindPublished(TComponent& self, const std::string& name) {
  const TMethodInfo* m = self.ClassInfo().FindMethod(name);
  if (!m) throw std::runtime_error("no published method " + name);
  return m->bind(self);
}

void ScreenTest::Press(TControl* button) {
  QWidget* w = button->Handle();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  Pump();
}
