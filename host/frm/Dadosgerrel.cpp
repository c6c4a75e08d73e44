#include "Dadosgerrel.h"

#include <filesystem>

#include "Consiste.h"
#include "Sysutils.h"

namespace {

template <class C, class T>
TFieldInfo Field(const char* name, const char* cls, T* C::*member) {
  return {name, cls, [member](TComponent& self, TComponent* c) {
            auto* t = dynamic_cast<T*>(c);
            if (!t) return false;
            static_cast<C&>(self).*member = t;
            return true;
          }};
}

// The binding calls the virtual: a derived screen's override receives the
// event even where the base's definition made the binding.
template <void (TfrmDadosGerRel::*M)(TObject*)>
TMethodInfo Notify(const char* name) {
  return {name, "TNotifyEvent", [](TComponent& self) -> std::any {
            auto* f = static_cast<TfrmDadosGerRel*>(&self);
            return TNotifyEvent([f](TObject* s) { (f->*M)(s); });
          }};
}

}  // namespace

const TClassInfo& TfrmDadosGerRel::StaticClassInfo() {
  static TClassInfo info = [] {
    using T = TfrmDadosGerRel;
    TClassInfo i("TfrmDadosGerRel", &TForm::StaticClassInfo(), [](TComponent* o) { return new TfrmDadosGerRel(o); });
    auto& f = i.Fields();
    f.push_back(Field("lblCodTela", "TLabel", &T::lblCodTela));
    f.push_back(Field("panMenu", "TPanel", &T::panMenu));
    f.push_back(Field("sbtPrint", "TSpeedButton", &T::sbtPrint));
    f.push_back(Field("sbtPreview", "TSpeedButton", &T::sbtPreview));
    f.push_back(Field("sbtSalvar", "TSpeedButton", &T::sbtSalvar));
    f.push_back(Field("lblCodRel", "TLabel", &T::lblCodRel));
    f.push_back(Field("grbDadosRel", "TGroupBox", &T::grbDadosRel));
    f.push_back(Field("bvlSeparator", "TBevel", &T::bvlSeparator));
    f.push_back(Field("panRelat", "TPanel", &T::panRelat));
    f.push_back(Field("lblRelatorio", "TLabel", &T::lblRelatorio));
    f.push_back(Field("cbbReportNames", "TComboBox", &T::cbbReportNames));
    f.push_back(Field("msgPadrao", "TMessages", &T::msgPadrao));
    f.push_back(Field("msgMensagens", "TMessages", &T::msgMensagens));
    f.push_back(Field("rpddPadrao", "TReportDesignerDialog", &T::rpddPadrao));
    f.push_back(Field("ppmEditReport", "TPopupMenu", &T::ppmEditReport));
    f.push_back(Field("ppmSalvarRelatorio", "TPopupMenu", &T::ppmSalvarRelatorio));
    f.push_back(Field("svdSaveReport", "TSaveDialog", &T::svdSaveReport));
    auto& m = i.Methods();
    m.push_back(Notify<&T::FormActivate>("FormActivate"));
    m.push_back({"FormClose", "TCloseEvent", [](TComponent& self) -> std::any {
                   auto* f = static_cast<T*>(&self);
                   return TCloseEvent([f](TObject* s, TCloseAction& a) { f->FormClose(s, a); });
                 }});
    m.push_back(Notify<&T::sbtPrintClick>("sbtPrintClick"));
    m.push_back(Notify<&T::sbtPreviewClick>("sbtPreviewClick"));
    m.push_back(Notify<&T::sbtSalvarClick>("sbtSalvarClick"));
    return i;
  }();
  return info;
}

namespace {
const Classes::ClassRegistration regForm(&TfrmDadosGerRel::StaticClassInfo());
}

TfrmDadosGerRel::TfrmDadosGerRel(TComponent* AOwner) : TForm(AOwner) {}
TfrmDadosGerRel::~TfrmDadosGerRel() = default;

void TfrmDadosGerRel::Loaded() {
  TForm::Loaded();
  FillReportNames();
}

std::string TfrmDadosGerRel::ReportCode() const { return lblCodRel ? Sysutils::Trim(lblCodRel->Caption()) : ""; }

void TfrmDadosGerRel::FillReportNames() {
  if (!cbbReportNames) return;
  std::string chosen;
  int idx = cbbReportNames->ItemIndex();
  if (idx >= 0 && idx < static_cast<int>(reports_.size())) chosen = reports_[static_cast<size_t>(idx)].path;
  reports_ = Qrddlgs::FindReports(Qrddlgs::ReportDir(), ReportCode());
  TStringList titles;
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
  if (!Dialogs::InputQuery(msgPadrao->Msg("NovoCaption"), msgPadrao->Msg("NovoPrompt"), title)) return;
  title = Sysutils::Trim(title);
  if (title.empty()) return;
  std::string copy = Qrddlgs::SaveReportCopy(file, ReportCode(), title);
  FillReportNames();
  for (size_t k = 0; k < reports_.size(); ++k)
    if (reports_[k].path == copy) cbbReportNames->SetItemIndex(static_cast<int>(k));
}
