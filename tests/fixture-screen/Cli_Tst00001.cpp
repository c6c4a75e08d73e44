// Unit Cli_Tst00001: the screen's type information, its handlers and its
// launcher.
#include "Cli_Tst00001.h"

#include "Consiste.h"
#include "Forms.h"
#include "Published.h"
#include "Qrddlgs.h"
#include "Sysutils.h"

namespace Cli_Tst00001 {

// Asks for a customer code and a period, checks them and hands them to the inherited report form.
// IniProc opens the form; the print and preview handlers run Validacao before the base class
// starts its work, and rpddPadraoBeforeGetQueryParams copies the same boxes into the query's
// parameters. The global pointer decides whether IniProc creates a form or shows the open one, and
// FormClose clears it.
TfrmNotasCliente* frmNotasCliente = nullptr;

namespace {
int InitCount = 0;
}

const TClassInfo& TfrmNotasCliente::StaticClassInfo() {
  static const TClassInfo info = [] {
    using T = TfrmNotasCliente;
    TClassInfo i("TfrmNotasCliente", &TfrmDadosGerRel::StaticClassInfo(),
                 [](TComponent* owner) -> TComponent* { return new TfrmNotasCliente(owner); });
    auto& f = i.Fields();
    f.push_back(PublishedField("lblCliente", "TLabel", &T::lblCliente));
    f.push_back(PublishedField("edtCdCliente", "TEdit", &T::edtCdCliente));
    f.push_back(PublishedField("lblPeriodo", "TLabel", &T::lblPeriodo));
    f.push_back(PublishedField("depDtIni", "TDateEditPlus", &T::depDtIni));
    f.push_back(PublishedField("depDtFim", "TDateEditPlus", &T::depDtFim));
    auto& m = i.Methods();
    // This event takes two arguments, so a lambda adapts it: the closure it returns holds the
    // form's raw pointer and must not outlive the form.
    m.push_back(PublishedMethod<T, TCloseEvent>("FormClose", "TCloseEvent", [](T* f) {
      return [f](TObject* s, TCloseAction& a) { f->FormClose(s, a); };
    }));
    m.push_back(PublishedNotify<T, &T::sbtPrintClick>("sbtPrintClick"));
    m.push_back(PublishedNotify<T, &T::sbtPreviewClick>("sbtPreviewClick"));
    m.push_back(PublishedMethod<T, TBeforeGetQueryParamsEvent>(
        "rpddPadraoBeforeGetQueryParams", "TBeforeGetQueryParamsEvent",
        [](T* f) { return [f](TParams& p, bool& b) { f->rpddPadraoBeforeGetQueryParams(p, b); }; }));
    return i;
  }();
  return info;
}

TfrmNotasCliente::TfrmNotasCliente(TComponent* AOwner) : TfrmDadosGerRel(AOwner) {}
TfrmNotasCliente::~TfrmNotasCliente() = default;

void TfrmNotasCliente::FormClose(TObject* Sender, TCloseAction& Action) {
  TfrmDadosGerRel::FormClose(Sender, Action);
  // Without this reset the next IniProc would call Show on the closed form instead of creating a
  // new one.
  frmNotasCliente = nullptr;
}

void TfrmNotasCliente::sbtPrintClick(TObject* Sender) {
  Validacao();
  TfrmDadosGerRel::sbtPrintClick(Sender);
}

void TfrmNotasCliente::sbtPreviewClick(TObject* Sender) {
  Validacao();
  TfrmDadosGerRel::sbtPreviewClick(Sender);
}

// No return follows the MensErro calls: each check relies on that call, with true, to leave the
// method, which is why the focus is set before it.
void TfrmNotasCliente::Validacao() {
  const std::string cliente = Sysutils::Trim(edtCdCliente->Text());
  if (cliente.empty()) {
    edtCdCliente->SetFocus();
    Consiste::MensErro(msgPadrao->Msg("Cliente_inf"), true);
  }
  // The blank test has to come first: for an empty string find_first_not_of gives npos, so it
  // would pass here. "12a" fails on the letter, a ten-digit code on its length.
  if (cliente.find_first_not_of("0123456789") != std::string::npos || cliente.size() > 9) {
    edtCdCliente->SetFocus();
    Consiste::MensErro(msgPadrao->Msg("Cliente_inv"), true);
  }
  if (Consiste::EmptyString(depDtIni->Text())) {
    depDtIni->SetFocus();
    Consiste::MensErro(msgPadrao->Msg("DtIni_inf"), true);
  }
  // CheckValidDate lets an empty field pass, so the blank test above is what makes the date
  // compulsory.
  depDtIni->CheckValidDate();
  if (Consiste::EmptyString(depDtFim->Text())) {
    depDtFim->SetFocus();
    Consiste::MensErro(msgPadrao->Msg("DtFin_inf"), true);
  }
  depDtFim->CheckValidDate();
  if (depDtIni->Date() > depDtFim->Date()) {
    depDtIni->SetFocus();
    Consiste::MensErro(msgPadrao->Msg("Dtini_maior"), true);
  }
}

void TfrmNotasCliente::rpddPadraoBeforeGetQueryParams(TParams& Params, bool& Cancel) {
  // A parameter is set only if the query has it, so a report may leave out any of the three.
  if (Qrddlgs::ExistParam(Params, "P_CDCLIENTE"))
    Params.ParamByName("P_CDCLIENTE").SetAsVariant(Variant(Sysutils::Trim(edtCdCliente->Text())));
  if (Qrddlgs::ExistParam(Params, "P_DTINICIAL")) Params.ParamByName("P_DTINICIAL").SetAsDateTime(depDtIni->Date());
  if (Qrddlgs::ExistParam(Params, "P_DTFINAL")) Params.ParamByName("P_DTFINAL").SetAsDateTime(depDtFim->Date());
}

void Initialization() {
  // Calls are counted: two Initialization calls and one Finalization leave the count at 1 and the
  // class registered.
  if (InitCount++ != 0) return;
  frmNotasCliente = nullptr;
  Classes::RegisterClass(&TfrmNotasCliente::StaticClassInfo());
}

void Finalization() {
  // The zero test keeps an unmatched call from taking the count below zero.
  if (InitCount == 0 || --InitCount != 0) return;
  Classes::UnregisterClass(&TfrmNotasCliente::StaticClassInfo());
}

}  // namespace Cli_Tst00001

// Opens the screen, or brings the open one forward.
extern "C" void IniProc() {
  using namespace Cli_Tst00001;
  if (!frmNotasCliente) Application->CreateForm(frmNotasCliente);
  frmNotasCliente->Show();
  frmNotasCliente->SetWindowState(wsNormal);
}
