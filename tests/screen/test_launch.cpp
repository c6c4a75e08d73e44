// Print and preview: the checks before the report, and the parameters the
// report receives.
#include "Connection.h"
#include "ScreenFixture.h"
#include "Sysutils.h"

using Sysutils::EncodeDate;

namespace {
const char* kFilialInf = "Filial deve ser informada.";
const char* kMesInf = "Mês de Competência deve ser informado.";
}  // namespace

TEST_F(ScreenTest, RefusedRequestsShowOneMessageMoveTheFocusAndStartNoReport) {
  struct Case {
    bool lista;
    std::vector<std::string> codes;  // picked in the search
    std::string list, month;
    const char* message;  // nullptr: the month field's own invalid-date text
    const char* focus;
  } cases[] = {
      {true, {}, "", "", kFilialInf, "rdgListaFilial"},
      {true, {}, "", "11/2026", kFilialInf, "rdgListaFilial"},
      {false, {}, "", "", kMesInf, "depMesIni"},
      {true, {"0001"}, "|0001|", "", kMesInf, "depMesIni"},
      {false, {"0001"}, "|0001|", "13/2026", nullptr, "depMesIni"},
      {false, {}, "", "00/2026", nullptr, "depMesIni"},
  };
  TfrmResumoFat* f = Open();
  int n = 0;
  for (const auto& c : cases) {
    for (bool print : {false, true}) {
      SCOPED_TRACE(testing::Message() << "case " << n << (print ? " print" : " preview"));
      // "Todas" with a list held is how a later screen finds the list.
      f = PickBranches(c.codes, !c.lista && !c.codes.empty());
      if (!c.lista && c.codes.empty()) f->rdgFilial->SetChecked(true);
      ASSERT_EQ(ListaFiliais(), c.list);
      // The focus is elsewhere first (leaving the field checks it on its
      // own), and the field valid while it leaves.
      f->depMesIni->SetText("11/2026");
      f->cbbReportNames->SetFocus();
      Pump();
      f->depMesIni->SetText(c.month);
      messages.clear();
      const std::string pdf = *tmp / ("recusado" + std::to_string(n) + ".pdf");
      const Qrddlgs::TPreviewToFileScope toPreview(pdf);
      const Qrddlgs::TPrintTargetScope toPrint(pdf);
      Press((print ? f->sbtPrint : f->sbtPreview));
      Pump();
      ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages) << " focus " << (Focused() ? Focused()->Name() : "-");
      if (c.message) EXPECT_EQ(messages[0], c.message);
      else EXPECT_NE(messages[0].find(c.month), std::string::npos) << messages[0];
      EXPECT_EQ(Focused(), f->FindComponent(c.focus));
      EXPECT_FALSE(std::filesystem::exists(pdf));
      EXPECT_EQ(ListaFiliais(), c.list) << "a request changes nothing but the focus";
    }
    ++n;
  }
}

TEST_F(ScreenTest, PassingRequestsReachTheBasePrintAndPreview) {
  TfrmResumoFat* f = Open();
  f->depMesIni->SetText("11/2026");
  for (bool print : {false, true}) {
    const std::string pdf = *tmp / (print ? "impresso.pdf" : "visto.pdf");
    const Qrddlgs::TPreviewToFileScope toPreview(pdf);
    const Qrddlgs::TPrintTargetScope toPrint(pdf);
    Press((print ? f->sbtPrint : f->sbtPreview));
    Pump();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf;
  }
  const TParams& p = f->rpddPadrao->LastParams();
  ASSERT_NE(p.FindParam("P_DTINICIAL"), nullptr);
  EXPECT_EQ(p.FindParam("P_DTINICIAL")->AsDateTime(), EncodeDate(2026, 11, 1));
  EXPECT_EQ(p.FindParam("P_DTFINAL")->AsDateTime(), EncodeDate(2026, 11, 30));
}

