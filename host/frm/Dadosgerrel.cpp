/*
 * Lists the report definitions found for the screen's report code in a combo box, and prints,
 * previews or copies the chosen one. The box holds titles while reports_ holds the matching
 * entries in the same order, so the item index is the only link between them and FillReportNames
 * rebuilds both together. The three button handlers first get a path from RequireReportFile, then
 * pass it to the report dialog or the copy routine.
 */
#include "Dadosgerrel.h"

#include <filesystem>

#include "Consiste.h"
#include "Published.h"
#include "Sysutils.h"


const TClassInfo& TfrmDadosGerRel::StaticClassInfo() {
  static TClassInfo info = [] {
    using T = TfrmDadosGerRel;
    TClassInfo i("TfrmDadosGerRel", &TForm::StaticClassInfo(), [](TComponent* o) { return new TfrmDadosGerRel(o); });
    auto& f = i.Fields();
    f.push_back(PublishedField("lblCodTela", "TLabel", &T::lblCodTela));
    f.push_back(PublishedField("panMenu", "TPanel", &T::panMenu));
    f.push_back(PublishedField("sbtPrint", "TSpeedButton", &T::sbtPrint));
    f.push_back(PublishedField("sbtPreview", "TSpeedButton", &T::sbtPreview));
    f.push_back(PublishedField("sbtSalvar", "TSpeedButton", &T::sbtSalvar));
    f.push_back(PublishedField("lblCodRel", "TLabel", &T::lblCodRel));
    f.push_back(PublishedField("grbDadosRel", "TGroupBox", &T::grbDadosRel));
    f.push_back(PublishedField("bvlSeparator", "TBevel", &T::bvlSeparator));
    f.push_back(PublishedField("panRelat", "TPanel", &T::panRelat));
    f.push_back(PublishedField("lblRelatorio", "TLabel", &T::lblRelatorio));
    f.push_back(PublishedField("cbbReportNames", "TComboBox", &T::cbbReportNames));
    f.push_back(PublishedField("msgPadrao", "TMessages", &T::msgPadrao));
    f.push_back(PublishedField("msgMensagens", "TMessages", &T::msgMensagens));
    f.push_back(PublishedField("rpddPadrao", "TReportDesignerDialog", &T::rpddPadrao));
    f.push_back(PublishedField("ppmEditReport", "TPopupMenu", &T::ppmEditReport));
    f.push_back(PublishedField("ppmSalvarRelatorio", "TPopupMenu", &T::ppmSalvarRelatorio));
    f.push_back(PublishedField("svdSaveReport", "TSaveDialog", &T::svdSaveReport));
    auto& m = i.Methods();
    m.push_back(PublishedNotify<T, &T::FormActivate>("FormActivate"));
    // FormClose needs its own adapter because it takes a second argument by reference: that is how
    // caFree gets back to whoever raised the event.
    m.push_back(PublishedMethod<T, TCloseEvent>("FormClose", "TCloseEvent", [](T* f) {
      return [f](TObject* s, TCloseAction& a) { f->FormClose(s, a); };
    }));
    m.push_back(PublishedNotify<T, &T::sbtPrintClick>("sbtPrintClick"));
    m.push_back(PublishedNotify<T, &T::sbtPreviewClick>("sbtPreviewClick"));
    m.push_back(PublishedNotify<T, &T::sbtSalvarClick>("sbtSalvarClick"));
    return i;
  }();
  return info;
}

namespace {
// Runs during static initialization. The class info is a local static built on first call, so it
// does not depend on the order in which units initialize.
const Classes::ClassRegistration regForm(&TfrmDadosGerRel::StaticClassInfo());
}

TfrmDadosGerRel::TfrmDadosGerRel(TComponent* AOwner) : TForm(AOwner) {}
TfrmDadosGerRel::~TfrmDadosGerRel() = default;

// The list needs the combo box and the caption of lblCodRel, both still null in the constructor,
// so it is first filled here.
void TfrmDadosGerRel::Loaded() {
  TForm::Loaded();
  FillReportNames();
}

std::string TfrmDadosGerRel::ReportCode() const { return lblCodRel ? Sysutils::Trim(lblCodRel->Caption()) : ""; }

void TfrmDadosGerRel::FillReportNames() {
  if (!cbbReportNames) return;
  std::string chosen;
  int idx = cbbReportNames->ItemIndex();
  // The choice is remembered by path because a new scan can shift positions: a definition added
  // ahead of item 1 makes it item 2. On the first call reports_ is empty, so nothing is
  // remembered.
  if (idx >= 0 && idx < static_cast<int>(reports_.size())) chosen = reports_[static_cast<size_t>(idx)].path;
  reports_ = Qrddlgs::FindReports(Qrddlgs::ReportDir(), ReportCode());
  TStringList titles;
  // With no definitions the index is -1, which ChosenReportFile turns into an empty path.
  int pick = reports_.empty() ? -1 : 0;
  for (size_t k = 0; k < reports_.size(); ++k) {
    titles.Add(reports_[k].title);
    if (reports_[k].path == chosen) pick = static_cast<int>(k);
  }
  cbbReportNames->SetItems(titles);
  cbbReportNames->SetItemIndex(pick);
}

std::string TfrmDadosGerRel::ChosenReportFile() const {
  int idx = cbbReportNames ? cbbReportNames->ItemIndex() : -1;
  if (idx < 0 || idx >= static_cast<int>(reports_.size())) return "";
  return reports_[static_cast<size_t>(idx)].path;
}

std::string TfrmDadosGerRel::RequireReportFile() {
  std::string file = ChosenReportFile();
  std::error_code ec;
  // The file may have been deleted since the list was filled. The error_code overload does not
  // throw, so a path that cannot be examined ends in the same message as a missing one.
  if (file.empty() || !std::filesystem::is_regular_file(file, ec))
    Consiste::MensErro(msgPadrao->Msg("Arq_Rel_Err", {ReportCode(), Qrddlgs::ReportDir()}), true);
  return file;
}

void TfrmDadosGerRel::FormActivate(TObject* Sender) { FillReportNames(); }

void TfrmDadosGerRel::FormClose(TObject* Sender, TCloseAction& Action) { Action = caFree; }

void TfrmDadosGerRel::sbtPrintClick(TObject* Sender) {
  std::string file = RequireReportFile();
  rpddPadrao->Print(file, Qrddlgs::PrintTarget());
}

void TfrmDadosGerRel::sbtPreviewClick(TObject* Sender) {
  std::string file = RequireReportFile();
  rpddPadrao->Preview(file);
}

void TfrmDadosGerRel::sbtSalvarClick(TObject* Sender) {
  std::string file = RequireReportFile();
  std::string title;
  if (int idx = cbbReportNames->ItemIndex(); idx >= 0) title = reports_[static_cast<size_t>(idx)].title;
  // The current title goes in as the starting text and comes back as the user's answer.
  // Cancelling, or an answer that is blank once trimmed, saves nothing.
  if (!Dialogs::InputQuery(msgPadrao->Msg("NovoCaption"), msgPadrao->Msg("NovoPrompt"), title)) return;
  title = Sysutils::Trim(title);
  if (title.empty()) return;
  std::string copy = Qrddlgs::SaveReportCopy(file, ReportCode(), title);
  FillReportNames();
  // The refill keeps the source report selected, so the copy is looked up by its path and selected
  // instead. Without a match the selection stays as it was.
  for (size_t k = 0; k < reports_.size(); ++k)
    if (reports_[k].path == copy) cbbReportNames->SetItemIndex(static_cast<int>(k));
}
