#pragma once
// The list search's Qt side (private to _kor.bpl): a model over the dataset's
// rows with a check per row, a filter over it and the dialog that shows them.
#include <QAbstractTableModel>
#include <QDialog>
#include <QSortFilterProxyModel>
#include <string>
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
  // Reads every row of ds once (keys only); cell texts are read as shown.
  KeyListModel(TDataSet& ds, TField& key, bool unico, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  const std::string& Key(int row) const { return keys_[static_cast<size_t>(row)]; }
  bool Checked(int row) const { return checked_[static_cast<size_t>(row)] != 0; }
  void SetChecked(int row, bool b);
  void SetCheckedRows(const std::vector<int>& rows, bool b);
  // Rows whose key is among keys; the others unchecked.
  void CheckKeys(const std::vector<std::string>& keys);
  int FindKey(const std::string& key) const;  // -1 when no row has it
  // Keys of the checked rows, in row order.
  std::vector<std::string> CheckedKeys() const;
  // Folded text of the row's shown cells, for the filter.
  const QString& SearchText(int row) const;
  // Characters that the field asks for (DisplayWidth), by shown column.
  int DisplayWidth(int column) const;
  bool Unico() const { return unico_; }

private:
  TDataSet& ds_;
  std::vector<TField*> shown_;
  std::vector<std::string> keys_;
  std::vector<char> checked_;
  mutable std::vector<QString> search_;
  mutable std::unordered_map<std::string, int> byKey_;
  bool unico_;
};

// Case-insensitive substring filter over all shown columns.
class KeyListFilter : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetText(const QString& t);

protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
  QString text_;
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

  std::string title_;
  KeyListModel* model_;
  KeyListFilter* proxy_;
  QTableView* view_;
  QLineEdit* filter_;
};

}  // namespace Pesqlista
