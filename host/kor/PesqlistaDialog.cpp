#include "PesqlistaDialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DataSet.h"

namespace Pesqlista {
namespace {
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Appends s with A-Z folded to a-z, eight bytes at a time; false, with
// nothing appended, when s is not all ASCII.
bool AppendFoldedAscii(std::string& out, const std::string& s) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kFromA = 0x3f3f3f3f3f3f3f3fULL;  // + 0x3f sets the high bit from 'A' up
  constexpr uint64_t kPastZ = 0x2525252525252525ULL;  // + 0x25 sets it past 'Z'
  const size_t at = out.size(), n = s.size();
  out += s;
  char* p = out.data() + at;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & kHigh) break;
    w |= (((w + kFromA) & ~(w + kPastZ)) & kHigh) >> 2;
    std::memcpy(p + i, &w, 8);
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80) {
      out.resize(at);
      return false;
    }
    if (static_cast<unsigned>(c - 'A') < 26u) p[i] = static_cast<char>(c + ('a' - 'A'));
  }
  return true;
}
}  // namespace

// ---------------------------------------------------------------------------

// A long list's search texts are folded in row ranges, each on a thread of
// its own into its own buffer, with offsets from the buffer's start, while
// the dialog builds its widgets; FinishSearch puts the buffers end to end.
// RowCount() fetched every row before this, so the threads only read cells
// already in memory (CellRef below the row count never fetches), and nothing
// writes to the dataset while the list is shown.
struct KeyListModel::PendingSearch {
  std::vector<int> cols, from;  // from[k]: the first row of range k
  std::vector<std::string> bufs;
  std::vector<std::exception_ptr> errors;
  std::vector<std::thread> threads;

  ~PendingSearch() {
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
};

KeyListModel::KeyListModel(TDataSet& ds, TField& key, bool unico, QObject* parent)
    : QAbstractTableModel(parent), ds_(ds), unico_(unico) {
  for (int i = 0; i < ds.FieldCount(); ++i)
    if (ds.Field(i)->Visible()) shown_.push_back(ds.Field(i));
  int n = ds.RowCount();
  rows_ = n;
  keyCol_ = key.Index();
  checked_.assign(static_cast<size_t>(n), 0);
  StartSearch(n);
}

KeyListModel::~KeyListModel() = default;  // waits for threads still folding

// Built here, once: the first keystroke of the filter must not pay for it.
// Every row's text (" cell\tcell\t") goes into one folded UTF-8 buffer.
void KeyListModel::StartSearch(int n) {
  std::vector<int> cols;
  for (TField* f : shown_) cols.push_back(f->Index());
  searchAt_.assign(static_cast<size_t>(n) + 1, 0);
  const int parts = SearchParts(n);
  if (parts <= 1) {
    search_ = FoldRows(ds_, cols, 0, n, searchAt_.data());
    search_.shrink_to_fit();
    searchAt_[static_cast<size_t>(n)] = search_.size();
    return;
  }
  pending_ = std::make_unique<PendingSearch>();
  PendingSearch* p = pending_.get();
  p->cols = std::move(cols);
  for (int k = 0; k <= parts; ++k) p->from.push_back(static_cast<int>(static_cast<int64_t>(n) * k / parts));
  p->bufs.resize(static_cast<size_t>(parts));
  p->errors.resize(static_cast<size_t>(parts));
  auto fold = [this, p](size_t k) {
    try {
      p->bufs[k] = FoldRows(ds_, p->cols, p->from[k], p->from[k + 1], &searchAt_[static_cast<size_t>(p->from[k])]);
    } catch (...) {
      p->errors[k] = std::current_exception();
    }
  };
  p->threads.reserve(static_cast<size_t>(parts));
  size_t k = 0;
  try {
    for (; k < static_cast<size_t>(parts); ++k) p->threads.emplace_back(fold, k);
  } catch (...) {
    for (; k < static_cast<size_t>(parts); ++k) fold(k);  // no more threads: the rest here
  }
}

void KeyListModel::FinishSearch() const {
  if (!pending_) return;
  const std::unique_ptr<PendingSearch> p = std::move(pending_);
  for (std::thread& t : p->threads) t.join();
  for (const std::exception_ptr& e : p->errors)
    if (e) std::rethrow_exception(e);
  size_t total = 0;
  for (const std::string& b : p->bufs) total += b.size();
  search_.reserve(total);
  for (size_t k = 0; k < p->bufs.size(); ++k) {
    const size_t base = search_.size();
    for (int r = p->from[k]; r < p->from[k + 1]; ++r) searchAt_[static_cast<size_t>(r)] += base;
    search_ += p->bufs[k];
    std::string().swap(p->bufs[k]);
  }
  searchAt_.back() = search_.size();
}

// Threads pay from some thousands of rows on; a short list is folded at once
// on this thread.
int KeyListModel::SearchParts(int rows) {
  constexpr int kRowsPerPart = 8192, kMaxParts = 8;
  if (rows < 2 * kRowsPerPart) return 1;
  const int cores = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  return std::min({rows / kRowsPerPart, cores, kMaxParts});
}

// The folded texts of rows [lo, hi); at[r - lo] gets where row r's starts.
// Folding maps each character on its own, so a cell folds alone: ASCII ones
// here (only A-Z fold there), any other through Qt's folding.
std::string KeyListModel::FoldRows(TDataSet& ds, const std::vector<int>& cols, int lo, int hi, size_t* at) {
  std::string out, other;
  for (int r = lo; r < hi; ++r) {
    at[r - lo] = out.size();
    // Room for all, judged by the first rows, saves copying a long buffer.
    if (r - lo == 64) out.reserve(out.size() / 64 * static_cast<size_t>(hi - lo) * 9 / 8);
    out += ' ';
    for (int c : cols) {
      const Variant& v = ds.CellRef(r, c);
      const std::string* s = v.StringIf();
      if (!s) s = &(other = v.AsString());
      if (!AppendFoldedAscii(out, *s)) out += Q(*s).toCaseFolded().toStdString();
      out += '\t';
    }
  }
  return out;
}

int KeyListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

// Column 0 is the check; the shown fields follow.
int KeyListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size()) + 1;
}

