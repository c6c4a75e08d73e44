/*
 * Runs a modal search over an open dataset and hands the chosen keys back as one encoded list. The
 * incoming List ticks its rows first; it is rewritten only when the dialog is accepted.
 */
#include "Pesqlista.h"

#include <QApplication>
#include <QTableView>

#include "DataSet.h"
#include "Dialogs.h"
#include "Listas.h"
#include "PesqlistaDialog.h"

namespace Pesqlista {
Rtl::TScoped<Answerer>& AnswererSetting() {
  static Rtl::TScoped<Answerer> a;
  return a;
}

bool PesquisaLista(TDataSource* DataSource, const std::string& KeyField, const std::string& Title, bool Unico,
                   std::string& List) {
  TDataSet* ds = DataSource ? DataSource->DataSet() : nullptr;
  if (!ds) throw Exception("Pesquisa sem conjunto de dados.");
  if (!ds->Active()) throw EDatabaseError("A pesquisa \"" + Title + "\" precisa do conjunto de dados aberto.");
  TField* key = ds->FieldByName(KeyField);
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw Exception("A pesquisa \"" + Title + "\" precisa da interface gráfica.");

  // Declared before the dialog, so it is destroyed after it.
  const Dialogs::TFocusKeeper keep;
  SearchDialog dlg(*ds, *key, Title, Unico, QApplication::activeWindow());
  dlg.Model().CheckKeys(Listas::DecodeKeyList(List));
  for (int r = 0; r < dlg.Model().rowCount(); ++r)
    if (dlg.Model().Checked(r)) {
      // The cursor starts on the first ticked row, or on the first row when none is ticked.
      dlg.View()->setCurrentIndex(dlg.View()->model()->index(r, 1));
      break;
    }
  if (!dlg.View()->currentIndex().isValid() && dlg.Model().rowCount() > 0)
    dlg.View()->setCurrentIndex(dlg.View()->model()->index(0, 1));
  dlg.View()->setFocus();

  int result;
  // An installed answerer decides in place of the user, and exec() is not called.
  if (const Answerer& answer = AnswererSetting().Get()) {
    // Ends through done(), as the dialog's own buttons do.
    dlg.done(answer(dlg) ? QDialog::Accepted : QDialog::Rejected);
    result = dlg.result();
  } else {
    result = dlg.exec();
  }
  // A cancelled search leaves List as the caller gave it.
  if (result != QDialog::Accepted) return false;
  List = Listas::EncodeKeyList(dlg.Model().CheckedKeys());
  return true;
}

}  // namespace Pesqlista
