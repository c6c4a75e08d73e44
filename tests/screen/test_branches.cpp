// The branch filter: the two radio buttons, the search and ListaFiliais.
#include <QTest>
#include <QWidget>

#include "Pesqlista.h"
#include "ScreenFixture.h"

namespace {
// Clicks 6 pixels from the left edge at half height, where a radio button draws its indicator; the
// centre of a wide control can lie beyond its text and miss. It does not run the messages, so
// callers follow it with Pump.
void ClickOn(TControl* c) {
  QTest::mouseClick(c->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(6, c->Handle()->height() / 2));
}
}  // namespace

TEST_F(ScreenTest, RadioButtonsSwitchTheFilterAndOnlyTodasEmptiesTheList) {
  Open();
  // "Todas" selected while the unit holds a list from an earlier screen.
  TfrmResumoFat* f = PickBranches({"0002"}, true);
  ASSERT_TRUE(f->rdgFilial->Checked());

  ClickOn(f->rdgListaFilial);
  Pump();
  EXPECT_TRUE(f->rdgListaFilial->Checked());
  EXPECT_FALSE(f->rdgFilial->Checked());
  EXPECT_TRUE(f->btpFilial->Enabled());
  EXPECT_EQ(ListaFiliais(), "|0002|") << "Lista keeps the list";
  // Still 0 although PickBranches ran a search, because that one was answered by its own scoped
  // answerer and not by the counting one.
  EXPECT_EQ(searches, 0) << "Lista opens no search";

  ClickOn(f->rdgFilial);
  Pump();
  EXPECT_TRUE(f->rdgFilial->Checked());
  EXPECT_FALSE(f->rdgListaFilial->Checked());
  EXPECT_FALSE(f->btpFilial->Enabled());
  EXPECT_EQ(ListaFiliais(), "");

  // Going back to Lista shows that the list was really emptied and not just hidden while Todas was
  // selected.
  ClickOn(f->rdgListaFilial);
  Pump();
  EXPECT_EQ(ListaFiliais(), "") << "Lista again leaves the list empty";
}

// Rows of the state table where the handler finds its own button not
// selected: the other button is set, and exactly one ends selected.
TEST_F(ScreenTest, HandlersLeaveTheButtonsOppositeWhateverStateTheyFind) {
  Open();
  TfrmResumoFat* f = PickBranches({"0001"});
  // The state is set by hand and the handler called by name, since a real click would select the
  // button before its handler ran.
  f->rdgFilial->SetChecked(false);  // neither selected
  f->rdgListaFilial->SetChecked(false);
  Call("rdgListaFilialClick");
  EXPECT_TRUE(f->rdgFilial->Checked());
  EXPECT_FALSE(f->rdgListaFilial->Checked());
  EXPECT_FALSE(f->btpFilial->Enabled());

  // A fresh choice, so that the last check proves rdgFilialClick keeps the list when it finds its
  // own button not selected.
  PickBranches({"0001"});
  f->rdgFilial->SetChecked(false);
  f->rdgListaFilial->SetChecked(false);
  Call("rdgFilialClick");
  EXPECT_TRUE(f->rdgListaFilial->Checked());
  EXPECT_FALSE(f->rdgFilial->Checked());
  EXPECT_TRUE(f->btpFilial->Enabled());
  EXPECT_EQ(ListaFiliais(), "|0001|");
}

TEST_F(ScreenTest, SearchListsEveryBranchAndHandsTheListInAndOut) {
  TfrmResumoFat* f = Open();
  ClickOn(f->rdgListaFilial);
  Pump();
  // Whatever value the parameter held, every search lists all branches.
  f->qryFilial->ParamByName("P_CDFILIAL").SetAsString("0002");

  // Declared outside the answerers because both capture it by reference and the checks read it
  // after the search has ended.
  std::vector<std::string> seenChecked;
  answer = [&](Pesqlista::TSearch& s) {
    EXPECT_EQ(s.Title(), "Filial");
    EXPECT_EQ(s.RowCount(), 3);
    seenChecked.clear();
    for (int r = 0; r < s.RowCount(); ++r)
      if (s.Checked(r)) seenChecked.push_back(s.Key(r));
    // Clears the checks carried in from the current list, so the result holds just the codes set
    // below.
    s.CheckAll(false);
    s.SetChecked("0001", true);
    s.SetChecked("0003", true);
    return true;
  };
  Press(f->btpFilial);
  Pump();
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(ListaFiliais(), "|0001|0003|");
  EXPECT_TRUE(f->qryFilial->Active()) << "the query stays open";

  // The second search starts from the first one's choice.
  answer = [&](Pesqlista::TSearch& s) {
    seenChecked.clear();
    for (int r = 0; r < s.RowCount(); ++r)
      if (s.Checked(r)) seenChecked.push_back(s.Key(r));
    s.CheckAll(false);
    s.SetChecked("0002", true);
    return true;
  };
  Press(f->btpFilial);
  Pump();
  // The list "|0001|0003|" came back into the search as two checked rows.
  EXPECT_EQ(seenChecked, (std::vector<std::string>{"0001", "0003"}));
  EXPECT_EQ(ListaFiliais(), "|0002|");

  // Cancel leaves it as it was.
  answer = [](Pesqlista::TSearch& s) {
    // Everything is checked before cancelling, so a search that applied its checks anyway would
    // change the list from "|0002|" and be caught.
    s.CheckAll(true);
    return false;
  };
  Press(f->btpFilial);
  Pump();
  EXPECT_EQ(ListaFiliais(), "|0002|");
  EXPECT_TRUE(messages.empty());
}