QVariant KeyListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  int row = index.row(), col = index.column();
  if (col == 0) {
    if (role == Qt::CheckStateRole) return Checked(row) ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  if (role == Qt::DisplayRole) return Q(ds_.CellRef(row, shown_[static_cast<size_t>(col - 1)]->Index()).AsString());
  return {};
}

bool KeyListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags KeyListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant KeyListModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return QString();
  return Q(shown_[static_cast<size_t>(section - 1)]->DisplayLabel());
}

void KeyListModel::SetChecked(int row, bool b) {
  if (row < 0 || row >= rowCount()) return;
  if (b && unico_) {
    for (size_t r = 0; r < checked_.size(); ++r)
      if (checked_[r] && static_cast<int>(r) != row) {
        checked_[r] = 0;
        QModelIndex i = index(static_cast<int>(r), 0);
        emit dataChanged(i, i, {Qt::CheckStateRole});
      }
  }
  if (Checked(row) == b) return;
  checked_[static_cast<size_t>(row)] = b ? 1 : 0;
  QModelIndex i = index(row, 0);
  emit dataChanged(i, i, {Qt::CheckStateRole});
}

void KeyListModel::CheckKeys(const std::vector<std::string>& keys) {
  std::fill(checked_.begin(), checked_.end(), 0);
  // A single choice keeps the last key of the list that a row has.
  for (const std::string& k : keys) {
    int r = FindKey(k);
    if (r < 0) continue;
    if (unico_) std::fill(checked_.begin(), checked_.end(), 0);
    checked_[static_cast<size_t>(r)] = 1;
  }
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void KeyListModel::SetCheckedRows(const std::vector<int>& rows, bool b) {
  if (rows.empty()) return;
  if (unico_ && b) {
    SetChecked(rows.back(), true);
    return;
  }
  int lo = rows.front(), hi = rows.front();
  for (int r : rows) {
    if (r < 0 || r >= rowCount()) continue;
    checked_[static_cast<size_t>(r)] = b ? 1 : 0;
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  // One signal for the lot: a view over many rows repaints once.
  emit dataChanged(index(lo, 0), index(hi, 0), {Qt::CheckStateRole});
}

std::string KeyListModel::Key(int row) const { return ds_.CellRef(row, keyCol_).AsString(); }

int KeyListModel::FindKey(const std::string& key) const {
  if (byKey_.empty() && rows_ > 0) {
    byKey_.reserve(static_cast<size_t>(rows_));
    for (int r = 0; r < rows_; ++r) byKey_.emplace(Key(r), r);  // first row wins
  }
  auto it = byKey_.find(key);
  return it == byKey_.end() ? -1 : it->second;
}

std::vector<std::string> KeyListModel::CheckedKeys() const {
  std::vector<std::string> out;
  for (int r = 0; r < rows_; ++r)
    if (checked_[static_cast<size_t>(r)]) out.push_back(Key(r));
  return out;
}

std::string_view KeyListModel::SearchText(int row) const {
  FinishSearch();
  const size_t at = searchAt_[static_cast<size_t>(row)];
  return std::string_view(search_).substr(at, searchAt_[static_cast<size_t>(row) + 1] - at);
}

std::vector<int> KeyListModel::RowsContaining(std::string_view text) const {
  FinishSearch();
  std::vector<int> out;
  const std::string_view all(search_);
  if (text.empty()) {
    out.resize(searchAt_.size() - 1);
    for (size_t r = 0; r < out.size(); ++r) out[r] = static_cast<int>(r);
    return out;
  }
  size_t r = 0;
  // UTF-8 matches only whole characters, so a byte search is a text search.
  for (size_t from = 0;;) {
    const size_t p = all.find(text, from);
    if (p == std::string_view::npos) break;
    // The row the match starts in; it counts only when it ends there too.
    while (searchAt_[r + 1] <= p) ++r;
    if (p + text.size() <= searchAt_[r + 1]) {
      out.push_back(static_cast<int>(r));
      from = searchAt_[r + 1];
    } else {
      from = p + 1;
    }
  }
  return out;
}

int KeyListModel::DisplayWidth(int column) const {
  if (column <= 0 || column > static_cast<int>(shown_.size())) return 0;
  return shown_[static_cast<size_t>(column - 1)]->DisplayWidth();
}

// ---------------------------------------------------------------------------

void KeyListFilter::setSourceModel(KeyListModel* source) {
  beginResetModel();
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source) {
    connect(source, &QObject::destroyed, this, [this] { source_ = nullptr; });
    // The source's rows never come or go; only their checks change.
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
              auto lo = std::lower_bound(rows_.begin(), rows_.end(), tl.row());
              auto hi = std::upper_bound(lo, rows_.end(), br.row());
              if (lo == hi) return;
              emit dataChanged(index(static_cast<int>(lo - rows_.begin()), tl.column()),
                               index(static_cast<int>(hi - rows_.begin()) - 1, br.column()), roles);
            });
  }
  text_.clear();
  utf8_.clear();
  Refilter(false);
  endResetModel();
}

