// The live screen as its definitions leave it.
#include <QTest>
#include <QWidget>

#include "Consiste.h"
#include "ScreenFixture.h"
#include "Sysutils.h"
#include "Shots.h"

TEST_F(ScreenTest, OpensAsDefinedOnTheCurrentMonthWithTodasChosen) {
  // The screen reads the clock when it shows; held at a month's last second,
  // the clock cannot move on to the next month before the checks below.
  const Sysutils::TClockScope clock(
      Sysutils::FixedClock(Sysutils::EncodeDate(2026, 11, 30) + Sysutils::EncodeTime(23, 59, 59)));
  TfrmResumoFat* f = Open();
  // Stops here on a null screen, since the checks below dereference it.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Caption(), "Resumo de Faturamento");
  EXPECT_EQ(f->FormStyle(), fsMDIChild);
  EXPECT_EQ(f->BorderStyle(), bsSingle);
  EXPECT_EQ(f->ClientWidth(), 386);
  EXPECT_EQ(f->ClientHeight(), 141);
  EXPECT_EQ(f->lblCodTela->Caption(), "FAI13000");
  EXPECT_EQ(f->lblCodRel->Caption(), "fai13000");

  EXPECT_TRUE(f->rdgFilial->Checked());
  EXPECT_FALSE(f->rdgListaFilial->Checked());
  EXPECT_FALSE(f->btpFilial->Enabled());
  EXPECT_FALSE(f->edtNmMesIni->Enabled());
  EXPECT_FALSE(f->edtNmMesIni->TabStop());
  EXPECT_FALSE(f->qryFilial->Active());

  // Both texts follow from the fixed clock: 30 November 2026 gives "11/2026" in the month field
  // and "Novembro" in the name box.
  EXPECT_EQ(f->depMesIni->Text(), "11/2026");
  EXPECT_EQ(f->edtNmMesIni->Text(), "Novembro");

  // The label sits at place 1 among the children of the report-data box.
  ASSERT_GT(f->grbDadosRel->ControlCount(), 1);
  EXPECT_EQ(f->grbDadosRel->Controls(1), f->lblMesIni);
  EXPECT_EQ(f->lblMesIni->FocusControl(), f->depMesIni);
  for (TControl* c : std::vector<TControl*>{f->lblMesIni, f->GroupBox1, f->rdgFilial, f->rdgListaFilial}) {
    EXPECT_TRUE(c->Font().Bold) << c->Name();
    EXPECT_FALSE(c->ParentFont()) << c->Name();
    EXPECT_EQ(c->Font().Name, "MS Sans Serif") << c->Name();
    EXPECT_EQ(c->Font().Height, -11) << c->Name();
  }
  // Left, top, width and height, counted from the control's parent. The numbers fit together:
  // grbDadosRel ends at 27 + 114 = 141, the client height checked above, and cbbReportNames at 62
  // + 318 = 380, the width of panRelat. The height of cbbReportNames is compared with itself, so
  // only its other three values are really checked.
  struct Pos { TControl* c; int l, t, w, h; } pos[] = {
      {f->lblMesIni, 6, 49, 122, 13},  {f->GroupBox1, 7, 71, 161, 36},  {f->rdgFilial, 2, 16, 57, 17},
      {f->rdgListaFilial, 74, 16, 49, 17}, {f->btpFilial, 137, 14, 21, 21}, {f->depMesIni, 132, 46, 100, 21},
      {f->edtNmMesIni, 236, 46, 145, 21}, {f->grbDadosRel, 0, 27, 386, 114}, {f->panRelat, 3, 18, 380, 22},
      {f->cbbReportNames, 62, 0, 318, f->cbbReportNames->Height()},
  };
  for (auto& p : pos) {
    EXPECT_EQ(p.c->Left(), p.l) << p.c->Name();
    EXPECT_EQ(p.c->Top(), p.t) << p.c->Name();
    EXPECT_EQ(p.c->Width(), p.w) << p.c->Name();
    EXPECT_EQ(p.c->Height(), p.h) << p.c->Name();
  }

  // The report row sits inside its frame.
  const TControl *row = f->panRelat, *frame = f->bvlSeparator;
  EXPECT_GE(row->Left(), frame->Left());
  EXPECT_GE(row->Top(), frame->Top());
  EXPECT_LE(row->Left() + row->Width(), frame->Left() + frame->Width());
  EXPECT_LE(row->Top() + row->Height(), frame->Top() + frame->Height());

  // Looked at as a person would: saved for the eye, not compared.
  EXPECT_TRUE(SaveShot(f->Handle()->window()->grab(), "fai13000_screen.png"));
  EXPECT_TRUE(SaveShot(Application->MainForm()->Handle()->window()->grab(), "fai13000_frame.png"));
}

TEST_F(ScreenTest, MessageTableKeepsTheBaseEntriesAndFindsKeysRegardlessOfCase) {
  TfrmResumoFat* f = Open();
  EXPECT_EQ(f->msgPadrao->Messages().Count(), 23);
  EXPECT_EQ(f->msgPadrao->Msg("NovoPrompt"), "Informe o título do relatório:");
  EXPECT_EQ(f->msgPadrao->Msg("DtIni_Inf"), "Mês de Competência deve ser informado.");
  // The same text that the empty branch table test expects to be shown, so a change to it touches
  // both tests.
  EXPECT_EQ(f->msgPadrao->Msg("Filial_emp"), "Não há filial cadastrada.");
  EXPECT_EQ(f->msgPadrao->Msg("O"), "&Cliente (Código)");
  // The arguments fill the text in order: the report code first, then the directory.
  EXPECT_EQ(f->msgPadrao->Msg("Arq_Rel_Err", {"fai13000", "/r"}),
            "O arquivo contendo a definição do relatório de código 'fai13000' não foi encontrado no diretório '/r'.");
}