TEST_F(ScreenTest, ReportParametersTable) {
  // Branch keys that the list string escapes: a table without the code rule.
  const std::string db = *tmp / "chaves.db";
  if (!std::filesystem::exists(db)) {
    Db::CreateDatabase(TDbDriver::SQLite, db);
    TADOConnection c(nullptr);
    c.SetDatabaseName(db);
    c.Open();
    c.ExecSQL("CREATE TABLE FILIAL (CDFILIAL VARCHAR(8) NOT NULL PRIMARY KEY, NMFILIAL VARCHAR(40) NOT NULL)");
    c.ExecSQL("INSERT INTO FILIAL VALUES ('0001', 'Filial Matriz'), ('A|B', 'Filial A barra B')");
    c.Close();
  }
  UseDatabase(db);
  Open();
  // "Todas", with the list of an earlier screen held.
  TfrmResumoFat* f = PickBranches({"0001"}, true);
  auto handler = Method<TBeforeGetQueryParamsEvent>("rpddPadraoBeforeGetQueryParams");
  auto run = [&](std::vector<std::string> names, bool flag = false) {
    auto params = std::make_shared<TParams>();
    for (auto& n : names) params->Add(n, ftUnknown);
    bool b = flag;
    handler(*params, b);
    EXPECT_EQ(b, flag) << "the Boolean comes back as it was";
    return params;
  };
  f->depMesIni->SetText("02/2024");

  // None of the four: nothing filled, no error.
  auto none = run({"P_OUTRO"}, true);
  EXPECT_TRUE(none->ParamByName("P_OUTRO").IsNull());

  // Only P_TODOS: left with what the report gave it.
  {
    TParams p;
    p.Add("P_TODOS").SetAsString("X");
    bool b = false;
    handler(p, b);
    EXPECT_EQ(p.ParamByName("P_TODOS").AsString(), "X");
  }

  // "Todas": an empty string (a value, not null) and "T".
  ASSERT_TRUE(f->rdgFilial->Checked());
  ASSERT_EQ(ListaFiliais(), "|0001|");
  auto todas = run({"P_CDFILIAL", "P_TODOS", "P_DTINICIAL", "P_DTFINAL"});
  EXPECT_FALSE(todas->ParamByName("P_CDFILIAL").IsNull());
  EXPECT_EQ(todas->ParamByName("P_CDFILIAL").Value(), Variant(std::string()));
  EXPECT_EQ(todas->ParamByName("P_TODOS").Value(), Variant(std::string("T")));
  EXPECT_EQ(todas->ParamByName("P_DTINICIAL").AsDateTime(), EncodeDate(2024, 2, 1));
  EXPECT_EQ(todas->ParamByName("P_DTFINAL").AsDateTime(), EncodeDate(2024, 2, 29));

  // "Lista": the list exactly as written, and an empty P_TODOS.
  PickBranches({"0001", "A|B"});
  ASSERT_EQ(ListaFiliais(), "|0001|A%7CB|");
  auto lista = run({"P_DTFINAL", "P_TODOS", "P_CDFILIAL"});
  EXPECT_EQ(lista->ParamByName("P_CDFILIAL").Value(), Variant(std::string("|0001|A%7CB|")));
  EXPECT_EQ(lista->ParamByName("P_TODOS").Value(), Variant(std::string()));

  // Only P_DTINICIAL: it alone, and no error for the missing P_DTFINAL.
  f->depMesIni->SetText("12/2026");
  auto first = run({"P_DTINICIAL"});
  EXPECT_EQ(first->ParamByName("P_DTINICIAL").AsDateTime(), EncodeDate(2026, 12, 1));

  // P_CDFILIAL without P_TODOS: filled, then the not-found error ends it.
  TParams broken;
  broken.Add("P_CDFILIAL");
  broken.Add("P_DTINICIAL");
  bool b = false;
  try {
    handler(broken, b);
    ADD_FAILURE() << "no error for the missing P_TODOS";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("P_TODOS"), std::string::npos) << e.what();
  }
  EXPECT_EQ(broken.ParamByName("P_CDFILIAL").AsString(), "|0001|A%7CB|");
  EXPECT_TRUE(broken.ParamByName("P_DTINICIAL").IsNull());
}
