#pragma once
// The host's list search: a modal list over the rows of a data source's
// dataset in which the user checks rows; the keys of the checked rows become
// the list string (format in Listas.h: "" or "|k1|k2|...|", each key escaped).
#include <functional>
#include <string>
#include <vector>

#include "Scoped.h"

class TDataSource;

namespace Pesqlista {

// Opens the search over the dataset of DataSource (which must be open),
// titled Title, showing its visible fields under their display labels. Rows
// whose KeyField value is in List start checked.
//
// Unico False: any number of rows may be checked (the multiple-choice list).
// Unico True: at most one; checking a row unchecks the others.
//
// OK writes the keys of the checked rows, in the dataset's row order, into
// List ("" when none is checked) and returns true. Cancel (or Esc, or closing
// the window) leaves List exactly as it was and returns false.
bool PesquisaLista(TDataSource* DataSource, const std::string& KeyField, const std::string& Title, bool Unico,
                   std::string& List);

// What an answerer sees: the search, filled and ready, in place of a person.
class TSearch {
public:
  virtual ~TSearch() = default;
  virtual const std::string& Title() const = 0;
  virtual int RowCount() const = 0;
  virtual std::string Key(int row) const = 0;
  virtual bool Checked(int row) const = 0;
  // Checks or unchecks the row whose key is key; false when no row has it.
  virtual bool SetChecked(const std::string& key, bool b) = 0;
  virtual void CheckAll(bool b) = 0;
  // Narrows the visible rows as typing in the filter box does.
  virtual void SetFilter(const std::string& text) = 0;
  virtual int VisibleRowCount() const = 0;
};

// Lets tests and headless runs answer the search: the answerer gets the
// search after it is filled (initial checks applied), changes it, and returns
// true for OK or false for Cancel; the search then ends through the same path
// as the dialog's buttons. Installed for a scope, as a headless run or a
// test does: `const Pesqlista::TAnswererScope answers([](TSearch& s) {...});`
// Empty (outside every scope): the dialog.
using Answerer = std::function<bool(TSearch& search)>;
Rtl::TScoped<Answerer>& AnswererSetting();
using TAnswererScope = Rtl::TScope<Answerer, &AnswererSetting>;

}  // namespace Pesqlista
