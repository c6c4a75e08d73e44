// The billing summary screen's type information and its event handlers.
#include <any>

#include "Cli_Fai13000.h"
#include "Consiste.h"
#include "Pesqlista.h"
#include "Published.h"
#include "Qrddlgs.h"
#include "Sysutils.h"

namespace Cli_Fai13000 {

// Lets the user choose the branches and the month of a billing report, checks both, and hands them
// to the report's query. The type information built here ties names to fields and handlers, so the
// form reader can fill the pointers the handlers use. The two radio buttons are kept opposite to
// each other, and the picked branch codes live in the unit's ListaFiliais, not in the form. Print
// and preview run Validacao before the base's own action, and the parameter handler later reads
// the same controls and list.
const TClassInfo& TfrmResumoFat::StaticClassInfo() {
  static const TClassInfo info = [] {
    using T = TfrmResumoFat;
    TClassInfo i("TfrmResumoFat", &TfrmDadosGerRel::StaticClassInfo(),
                 [](TComponent* owner) -> TComponent* { return new TfrmResumoFat(owner); });
    auto& f = i.Fields();
    // The reader binds by these strings, so renaming a member also means changing its string and
    // the stored form together.
    f.push_back(PublishedField("qryFilial", "TADOIBQuery", &T::qryFilial));
    f.push_back(PublishedField("dtsFilial", "TDataSource", &T::dtsFilial));
    f.push_back(PublishedField("qryFilialCDFILIAL", "TADOIBStringField", &T::qryFilialCDFILIAL));
    f.push_back(PublishedField("qryFilialNMFILIAL", "TADOIBStringField", &T::qryFilialNMFILIAL));
    f.push_back(PublishedField("GroupBox1", "TGroupBox", &T::GroupBox1));
    f.push_back(PublishedField("rdgFilial", "TRadioButton", &T::rdgFilial));
    f.push_back(PublishedField("rdgListaFilial", "TRadioButton", &T::rdgListaFilial));
    f.push_back(PublishedField("btpFilial", "TBtnPesquisa", &T::btpFilial));
    f.push_back(PublishedField("lblMesIni", "TLabel", &T::lblMesIni));
    f.push_back(PublishedField("depMesIni", "TDateEditPlus", &T::depMesIni));
    f.push_back(PublishedField("edtNmMesIni", "TEdit", &T::edtNmMesIni));
    auto& m = i.Methods();
    // An event with more than a Sender needs a lambda of its own signature. It keeps the bare form
    // pointer, so the handler may be called only while the form lives.
    m.push_back(PublishedMethod<T, TCloseEvent>("FormClose", "TCloseEvent", [](T* f) {
      return [f](TObject* s, TCloseAction& a) { f->FormClose(s, a); };
    }));
    m.push_back(PublishedMethod<T, TBeforePesqEvent>("btpFilialBeforePesq", "TBeforePesqEvent", [](T* f) {
      return [f](TObject* s, bool& b) { f->btpFilialBeforePesq(s, b); };
    }));
    m.push_back(PublishedNotify<T, &T::sbtPrintClick>("sbtPrintClick"));
    m.push_back(PublishedNotify<T, &T::sbtPreviewClick>("sbtPreviewClick"));
    m.push_back(PublishedMethod<T, TBeforeGetQueryParamsEvent>(
        "rpddPadraoBeforeGetQueryParams", "TBeforeGetQueryParamsEvent",
        [](T* f) { return [f](TParams& p, bool& b) { f->rpddPadraoBeforeGetQueryParams(p, b); }; }));
    m.push_back(PublishedNotify<T, &T::rdgListaFilialClick>("rdgListaFilialClick"));
    m.push_back(PublishedNotify<T, &T::btpFilialClick>("btpFilialClick"));
    m.push_back(PublishedNotify<T, &T::rdgFilialClick>("rdgFilialClick"));
    m.push_back(PublishedNotify<T, &T::depMesIniChange>("depMesIniChange"));
    m.push_back(PublishedNotify<T, &T::depMesIniExit>("depMesIniExit"));
    m.push_back(PublishedNotify<T, &T::FormActivate>("FormActivate"));
    m.push_back(PublishedNotify<T, &T::FormShow>("FormShow"));
    return i;
  }();
  return info;
}

// ---- Month of competence ----------------------------------------------------

void TfrmResumoFat::FormShow(TObject* Sender) { depMesIni->SetDate(Sysutils::Now()); }

void TfrmResumoFat::FormActivate(TObject* Sender) {
  TfrmDadosGerRel::FormActivate(Sender);
  edtNmMesIni->SetText(Consiste::NomeMes(depMesIni->Date()));
}

void TfrmResumoFat::depMesIniChange(TObject* Sender) {
  // A text that is neither empty nor valid, such as one half typed, passes both tests, and the
  // previous month name stays until the entry is complete or erased.
  if (depMesIni->IsDateValid()) {
    if (!Consiste::EmptyString(depMesIni->Text())) edtNmMesIni->SetText(Consiste::NomeMes(depMesIni->Date()));
  }
  if (Consiste::EmptyString(depMesIni->Text())) edtNmMesIni->Clear();
}

void TfrmResumoFat::depMesIniExit(TObject* Sender) {
  depMesIni->CheckValidDate();
  if (Consiste::EmptyString(depMesIni->Text()))
    edtNmMesIni->Clear();
  else
    edtNmMesIni->SetText(Consiste::NomeMes(depMesIni->Date()));
}

// ---- Branch filter ----------------------------------------------------------

// Each step reads the button again: the write before it may have changed it
// through the toolkit's own radio-button rule.
void TfrmResumoFat::rdgFilialClick(TObject* Sender) {
  // Going back to all branches forgets the picked list, so choosing the list option again makes
  // Validacao refuse until branches are picked anew.
  if (rdgFilial->Checked()) ListaFiliais.clear();
  rdgListaFilial->SetChecked(!rdgFilial->Checked());
  btpFilial->SetEnabled(!rdgFilial->Checked());
}

// Mirror of rdgFilialClick, except that it leaves ListaFiliais alone: the codes are dropped only
// where all branches are chosen.
void TfrmResumoFat::rdgListaFilialClick(TObject* Sender) {
  rdgFilial->SetChecked(!rdgListaFilial->Checked());
  btpFilial->SetEnabled(rdgListaFilial->Checked());
}

void TfrmResumoFat::btpFilialClick(TObject* Sender) {
  // An open dataset ignores Open, so it is closed first; that way each click reads the branches
  // again.
  qryFilial->Close();
  qryFilial->ParamByName("P_CDFILIAL").Clear();
  qryFilial->Open();
  if (qryFilial->IsEmpty()) {
    // Focus moves before the message because MensErro, called with true, is not expected to come
    // back here.
    rdgListaFilial->SetFocus();
    Consiste::MensErro(msgPadrao->Msg("Filial_emp"), true);
  } else {
    Pesqlista::PesquisaLista(dtsFilial, "CDFILIAL", msgPadrao->Msg("Filial"), false, ListaFiliais);
  }
}

void TfrmResumoFat::btpFilialBeforePesq(TObject* Sender, bool& Continue) {
  qryFilial->Close();
  qryFilial->ParamByName("P_CDFILIAL").Clear();
  qryFilial->Open();
}

// ---- Validation and report launch ------------------------------------------

void TfrmResumoFat::sbtPrintClick(TObject* Sender) {
  // Validacao gives no result to test: a refused request does not return from it, so the base's
  // print is never reached. Preview depends on the same rule.
  Validacao();
  TfrmDadosGerRel::sbtPrintClick(Sender);
}

void TfrmResumoFat::sbtPreviewClick(TObject* Sender) {
  Validacao();
  TfrmDadosGerRel::sbtPreviewClick(Sender);
}

void TfrmResumoFat::Validacao() {
  // An empty list is refused only in list mode; with all branches chosen it is the normal state.
  if (rdgListaFilial->Checked() && Consiste::EmptyString(ListaFiliais)) {
    rdgListaFilial->SetFocus();
    Consiste::MensErro(msgPadrao->Msg("Filial_inf"), true);
  }
  // The order decides the message: a missing month is reported first, and only a month that was
  // given goes on to the validity check.
  Vd_Datas(true);
  Vd_Datas(false);
}

void TfrmResumoFat::Vd_Datas(bool Obrigatorio) {
  if (Obrigatorio) {
    if (Consiste::EmptyString(depMesIni->Text())) {
      depMesIni->SetFocus();
      Consiste::MensErro(msgPadrao->Msg("DtIni_Inf"), true);
    }
  } else if (!Consiste::EmptyString(depMesIni->Text())) {
    depMesIni->CheckValidDate();
  }
}

// ---- Report query parameters ------------------------------------------------

void TfrmResumoFat::rpddPadraoBeforeGetQueryParams(TParams& Params, bool& Cancel) {
  // Reports differ in their parameters, so each is looked for before it is set. P_TODOS is set on
  // the strength of P_CDFILIAL alone, so a query that declares one must declare the other.
  if (Qrddlgs::ExistParam(Params, "P_CDFILIAL")) {
    // With all branches chosen P_TODOS carries T; with 0001,0002 picked, that text goes into
    // P_CDFILIAL and P_TODOS carries no T.
    if (rdgFilial->Checked()) {
      Params.ParamByName("P_CDFILIAL").SetAsVariant(Variant(std::string()));
      Params.ParamByName("P_TODOS").SetAsVariant(Variant(std::string("T")));
    } else {
      Params.ParamByName("P_CDFILIAL").SetAsVariant(Variant(ListaFiliais));
      Params.ParamByName("P_TODOS").SetAsVariant(Variant(std::string()));
    }
  }
  // Start and end are tested apart, so a query with just one of them still works; both come from
  // the same field and so describe one month.
  if (Qrddlgs::ExistParam(Params, "P_DTINICIAL")) Params.ParamByName("P_DTINICIAL").SetAsDateTime(depMesIni->GetPrimDia());
  if (Qrddlgs::ExistParam(Params, "P_DTFINAL")) Params.ParamByName("P_DTFINAL").SetAsDateTime(depMesIni->GetUltDia());
}

}  // namespace Cli_Fai13000
