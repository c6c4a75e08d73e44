#pragma once
// Unit Cli_Fai13000: the billing summary screen TfrmResumoFat, its launcher
// and the unit state that lives as long as the module is loaded.
#include <cstdint>
#include <string>

#include "Dadosgerrel.h"

namespace Cli_Fai13000 {

class TfrmResumoFat : public TfrmDadosGerRel {
  DECLARE_CLASSINFO(TfrmResumoFat)
public:
  explicit TfrmResumoFat(TComponent* AOwner);
  ~TfrmResumoFat() override;

  // The base releases the screen; after it the next launch creates anew.
  void FormClose(TObject* Sender, TCloseAction& Action) override;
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
// this one exported routine (looked up by its qualified name).
struct TEstadoUnidade {
  bool* FormCriado;
  std::string* ListaFiliais;
  const std::int32_t* Inicializacoes;
};
TEstadoUnidade EstadoUnidade();

}  // namespace Cli_Fai13000

// The host's entry, found by its plain name: opens the screen.
extern "C" void IniProc();
