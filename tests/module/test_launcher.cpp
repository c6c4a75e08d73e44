// The launcher and the unit state, driven through the module's own exports
// on the host's real application and screen objects.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "Classes.h"
#include "Cli_Fai13000.h"
#include "DataModule.h"
#include "DemoDb.h"
#include "Forms.h"
#include "Loader.h"
#include "ModuleFile.h"
#include "Pesqlista.h"
#include "Settings.h"

using namespace HostApp;

namespace {
// Each test gets a freshly loaded module and its own data module, while the application and the
// demo database are shared by the whole suite. state and frm point at the module's own variables,
// so reading through them shows the values of that moment, and they hold good only while that load
// of the module lasts.
class Launcher : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // argc and argv are static so that they outlive this function, should the application keep
    // referring to them. The static TempDir likewise keeps the database file in place until the
    // program ends.
    static int argc = 1;
    static char arg0[] = "test_module";
    static char* argv[] = {arg0, nullptr};
    Forms::InitApplication(argc, argv);
    // The branches the screen's search lists.
    static TempDir dir;
    db = dir / "launcher.db";
    DemoDb::TOptions o;
    o.path = db;
    o.invoices = 10;
    DemoDb::Create(o);
  }

  void SetUp() override {
    // The screen's queries name the host's data module.
    dtm = std::make_unique<TdtmDBGeral>(nullptr);
    Settings::THostSettings s;
    s.database = db;
    s.databaseGiven = true;
    dtm->Configure(s);
    module = std::make_unique<TPackageModule>(kModuleFile);
    // Symbol looks names up as the module exports them, hence the mangled form of
    // Cli_Fai13000::EstadoUnidade(). It gives null for a name it doesn't find, so the result is
    // checked before the call.
    auto estado = reinterpret_cast<Cli_Fai13000::TEstadoUnidade (*)()>(
        module->Symbol("_ZN12Cli_Fai1300013EstadoUnidadeEv"));
    ASSERT_NE(estado, nullptr);
    state = estado();
    // This is the address of the module's frmResumoFat pointer, not the screen itself, so *frm
    // follows each screen the module creates.
    frm = static_cast<TCustomForm**>(module->Symbol("_ZN12Cli_Fai1300012frmResumoFatE"));
    ASSERT_NE(frm, nullptr);
  }

  void TearDown() override {
    // The order matters: Unload refuses while a screen is open, and a closed screen is released
    // only when messages are processed. The data module goes last because the screen's queries
    // name it.
    for (TComponent* c : module->OpenComponents())
      if (auto* f = dynamic_cast<TCustomForm*>(c)) f->Close();
    Application->ProcessMessages();
    module->Unload();
    module.reset();
    dtm.reset();
  }

  // The module's screens that exist now.
  std::vector<TCustomForm*> Screens() const {
    std::vector<TCustomForm*> r;
    for (TComponent* c : module->OpenComponents())
      if (auto* f = dynamic_cast<TCustomForm*>(c)) r.push_back(f);
    return r;
  }

  // The user closes the screen; the release happens once the event is done.
  void CloseScreen(TCustomForm* f) {
    Forms::Dispatch([f] { f->Close(); });
    Application->ProcessMessages();
  }

  // Runs an exported routine directly, without the loader taking part, so a test that calls
  // Initialize or Finalize has to leave the count balanced for the unload.
  void Call(const char* plain) { reinterpret_cast<void (*)()>(module->Symbol(plain))(); }

  // The user chooses branches on the open screen: "Lista", then the search
  // answered with these codes.
  void PickBranches(const std::vector<std::string>& codes) {
    // Needs an open screen, since *frm is used unchecked.
    auto* f = static_cast<Cli_Fai13000::TfrmResumoFat*>(*frm);
    f->rdgListaFilial->SetChecked(true);
    // The answerer must be in place before the click, which runs the search. It clears every check
    // first, so codes 0001 and 0003 leave exactly "|0001|0003|" in ListaFiliais, whatever was
    // checked before.
    const Pesqlista::TAnswererScope pick([&](Pesqlista::TSearch& s) {
      s.CheckAll(false);
      for (const auto& c : codes) EXPECT_TRUE(s.SetChecked(c, true)) << c;
      return true;
    });
    f->btpFilial->Click();
  }

  static inline std::string db;

  std::unique_ptr<TdtmDBGeral> dtm;
  std::unique_ptr<TPackageModule> module;
  Cli_Fai13000::TEstadoUnidade state{};
  TCustomForm** frm = nullptr;
};
}  // namespace

TEST_F(Launcher, FreshModuleHasNoScreen) {
  EXPECT_FALSE(*state.FormCriado);
  EXPECT_EQ(*state.ListaFiliais, "");
  // Loading the module has already run its initialization once, which also registered the screen's
  // class before any screen exists.
  EXPECT_EQ(*state.Inicializacoes, 1);
  EXPECT_TRUE(Screens().empty());
  EXPECT_NE(Classes::FindClass("TfrmResumoFat"), nullptr);
}

