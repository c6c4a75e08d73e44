#pragma once
// One live billing summary screen per test, opened through the module's own
// entry on a small SQLite database of three branches.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Cli_Fai13000.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Loader.h"
#include "Pesqlista.h"
#include "Qrddlgs.h"

using Cli_Fai13000::TfrmResumoFat;

// A directory of its own, removed with its contents.
struct TTempDir {
  std::filesystem::path path;
  TTempDir();
  ~TTempDir();
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Creates a database with the host schema and the given branches; each
// invoice is (branch, "yyyy-mm-dd hh:nn:ss", gross).
struct TInvoice {
  std::string branch, when;
  double gross;
};
void CreateFixtureDatabase(const std::string& path, const std::vector<std::pair<std::string, std::string>>& branches,
                           const std::vector<TInvoice>& invoices = {});

// A published method bound to its object, as the reader binds events. It
// goes through the object's own type information, which lives in the module.
std::any BindPublished(TComponent& self, const std::string& name);

class ScreenTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Opens the screen through IniProc and lets its show and activation run.
  TfrmResumoFat* Open();
  void CloseScreen();
  void Pump();
  // Presses a button with the mouse, as the user does.
  void Press(TControl* button);

  // A published method of the screen, bound as the definitions bind it.
  template <class Event>
  Event Method(const std::string& name) {
    return std::any_cast<Event>(BindPublished(*frm(), name));
  }
  void Call(const std::string& name) { Method<TNotifyEvent>(name)(frm()); }

  TfrmResumoFat* frm() const { return *frmVar; }
  const std::string& ListaFiliais() const { return *state.ListaFiliais; }
  // The unit's list as a user leaves it: "Lista", the search answered with
  // exactly these codes checked, OK; the test's own answerer and count of
  // searches are left as they were. With reopen the screen is then closed
  // and opened again, which selects "Todas" and keeps the list. Returns the
  // screen.
  TfrmResumoFat* PickBranches(const std::vector<std::string>& codes, bool reopen = false);
  TWinControl* Focused() const;

  // Messages shown to the user since the test began.
  std::vector<std::string> messages;
  // Answers the list search: gets the search, returns true for OK.
  std::function<bool(Pesqlista::TSearch&)> answer;
  int searches = 0;
  // Installed for each test and put back after it, however it ends.
  const Dialogs::TMessageSinkScope sink{[this](Dialogs::MsgKind, const std::string& t) { messages.push_back(t); }};
  const Qrddlgs::TReportDirScope reports{std::string(TEST_SOURCE_DIR) + "/reports"};
  const Pesqlista::TAnswererScope answers{[this](Pesqlista::TSearch& s) {
    ++searches;
    return answer ? answer(s) : false;
  }};

  static TTempDir* tmp;
  static std::string dbPath, emptyDbPath;
  std::unique_ptr<TdtmDBGeral> dtm;
  std::unique_ptr<HostApp::TPackageModule> module;
  Cli_Fai13000::TEstadoUnidade state{};
  TfrmResumoFat** frmVar = nullptr;
  void UseDatabase(const std::string& path);
};