bool KeyListFilter::SetText(const QString& t) {
  QString folded = t.toCaseFolded();
  if (folded == text_) return false;
  // A longer text holding the last one can only hide more: look only at
  // the rows shown now.
  const bool narrowing = !text_.isEmpty() && folded.contains(text_);
  text_ = folded;
  utf8_ = folded.toStdString();
  beginResetModel();
  Refilter(narrowing);
  endResetModel();
  return true;
}

void KeyListFilter::Refilter(bool narrowing) {
  const KeyListModel* m = source_;
  const int n = m ? m->rowCount() : 0;
  if (text_.isEmpty()) {
    rows_.resize(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) rows_[static_cast<size_t>(r)] = r;
    return;
  }
  if (narrowing) {
    std::erase_if(rows_, [&](int r) { return m->SearchText(r).find(utf8_) == std::string_view::npos; });
    return;
  }
  rows_ = m->RowsContaining(utf8_);
}

int KeyListFilter::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int KeyListFilter::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !source_ ? 0 : source_->columnCount();
}

QVariant KeyListFilter::data(const QModelIndex& index, int role) const {
  const QModelIndex s = mapToSource(index);
  return s.isValid() ? source_->data(s, role) : QVariant();
}

bool KeyListFilter::setData(const QModelIndex& index, const QVariant& value, int role) {
  const QModelIndex s = mapToSource(index);
  return s.isValid() && source_->setData(s, value, role);
}

Qt::ItemFlags KeyListFilter::flags(const QModelIndex& index) const {
  return source_ ? source_->flags(mapToSource(index)) : Qt::NoItemFlags;
}

QVariant KeyListFilter::headerData(int section, Qt::Orientation o, int role) const {
  return source_ ? source_->headerData(section, o, role) : QVariant();
}

QModelIndex KeyListFilter::mapToSource(const QModelIndex& proxy) const {
  if (!proxy.isValid() || !source_) return {};
  return source_->index(SourceRow(proxy.row()), proxy.column());
}