TEST_F(Launcher, FirstIniProcCreatesOneScreenInNormalState) {
  module->OpenScreen();
  auto screens = Screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(*frm, screens[0]);
  EXPECT_STREQ(screens[0]->ClassName(), "TfrmResumoFat");
  EXPECT_EQ(screens[0]->Owner(), Application);
  EXPECT_TRUE(screens[0]->Visible());
  EXPECT_EQ(screens[0]->WindowState(), wsNormal);
  EXPECT_TRUE(*state.FormCriado);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(Launcher, IniProcWhileOpenBringsTheSameScreenBackToNormal) {
  module->OpenScreen();
  TCustomForm* first = *frm;
  // From each of the three states, opening again must reuse the same object and end in wsNormal,
  // even when the screen was maximized.
  for (TWindowState ws : {wsNormal, wsMinimized, wsMaximized}) {
    first->SetWindowState(ws);
    module->OpenScreen();
    ASSERT_EQ(Screens().size(), 1u) << ws;
    EXPECT_EQ(*frm, first) << ws;
    EXPECT_EQ(first->WindowState(), wsNormal) << ws;
    EXPECT_TRUE(first->Visible()) << ws;
    EXPECT_TRUE(*state.FormCriado);
    EXPECT_EQ(Screen->Cursor(), crDefault);
  }
}

TEST_F(Launcher, IniProcAfterCloseCreatesANewScreen) {
  module->OpenScreen();
  CloseScreen(*frm);
  EXPECT_FALSE(*state.FormCriado);
  EXPECT_TRUE(Screens().empty());  // the base's close released it

  module->OpenScreen();
  auto screens = Screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(*frm, screens[0]);
  EXPECT_TRUE(*state.FormCriado);
}

TEST_F(Launcher, FailedCreationLeavesNoScreenAndTheNextIniProcTriesAgain) {
  // A class the screen's definitions need is missing from the host: the
  // reader fails inside CreateForm.
  const TClassInfo* dialog = Classes::FindClass("TReportDesignerDialog");
  ASSERT_NE(dialog, nullptr);
  Classes::UnregisterClass(dialog);
  EXPECT_THROW(module->OpenScreen(), EReadError);
  // The class list belongs to the host and outlives this test, so the class is put back at once.
  // EXPECT_THROW doesn't end the test on failure, so this line is reached either way.
  Classes::RegisterClass(dialog);
  EXPECT_FALSE(*state.FormCriado);
  EXPECT_TRUE(Screens().empty());
  EXPECT_EQ(Screen->Cursor(), crDefault);

  module->OpenScreen();
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_EQ(*frm, Screens()[0]);
  EXPECT_TRUE(*state.FormCriado);
}

TEST_F(Launcher, ListaFiliaisOutlivesTheScreen) {
  module->OpenScreen();
  PickBranches({"0001", "0003"});
  ASSERT_EQ(*state.ListaFiliais, "|0001|0003|");
  CloseScreen(*frm);
  // The list belongs to the unit, not to the screen, so neither closing nor opening again changes
  // it.
  EXPECT_EQ(*state.ListaFiliais, "|0001|0003|");
  module->OpenScreen();
  EXPECT_EQ(*state.ListaFiliais, "|0001|0003|");
}

TEST_F(Launcher, SecondInitializationAndTwoFinalizations) {
  module->OpenScreen();
  PickBranches({"0002"});
  // The count goes from 1 to 2 here, then to 1 and 0 with the two Finalize calls. The branch list
  // is cleared only when it reaches 0.
  Call("Initialize");  // the loader initializing the module again
  EXPECT_EQ(*state.Inicializacoes, 2);
  EXPECT_TRUE(*state.FormCriado);
  EXPECT_EQ(*state.ListaFiliais, "|0002|");

  Call("Finalize");
  EXPECT_EQ(*state.Inicializacoes, 1);
  EXPECT_EQ(*state.ListaFiliais, "|0002|");
  EXPECT_NE(Classes::FindClass("TfrmResumoFat"), nullptr);

  Call("Finalize");
  EXPECT_EQ(*state.Inicializacoes, 0);
  EXPECT_EQ(*state.ListaFiliais, "");
  // The finalization touches neither FormCriado nor the screen.
  EXPECT_TRUE(*state.FormCriado);
  EXPECT_EQ(Screens().size(), 1u);

  Call("Initialize");  // balances the loader's Finalize at unload
}

TEST_F(Launcher, UnloadRefusedWhileAScreenIsOpen) {
  module->OpenScreen();
  try {
    module->Unload();
    ADD_FAILURE() << "unloaded with a screen open";
  } catch (const EPackageError& e) {
    EXPECT_NE(std::string(e.what()).find("O módulo 'PKG_FAI13000.bpl' não pode ser descarregado enquanto a tela"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(module->CurrentState(), TPackageModule::State::Initialized);
  EXPECT_EQ(*state.Inicializacoes, 1);  // not finalized either
  module->OpenScreen();                 // still usable
  CloseScreen(*frm);
  // TearDown calls Unload once more after this, so unloading a module that is already unloaded has
  // to be accepted.
  module->Unload();
  EXPECT_EQ(module->CurrentState(), TPackageModule::State::Unloaded);
}

TEST_F(Launcher, OpenCloseUnloadRoundsLeaveTheHostAsItWas) {
  // The fixture's own copy must go first: while it is loaded, TfrmResumoFat stays registered and
  // the FindClass check in the loop could not give null.
  module->Unload();
  Application->MainForm();  // the frame the screens open in, made on first use
  // Counted after the main form exists, otherwise its creation in the first round would look like
  // a component left behind.
  int before = Application->ComponentCount();
  for (int i = 0; i < 10; ++i) {
    TPackageModule m(kModuleFile);
    m.OpenScreen();
    ASSERT_EQ(m.OpenComponents().size(), 1u);
    CloseScreen(static_cast<TCustomForm*>(m.OpenComponents()[0]));
    m.Unload();
    ASSERT_EQ(Application->ComponentCount(), before) << i;
    ASSERT_EQ(Classes::FindClass("TfrmResumoFat"), nullptr) << i;
  }
  // TearDown uses module without a check of its state. state and frm still hold addresses from the
  // first load, so they must not be read after this point.
  module = std::make_unique<TPackageModule>(kModuleFile);  // for TearDown
}
