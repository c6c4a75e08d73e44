#pragma once
// Unit Dadosgerrel: the host's report-parameter screen. A derived screen adds
// its parameter controls inside grbDadosRel, fills the report's parameters in
// rpddPadrao's BeforeGetQueryParams and checks its entries in its own
// sbtPrintClick / sbtPreviewClick before calling these.
#include <string>
#include <vector>

#include "Buttons.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "Messages.h"
#include "Qrddlgs.h"
#include "StdCtrls.h"

class TfrmDadosGerRel : public TForm {
  DECLARE_CLASSINFO(TfrmDadosGerRel)
public:
  explicit TfrmDadosGerRel(TComponent* AOwner);
  ~TfrmDadosGerRel() override;

  // Published fields, bound by the reader from the definition.
  TLabel* lblCodTela = nullptr;
  TPanel* panMenu = nullptr;
  TSpeedButton* sbtPrint = nullptr;
  TSpeedButton* sbtPreview = nullptr;
  TSpeedButton* sbtSalvar = nullptr;
  TLabel* lblCodRel = nullptr;
  TGroupBox* grbDadosRel = nullptr;
  TBevel* bvlSeparator = nullptr;
  TPanel* panRelat = nullptr;
  TLabel* lblRelatorio = nullptr;
  TComboBox* cbbReportNames = nullptr;
  TMessages* msgPadrao = nullptr;
  TMessages* msgMensagens = nullptr;
  TReportDesignerDialog* rpddPadrao = nullptr;
  TPopupMenu* ppmEditReport = nullptr;
  TPopupMenu* ppmSalvarRelatorio = nullptr;
  TSaveDialog* svdSaveReport = nullptr;

  // Published methods. The definition binds the form's and the buttons'
  // events to them by name; each binding calls the virtual, so a derived
  // screen that overrides one receives the event and calls this one.
  virtual void FormActivate(TObject* Sender);
  // Releases the screen (Action = caFree).
  virtual void FormClose(TObject* Sender, TCloseAction& Action);
  virtual void sbtPrintClick(TObject* Sender);
  virtual void sbtPreviewClick(TObject* Sender);
  // Saves a copy of the chosen definition under a title asked of the user.
  virtual void sbtSalvarClick(TObject* Sender);

  // The report code: the caption of lblCodRel.
  std::string ReportCode() const;
  // Reloads cbbReportNames with the titles of the code's definitions in the
  // report directory, keeping the chosen title when it is still there, else
  // choosing the first.
  void FillReportNames();
  // The definition file of the chosen report; empty when none is chosen.
  std::string ChosenReportFile() const;

  void Loaded() override;

private:
  // The chosen definition file, or the "Arq_Rel_Err" message (and the end
  // of the running handler) when it is not in the report directory.
  std::string RequireReportFile();
  std::vector<Qrddlgs::TReportEntry> reports_;
};
