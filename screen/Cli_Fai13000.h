#pragma once
// Unit Cli_Fai13000: the billing summary screen TfrmResumoFat, its launcher
// and the unit state that lives as long as the module is loaded.
#include <cstdint>
#include <string>

#include "Adoibquery.h"
#include "Btnpesquisa.h"
#include "Dadosgerrel.h"
#include "DataSet.h"
#include "Dateeditplus.h"
#include "Db.h"
#include "StdCtrls.h"

namespace Cli_Fai13000 {

class TfrmResumoFat : public TfrmDadosGerRel {
  DECLARE_CLASSINFO(TfrmResumoFat)
public:
  explicit TfrmResumoFat(TComponent* AOwner);
  ~TfrmResumoFat() override;

  // Published fields, in declaration order; the reader binds them by name.
  TADOIBQuery* qryFilial = nullptr;
  TDataSource* dtsFilial = nullptr;
  TADOIBStringField* qryFilialCDFILIAL = nullptr;
  TADOIBStringField* qryFilialNMFILIAL = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TRadioButton* rdgFilial = nullptr;
  TRadioButton* rdgListaFilial = nullptr;
  TBtnPesquisa* btpFilial = nullptr;
  TLabel* lblMesIni = nullptr;
  TDateEditPlus* depMesIni = nullptr;
  TEdit* edtNmMesIni = nullptr;

  // Published methods, in declaration order. FormClose, sbtPrintClick,
  // sbtPreviewClick and FormActivate take the place of the base's.
  // The base releases the screen; after it the next launch creates anew.
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  // Refreshes the branch query; bound to no event.
  void btpFilialBeforePesq(TObject* Sender, bool& Continue);
  void sbtPrintClick(TObject* Sender) override;
  void sbtPreviewClick(TObject* Sender) override;
  void rpddPadraoBeforeGetQueryParams(TParams& Params, bool& Cancel);
  void rdgListaFilialClick(TObject* Sender);
  void btpFilialClick(TObject* Sender);
  void rdgFilialClick(TObject* Sender);
  void depMesIniChange(TObject* Sender);
  void depMesIniExit(TObject* Sender);
  void FormActivate(TObject* Sender) override;
  void FormShow(TObject* Sender);

private:
  // Returns only when the request may go on to the report.
  void Validacao();
  // True: the month must be given; False: a given month must be valid.
  void Vd_Datas(bool Obrigatorio);
};

// The screen created last; it stands for a live screen only while
// FormCriado is true.
extern TfrmResumoFat* frmResumoFat;

// Shows the one screen of the module, creating it when there is none.
void CriaResumoFat();

// The unit's initialization and finalization, entries of the package unit
// table; counted, so only the first and the last act.
void Initialization();
void Finalization();

// Private to the unit: shared by its own sources, absent from the module's
// dynamic symbol table.
[[gnu::visibility("hidden")]] extern bool FormCriado;
[[gnu::visibility("hidden")]] extern std::string ListaFiliais;

// The unit state as the host's inspection and the tests read it, through
// this one exported routine (looked up by its qualified name). A view, not a
// handle: only the unit's own code changes its state, as the user works the
// screen.
struct TEstadoUnidade {
  const bool* FormCriado;
  const std::string* ListaFiliais;
  const std::int32_t* Inicializacoes;
};
TEstadoUnidade EstadoUnidade();

}  // namespace Cli_Fai13000

// The host's entry, found by its plain name: opens the screen.
extern "C" void IniProc();