TEST_F(ScreenTest, EmptyBranchTableIsReportedWithTheFocusOnLista) {
  // The list chosen on an earlier screen, when there still were branches.
  Open();
  PickBranches({"0001"});
  CloseScreen();
  // Switched while the screen is closed, so the next one opens on the database without branches
  // while the module still holds "|0001|".
  UseDatabase(emptyDbPath);
  TfrmResumoFat* f = Open();
  // A newly opened screen starts on Todas with the search button disabled, so Lista has to be
  // selected before the press.
  ClickOn(f->rdgListaFilial);
  Pump();
  Press(f->btpFilial);
  Pump();
  ASSERT_EQ(messages, (std::vector<std::string>{"Não há filial cadastrada."}));
  EXPECT_EQ(searches, 0);
  EXPECT_EQ(Focused(), f->rdgListaFilial);
  EXPECT_EQ(ListaFiliais(), "|0001|");
  EXPECT_TRUE(f->rdgListaFilial->Checked());
  EXPECT_TRUE(f->btpFilial->Enabled());
}

TEST_F(ScreenTest, BeforePesqRefreshesTheQueryAndIsBoundToNothing) {
  TfrmResumoFat* f = Open();
  EXPECT_FALSE(f->btpFilial->OnBeforePesq) << "no event is bound to it";
  f->qryFilial->ParamByName("P_CDFILIAL").SetAsString("0002");
  bool go = true;
  Method<TBeforePesqEvent>("btpFilialBeforePesq")(f, go);
  EXPECT_TRUE(go);
  EXPECT_TRUE(f->qryFilial->Active());
  // Three rows although the parameter was set to "0002": the handler drops that value before it
  // opens the query.
  EXPECT_EQ(f->qryFilial->RecordCount(), 3);
}

TEST_F(ScreenTest, TheListOutlivesTheScreenAndReachesTheNextOnesReport) {
  TfrmResumoFat* f = Open();
  ClickOn(f->rdgListaFilial);
  Pump();
  answer = [](Pesqlista::TSearch& s) {
    s.CheckAll(false);
    s.SetChecked("0003", true);
    return true;
  };
  Press(f->btpFilial);
  Pump();
  ASSERT_EQ(ListaFiliais(), "|0003|");
  CloseScreen();

  // Takes the pointer anew, as the one from before CloseScreen belongs to the closed screen.
  f = Open();
  EXPECT_TRUE(f->rdgFilial->Checked());
  EXPECT_FALSE(f->btpFilial->Enabled());
  EXPECT_EQ(ListaFiliais(), "|0003|");

  // Selecting Lista is enough to use the kept list; no second search is made.
  ClickOn(f->rdgListaFilial);
  Pump();
  const std::string pdf = *tmp / "lista.pdf";
  const Qrddlgs::TPreviewToFileScope toPreview(pdf);
  Press(f->sbtPreview);
  Pump();
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_TRUE(std::filesystem::exists(pdf));
  const TParams& p = f->rpddPadrao->LastParams();
  ASSERT_NE(p.FindParam("P_CDFILIAL"), nullptr);
  EXPECT_EQ(p.FindParam("P_CDFILIAL")->AsString(), "|0003|");
  // With Lista chosen the codes travel in P_CDFILIAL and P_TODOS stays empty.
  EXPECT_EQ(p.FindParam("P_TODOS")->AsString(), "");
}
