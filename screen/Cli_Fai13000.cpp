// Unit Cli_Fai13000: the billing summary screen.
#include "Cli_Fai13000.h"

#include "Forms.h"

namespace Cli_Fai13000 {

// ---------------------------------------------------------------------------
// Unit state

TfrmResumoFat* frmResumoFat = nullptr;
bool FormCriado = false;
std::string ListaFiliais;

namespace {
std::int32_t InitCount = 0;
}

TEstadoUnidade EstadoUnidade() { return {&FormCriado, &ListaFiliais, &InitCount}; }

// ---------------------------------------------------------------------------
// The screen class

// Its type information, definition and handlers: TfrmResumoFat.cpp.

TfrmResumoFat::TfrmResumoFat(TComponent* AOwner) : TfrmDadosGerRel(AOwner) {}

TfrmResumoFat::~TfrmResumoFat() = default;

void TfrmResumoFat::FormClose(TObject* Sender, TCloseAction& Action) {
  TfrmDadosGerRel::FormClose(Sender, Action);
  FormCriado = false;
}

// ---------------------------------------------------------------------------
// Launcher

namespace {
// The pointer goes back to the default shape on every way out, a failed
// creation included; the failure itself passes on untouched.
struct THourGlass {
  THourGlass() { Screen->SetCursor(crHourGlass); }
  ~THourGlass() { Screen->SetCursor(crDefault); }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;
};
}  // namespace

void CriaResumoFat() {
  THourGlass pointer;
  if (!FormCriado) {
    Application->CreateForm(frmResumoFat);
    FormCriado = true;
  }
  frmResumoFat->Show();
  frmResumoFat->SetWindowState(wsNormal);
}

// ---------------------------------------------------------------------------
// Initialization and finalization

void Initialization() {
  if (InitCount++ != 0) return;
  FormCriado = false;
  ListaFiliais.clear();
  // The host creates the screen by class name (inspection, the menu).
  Classes::RegisterClass(&TfrmResumoFat::StaticClassInfo());
}

void Finalization() {
  // A finalization with no initialization to undo has nothing to release.
  if (InitCount == 0) return;
  if (--InitCount != 0) return;
  Classes::UnregisterClass(&TfrmResumoFat::StaticClassInfo());
  std::string().swap(ListaFiliais);
}

}  // namespace Cli_Fai13000

extern "C" void IniProc() { Cli_Fai13000::CriaResumoFat(); }
