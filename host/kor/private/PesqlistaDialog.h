#pragma once
// The list search's Qt side (private to _kor.bpl): a model over the dataset's
// rows with a check per row, a filter over it and the dialog that shows them.
#include <QAbstractTableModel>
#include <QDialog>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Pesqlista.h"

class TDataSet;
class TField;
class QLineEdit;
class QTableView;
class QPushButton;

namespace Pesqlista {

class KeyListModel : public QAbstractTableModel {
public:
  // Reads every row of ds once: its key and its search text; cell texts are
  // read as shown.
  KeyListModel(TDataSet& ds, TField& key, bool unico, QObject* parent = nullptr);
  ~KeyListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  // Read from the dataset, which stays open while the list is shown.
  std::string Key(int row) const;
  bool Checked(int row) const { return checked_[static_cast<size_t>(row)] != 0; }
  void SetChecked(int row, bool b);
  void SetCheckedRows(const std::vector<int>& rows, bool b);
  // Rows whose key is among keys; the others unchecked.
  void CheckKeys(const std::vector<std::string>& keys);
  int FindKey(const std::string& key) const;  // -1 when no row has it
  // Keys of the checked rows, in row order.
  std::vector<std::string> CheckedKeys() const;
  // Folded text of the row's shown cells, in UTF-8, for the filter.
  std::string_view SearchText(int row) const;
  // Rows whose search text holds text (folded UTF-8), ascending.
  std::vector<int> RowsContaining(std::string_view text) const;
  // Characters that the field asks for (DisplayWidth), by shown column.
  int DisplayWidth(int column) const;
  bool Unico() const { return unico_; }
  // Waits for the search texts that a long list folds on other threads from
  // the constructor on; what they raised is raised here. Once is enough.
  void FinishSearch() const;

private:
  struct PendingSearch;
  void StartSearch(int rows);
  // How many threads fold the search texts of so many rows (1: none, this
  // thread at once).
  static int SearchParts(int rows);
  static std::string FoldRows(TDataSet& ds, const std::vector<int>& cols, int lo, int hi, size_t* at);

  TDataSet& ds_;
  std::vector<TField*> shown_;
  int rows_ = 0, keyCol_ = -1;
  std::vector<char> checked_;
  // The search texts of all rows one after another; row r's is
  // [searchAt_[r], searchAt_[r + 1]).
  mutable std::string search_;
  mutable std::vector<size_t> searchAt_;
  mutable std::unique_ptr<PendingSearch> pending_;  // while threads fold
  mutable std::unordered_map<std::string, int> byKey_;
  bool unico_;
};

// Case-insensitive substring filter over all shown columns. A new text
// resets the model once: a view redoes its layout once, however scattered the
// rows it hides. A table model of its own rather than one of Qt's proxies:
// on every open the proxy base wires its signals by name to an empty model,
// unwires them and wires them again to the source, for row and column
// changes this source never makes.
class KeyListFilter : public QAbstractTableModel {
public:
  using QAbstractTableModel::QAbstractTableModel;
  void setSourceModel(KeyListModel* source);
  KeyListModel* sourceModel() const { return source_; }
  // False when the folded text is the one already applied.
  bool SetText(const QString& t);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // What the source has for the row shown here.
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  QModelIndex mapToSource(const QModelIndex& proxy) const;
  QModelIndex mapFromSource(const QModelIndex& source) const;
  // The shown row of a source row; -1 when the filter hides it.
  int RowOf(int sourceRow) const;
  int SourceRow(int row) const { return rows_[static_cast<size_t>(row)]; }

private:
  void Refilter(bool narrowing);

  KeyListModel* source_ = nullptr;  // null once it is gone
  QString text_;      // folded
  std::string utf8_;  // the same in UTF-8
  std::vector<int> rows_;  // shown source rows, ascending
};

class SearchDialog : public QDialog, public TSearch {
public:
  SearchDialog(TDataSet& ds, TField& key, const std::string& title, bool unico, QWidget* parent = nullptr);

  KeyListModel& Model() { return *model_; }
  QTableView* View() const { return view_; }
  QLineEdit* FilterEdit() const { return filter_; }

  // TSearch
  const std::string& Title() const override { return title_; }
  int RowCount() const override { return model_->rowCount(); }
  std::string Key(int row) const override { return model_->Key(row); }
  bool Checked(int row) const override { return model_->Checked(row); }
  bool SetChecked(const std::string& key, bool b) override;
  void CheckAll(bool b) override;
  void SetFilter(const std::string& text) override;
  int VisibleRowCount() const override { return proxy_->rowCount(); }

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void ToggleSelected();
  void SizeColumns();
  void ApplyFilter(const QString& t);

  std::string title_;
  KeyListModel* model_;
  KeyListFilter* proxy_;
  QTableView* view_;
  QLineEdit* filter_;
  // Selected rows, and the current one, that the filter hides: they come
  // back selected when a later filter shows them again.
  std::vector<int> hiddenSelected_;
  int hiddenCurrent_ = -1, hiddenCurrentColumn_ = 1;
};

}  // namespace Pesqlista