QModelIndex KeyListFilter::mapFromSource(const QModelIndex& source) const {
  if (!source.isValid()) return {};
  int r = RowOf(source.row());
  return r < 0 ? QModelIndex() : index(r, source.column());
}

int KeyListFilter::RowOf(int sourceRow) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), sourceRow);
  return it != rows_.end() && *it == sourceRow ? static_cast<int>(it - rows_.begin()) : -1;
}

// ---------------------------------------------------------------------------

SearchDialog::SearchDialog(TDataSet& ds, TField& key, const std::string& title, bool unico, QWidget* parent)
    : QDialog(parent), title_(title) {
  setWindowTitle(Q(title));
  setObjectName("PesquisaLista");
  model_ = new KeyListModel(ds, key, unico, this);
  proxy_ = new KeyListFilter(this);
  proxy_->setSourceModel(model_);

  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* lbl = new QLabel(QStringLiteral("&Localizar:"), this);
  filter_ = new QLineEdit(this);
  filter_->setObjectName("filtro");
  filter_->setClearButtonEnabled(true);
  filter_->setPlaceholderText(QStringLiteral("Digite para filtrar"));
  lbl->setBuddy(filter_);
  top->addWidget(lbl);
  top->addWidget(filter_, 1);
  lay->addLayout(top);

  view_ = new QTableView(this);
  view_->setObjectName("lista");
  // Fixed row heights keep the view from measuring every row of a long list;
  // set before the rows come, so that no row is resized one by one.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
  // Hidden before the rows come: a shown row header is measured (the texts
  // of up to 200 row numbers) when the model arrives, only to be hidden.
  view_->verticalHeader()->hide();
  view_->setModel(proxy_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(unico ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setTabKeyNavigation(false);
  view_->setWordWrap(false);
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->horizontalHeader()->setHighlightSections(false);
  view_->installEventFilter(this);
  filter_->installEventFilter(this);
  lay->addWidget(view_, 1);

  auto* marks = new QHBoxLayout;
  auto* all = new QPushButton(QStringLiteral("&Marcar todos"), this);
  auto* none = new QPushButton(QStringLiteral("&Desmarcar todos"), this);
  all->setObjectName("marcarTodos");
  none->setObjectName("desmarcarTodos");
  all->setAutoDefault(false);
  none->setAutoDefault(false);
  all->setEnabled(!unico);
  marks->addWidget(all);
  marks->addWidget(none);
  marks->addStretch(1);
  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  ok->setObjectName("ok");
  cancel->setObjectName("cancelar");
  ok->setDefault(true);
  cancel->setAutoDefault(false);
  marks->addWidget(box);
  lay->addLayout(marks);

  connect(filter_, &QLineEdit::textChanged, this, &SearchDialog::ApplyFilter);
  connect(all, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { CheckAll(false); });
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A click anywhere on a row toggles it, not only on the small box.
  connect(view_, &QTableView::clicked, this, [this](const QModelIndex& i) {
    if (i.column() == 0) return;  // the box toggles itself
    int row = proxy_->mapToSource(i).row();
    model_->SetChecked(row, !model_->Checked(row));
  });

  SizeColumns();
  resize(qMax(360, view_->horizontalHeader()->length() + 40), 420);
  setTabOrder(filter_, view_);
  model_->FinishSearch();  // folded meanwhile on other threads
}

void SearchDialog::ApplyFilter(const QString& t) {
  // The selection is kept by source row across the reset, the hidden part
  // too, so that erasing the filter brings it back.
  QItemSelectionModel* sel = view_->selectionModel();
  std::vector<int> selected = std::move(hiddenSelected_);
  hiddenSelected_.clear();
  for (const QItemSelectionRange& range : sel->selection())
    for (int r = range.top(); r <= range.bottom(); ++r) selected.push_back(proxy_->SourceRow(r));
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  const QModelIndex cur = view_->currentIndex();
  int current = cur.isValid() ? proxy_->SourceRow(cur.row()) : hiddenCurrent_;
  int currentColumn = cur.isValid() ? cur.column() : hiddenCurrentColumn_;

  if (!proxy_->SetText(t)) {
    hiddenSelected_ = std::move(selected);
    return;
  }

  QItemSelection again;
  int runStart = -1, runEnd = -1;
  auto flush = [&] {
    if (runStart >= 0) again.select(proxy_->index(runStart, 0), proxy_->index(runEnd, proxy_->columnCount() - 1));
  };
  for (int src : selected) {
    int r = proxy_->RowOf(src);
    if (r < 0) {
      hiddenSelected_.push_back(src);
      continue;
    }
    if (r != runEnd + 1 || runStart < 0) {
      flush();
      runStart = r;
    }
    runEnd = r;
  }
  flush();
  if (!again.isEmpty()) sel->select(again, QItemSelectionModel::Select);

  const int shownCurrent = current >= 0 ? proxy_->RowOf(current) : -1;
  hiddenCurrent_ = shownCurrent < 0 ? current : -1;
  hiddenCurrentColumn_ = currentColumn;
  if (shownCurrent >= 0)
    sel->setCurrentIndex(proxy_->index(shownCurrent, currentColumn), QItemSelectionModel::NoUpdate);
  else if (proxy_->rowCount() > 0 && again.isEmpty())
    view_->setCurrentIndex(proxy_->index(0, 1));
  else if (proxy_->rowCount() > 0)
    sel->setCurrentIndex(proxy_->index(0, 1), QItemSelectionModel::NoUpdate);
}

void SearchDialog::SizeColumns() {
  QFontMetrics fm = view_->fontMetrics();
  view_->setColumnWidth(0, fm.height() + 14);
  int avg = fm.averageCharWidth();
  for (int c = 1; c < model_->columnCount(); ++c) {
    int chars = model_->DisplayWidth(c);
    int header = fm.horizontalAdvance(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    view_->setColumnWidth(c, qMax(chars * avg, header) + 16);
  }
}

bool SearchDialog::SetChecked(const std::string& key, bool b) {
  int r = model_->FindKey(key);
  if (r < 0) return false;
  model_->SetChecked(r, b);
  return true;
}

// Marks or unmarks the rows the filter shows (every row while it is empty).
void SearchDialog::CheckAll(bool b) {
  if (b && model_->Unico()) return;
  std::vector<int> rows;
  int n = proxy_->rowCount();
  rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rows.push_back(proxy_->mapToSource(proxy_->index(i, 0)).row());
  model_->SetCheckedRows(rows, b);
}

void SearchDialog::SetFilter(const std::string& text) { filter_->setText(Q(text)); }

void SearchDialog::ToggleSelected() {
  QModelIndexList rows = view_->selectionModel()->selectedRows();
  if (rows.isEmpty() && view_->currentIndex().isValid()) rows.push_back(view_->currentIndex());
  if (rows.isEmpty()) return;
  // One press makes the whole selection alike: all checked unless all were.
  std::vector<int> src;
  bool allChecked = true;
  for (const QModelIndex& i : rows) {
    int r = proxy_->mapToSource(i).row();
    src.push_back(r);
    allChecked = allChecked && model_->Checked(r);
  }
  if (model_->Unico()) {
    int r = proxy_->mapToSource(view_->currentIndex().isValid() ? view_->currentIndex() : rows.front()).row();
    model_->SetChecked(r, !model_->Checked(r));
    return;
  }
  model_->SetCheckedRows(src, !allChecked);
}

bool SearchDialog::eventFilter(QObject* o, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(o, e);
  auto* k = static_cast<QKeyEvent*>(e);
  if (o == view_) {
    if (k->key() == Qt::Key_Space && k->modifiers() == Qt::NoModifier) {
      ToggleSelected();
      return true;
    }
    // Home and End go to the first and last row: the columns are few, the
    // rows many.
    if ((k->key() == Qt::Key_Home || k->key() == Qt::Key_End) && k->modifiers() == Qt::NoModifier) {
      if (proxy_->rowCount() > 0) {
        int col = view_->currentIndex().isValid() ? view_->currentIndex().column() : 1;
        view_->setCurrentIndex(proxy_->index(k->key() == Qt::Key_Home ? 0 : proxy_->rowCount() - 1, col));
      }
      return true;
    }
    // Typing in the list goes on in the filter box.
    QString t = k->text();
    if (!t.isEmpty() && t.at(0).isPrint() && !t.at(0).isSpace() &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      filter_->setFocus();
      filter_->insert(t);
      return true;
    }
  } else if (o == filter_) {
    if (k->key() == Qt::Key_Down || k->key() == Qt::Key_PageDown) {
      view_->setFocus();
      if (!view_->currentIndex().isValid() && proxy_->rowCount() > 0) view_->setCurrentIndex(proxy_->index(0, 1));
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

}  // namespace Pesqlista