TEST_F(ScreenTest, BranchQueryKeepsBothStatementsAndItsParameterAndFields) {
  TfrmResumoFat* f = Open();
  const TStringList& ib = f->qryFilial->SQL_IB();
  ASSERT_EQ(ib.Count(), 11);
  EXPECT_EQ(ib[4], "   FILIAL, PARAM(:P_CDFILIAL) P_CDFILIAL");
  // The statement ends in an empty line and a line of one space; a reader that trimmed or dropped
  // blank lines would fail here or at the count of 11.
  EXPECT_EQ(ib[9], "");
  EXPECT_EQ(ib[10], " ");
  ASSERT_EQ(f->qryFilial->SQL().Count(), 9);
  // With a null parameter NVL yields the row's own CDFILIAL, so the row matches itself and all
  // branches come back; with "0002" only that branch does.
  EXPECT_EQ(f->qryFilial->SQL()[6], "   (CDFILIAL = NVL(:P_CDFILIAL,CDFILIAL))");

  ASSERT_EQ(f->qryFilial->ParamData().Count(), 1);
  const TParam& p = f->qryFilial->ParamData().Items(0);
  EXPECT_EQ(p.Name(), "P_CDFILIAL");
  EXPECT_EQ(p.DataType(), ftString);
  EXPECT_EQ(p.ParamType(), ptUnknown);

  // The two point at each other: the data source shows the inner query, and the query component
  // names that data source as its own.
  EXPECT_EQ(f->dtsFilial->DataSet(), f->qryFilial->Query());
  EXPECT_EQ(f->qryFilial->DataSource(), f->dtsFilial);
  EXPECT_EQ(f->qryFilialCDFILIAL->DisplayLabel(), "Código");
  EXPECT_EQ(f->qryFilialCDFILIAL->DisplayWidth(), 6);
  EXPECT_EQ(f->qryFilialCDFILIAL->Size(), 4);
  EXPECT_EQ(f->qryFilialCDFILIAL->Origin(), "FILIAL.CDFILIAL");
  EXPECT_EQ(f->qryFilialCDFILIAL->EditMask(), ">aaaa;0; ");
  EXPECT_EQ(f->qryFilialNMFILIAL->DisplayLabel(), "Nome");
  EXPECT_EQ(f->qryFilialNMFILIAL->Size(), 30);
}

TEST_F(ScreenTest, BranchQueryRowsOnARealDatabase) {
  TfrmResumoFat* f = Open();
  // Walks the open query from the first row and leaves it at the end, returning the codes in the
  // order the query gives them.
  auto codes = [&] {
    std::vector<std::string> r;
    for (f->qryFilial->Query()->First(); !f->qryFilial->Query()->Eof(); f->qryFilial->Query()->Next())
      r.push_back(f->qryFilial->FieldByName("CDFILIAL")->AsString());
    return r;
  };
  for (auto engine : {Db::TDBEngine::ADO, Db::TDBEngine::IB}) {
    // Puts the engine in force for this pass only; the scope ends with the loop body, before the
    // next engine is set.
    const Db::TEngineScope inForce(engine);
    // The query is closed before the parameter changes, so that the Open below runs the statement
    // with the new value.
    f->qryFilial->Close();
    f->qryFilial->ParamByName("P_CDFILIAL").Clear();
    f->qryFilial->Open();
    // Sorted by code, although the fixture inserted 0003 first.
    EXPECT_EQ(codes(), (std::vector<std::string>{"0001", "0002", "0003"}));
    f->qryFilial->Close();
    f->qryFilial->ParamByName("P_CDFILIAL").SetAsString("0002");
    f->qryFilial->Open();
    EXPECT_EQ(codes(), (std::vector<std::string>{"0002"}));
    f->qryFilial->Close();
    // No branch has this code, so the query must open normally and hold no rows.
    f->qryFilial->ParamByName("P_CDFILIAL").SetAsString("9999");
    f->qryFilial->Open();
    EXPECT_TRUE(f->qryFilial->IsEmpty());
  }
}

TEST_F(ScreenTest, TabFromTheBranchGroupReachesTheMonthFieldNeverTheNameBox) {
  TfrmResumoFat* f = Open();
  f->rdgFilial->SetFocus();
  // Without the focus on the group to begin with, the Tab below would prove nothing.
  ASSERT_EQ(Focused(), f->rdgFilial);
  QTest::keyClick(f->rdgFilial->Handle(), Qt::Key_Tab);
  Pump();
  // One Tab leaves the whole group: Lista is not a stop of its own, and the search button is
  // disabled while Todas is selected.
  EXPECT_EQ(Focused(), f->depMesIni);
  for (int i = 0; i < 12; ++i) {
    // Asked for again at each step, because keyClick sends the key to the widget it is given,
    // whether or not that one has the focus.
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_Tab);
    Pump();
    EXPECT_NE(Focused(), f->edtNmMesIni) << i;
  }
}
