#pragma once
// Unit Cli_Tst00001: a customer's invoices in a period, the second screen
// module of the tests. It is built like any screen module and uses nothing of
// the host that a screen of its own could not (docs/adding-a-screen.md).
#include "Dadosgerrel.h"
#include "Dateeditplus.h"
#include "Db.h"
#include "StdCtrls.h"

namespace Cli_Tst00001 {

class TfrmNotasCliente : public TfrmDadosGerRel {
  DECLARE_CLASSINFO(TfrmNotasCliente)
public:
  explicit TfrmNotasCliente(TComponent* AOwner);
  ~TfrmNotasCliente() override;

  // Published fields; the reader binds them by name.
  TLabel* lblCliente = nullptr;
  TEdit* edtCdCliente = nullptr;
  TLabel* lblPeriodo = nullptr;
  TDateEditPlus* depDtIni = nullptr;
  TDateEditPlus* depDtFim = nullptr;

  // Published methods.
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void sbtPrintClick(TObject* Sender) override;
  void sbtPreviewClick(TObject* Sender) override;
  void rpddPadraoBeforeGetQueryParams(TParams& Params, bool& Cancel);

private:
  // Returns only when the request may go on to the report.
  void Validacao();
};

// The one screen of the module while it is open, else nullptr.
extern TfrmNotasCliente* frmNotasCliente;

void Initialization();
void Finalization();

}  // namespace Cli_Tst00001

// The host's entry, found by its plain name: opens the screen.
extern "C" void IniProc();
