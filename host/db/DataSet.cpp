/*
 * Turns the rows an engine delivers through InternalOpen and FetchRows into a buffered result with
 * a cursor. Open matches each field to a result column by name and fetches the first batch; later
 * reads pass through EnsureRow, which fetches more until exhausted_ is set. A field stores no
 * value of its own but reads the buffer at the dataset's current row. Opening, closing and cursor
 * moves travel through Notify to the attached data sources, and from there to their subscribers.
 * Fields, datasets and data sources are linked by raw pointers, so attaching and detaching must
 * update both sides.
 */
#include "DataSet.h"

#include <algorithm>
#include <cmath>

#include "Sysutils.h"

// ---------------------------------------------------------------- TField

const TClassInfo& TField::StaticClassInfo() {
  // Built on the first call; the lambda lets the properties be added before the object becomes
  // const. DataType is not among them: it comes from the constructor, from code or from the column
  // at Open.
  static const TClassInfo info = [] {
    TClassInfo i("TField", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TField(o); });
    using F = TField;
    i.Prop<F>("FieldName", &F::FieldName, &F::SetFieldName)
        .Prop<F>("DisplayLabel", &F::DisplayLabel, &F::SetDisplayLabel)
        .Prop<F>("DisplayWidth", &F::DisplayWidth, &F::SetDisplayWidth)
        .Prop<F>("Size", &F::Size, &F::SetSize)
        .Prop<F>("Origin", &F::Origin, &F::SetOrigin)
        .Prop<F>("EditMask", &F::EditMask, &F::SetEditMask)
        .Prop<F>("Visible", &F::Visible, &F::SetVisible);
    return i;
  }();
  return info;
}

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
  if (dataSet_) dataSet_->DetachField(this);
}

int TField::DisplayWidth() const {
  if (displayWidth_ > 0) return displayWidth_;
  if (size_ > 0) return size_;
  return 10;
}

// Both datasets are checked before either list changes, so a refused move leaves the field where
// it was. Columns are matched only in Open, so a field joining an open dataset would keep column_
// at -1 and read as null.
void TField::SetDataSet(TDataSet* ds) {
  if (ds == dataSet_) return;
  if ((dataSet_ && dataSet_->Active()) || (ds && ds->Active()))
    throw EDatabaseError("Não é possível mudar o campo '" + fieldName_ + "' com o conjunto de dados aberto");
  if (dataSet_) dataSet_->DetachField(this);
  if (ds) ds->AttachField(this);
}

int TField::Index() const {
  if (!dataSet_) return -1;
  const auto& f = dataSet_->fields_;
  auto it = std::find(f.begin(), f.end(), this);
  return it == f.end() ? -1 : static_cast<int>(it - f.begin());
}

// Gives null rather than raising when there is no current row, which includes an open dataset
// whose rows were taken by TakeRows.
Variant TField::AsVariant() const {
  if (!dataSet_ || !dataSet_->active_ || column_ < 0) return Variant();
  int r = dataSet_->cur_;
  const TRowBuffer& rows = dataSet_->rows_;
  if (r < 0 || static_cast<size_t>(r) >= rows.Rows() || static_cast<size_t>(column_) >= rows.Columns()) return Variant();
  return rows.Row(static_cast<size_t>(r))[column_];
}

double TField::AsFloat() const {
  Variant v = AsVariant();
  return v.IsNull() ? 0.0 : v.AsFloat();
}

int64_t TField::AsCents() const {
  Variant v = AsVariant();
  if (v.IsNull()) return 0;
  int64_t cents = 0;
  switch (Money::ToCents(v, cents)) {
    case Money::TParse::Ok: return cents;
    case Money::TParse::TooLarge:
      throw EConvertError("O valor do campo '" + fieldName_ + "' passa do maior valor exato: " + v.AsString());
    // Leaves the switch for the throw below it.
    case Money::TParse::NotANumber: break;
  }
  throw EConvertError("'" + v.AsString() + "' não é um valor válido para o campo '" + fieldName_ + "'");
}

int64_t TField::AsInteger() const {
  Variant v = AsVariant();
  return v.IsNull() ? 0 : v.AsInteger();
}

TDateTime TField::AsDateTime() const {
  Variant v = AsVariant();
  return v.IsNull() ? 0.0 : v.AsDateTime();
}

void TField::SetParentComponent(TComponent* p) {
  if (auto* ds = dynamic_cast<TDataSet*>(p)) {
    SetDataSet(ds);
    return;
  }
  TComponent::SetParentComponent(p);
}

TComponent* TField::GetParentComponent() const { return dataSet_; }

const TClassInfo& TStringField::StaticClassInfo() {
  static const TClassInfo info("TStringField", &TField::StaticClassInfo(),
                               [](TComponent* o) { return new TStringField(o); });
  return info;
}

// Having a type from the start matters in Open, which takes the column's type only for fields
// still at ftUnknown.
TStringField::TStringField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftString); }

// ---------------------------------------------------------------- TRowBuffer

void TRowBuffer::Reset(size_t columns) {
  std::allocator<Variant> alloc;
  for (unsigned b = 0; b < blocks_.size(); ++b) {
    const size_t first = FirstRowOf(b), rows = RowsOf(b);
    // Only cells of added rows were constructed. With 3 columns and 20 rows, block 0 destroys 48
    // cells and block 1 only 4 x 3 = 12 of its 96. The test also keeps the unsigned subtraction
    // from wrapping for blocks left empty by Truncate.
    if (rows_ > first) std::destroy_n(blocks_[b], std::min(rows_ - first, rows) * columns_);
    // The size must equal the one allocated, so columns_ may change only after this loop.
    alloc.deallocate(blocks_[b], rows * columns_);
  }
  blocks_.clear();
  blocks_.shrink_to_fit();
  columns_ = columns;
  rows_ = 0;
  next_ = end_ = nullptr;
}

// Append comes here when next_ meets end_: at the start, when a block is full, or after Truncate.
// Row 16 gives block 1, which is allocated with room for 32 rows. After truncating from 20 rows to
// 18, block 1 still exists and next_ simply returns to its third row.
Variant* TRowBuffer::Grow() {
  if (columns_ == 0) return nullptr;
  const unsigned b = BlockOf(rows_);
  const size_t cells = RowsOf(b) * columns_;
  if (b == blocks_.size()) {
    // Reserving first means push_back cannot throw and leak the block just allocated.
    blocks_.reserve(b + 1);
    blocks_.push_back(std::allocator<Variant>().allocate(cells));
  }
  next_ = Slot(rows_);
  end_ = blocks_[b] + cells;
  return next_;
}

void TRowBuffer::Truncate(size_t n) {
  if (n >= rows_) return;
  // Destroys cells from the last row backwards but keeps the blocks, which later rows reuse and
  // Reset frees.
  for (; rows_ > n; --rows_) std::destroy_n(Slot(rows_ - 1), columns_);
  next_ = end_ = nullptr;  // the next row finds its place again
}

// ---------------------------------------------------------------- TDataSet

const TClassInfo& TDataSet::StaticClassInfo() {
  // No factory is given, because the class is abstract.
  static const TClassInfo info("TDataSet", &TComponent::StaticClassInfo());
  return info;
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
  // The derived part is gone already; only the buffers are left to drop.
  for (TField* f : created_) {
    f->dataSet_ = nullptr;
    delete f;
  }
  created_.clear();
  for (TField* f : fields_) f->dataSet_ = nullptr;
  for (TDataSource* s : sources_) s->dataSet_ = nullptr;
}

void TDataSet::Open() {
  if (active_) return;
  exhausted_ = false;
  // Outside the try: when this throws, InternalClose is not called, so an engine must release by
  // itself whatever it had acquired.
  std::vector<ColumnInfo> cols = InternalOpen();
  rows_.Reset(cols.size());  // a closed dataset holds no rows
  try {
    // Ignores case; the first column with the name wins.
    auto column = [&](const std::string& name) {
      for (size_t c = 0; c < cols.size(); ++c)
        if (Sysutils::SameText(cols[c].name, name)) return static_cast<int>(c);
      return -1;
    };
    // These fields have no owner component; created_ records them so that closing deletes them
    // while persistent fields stay attached.
    if (fields_.empty()) {
      for (size_t c = 0; c < cols.size(); ++c) {
        TField* f = cols[c].type == ftString ? new TStringField(nullptr) : new TField(nullptr);
        f->SetFieldName(cols[c].name);
        f->SetDataType(cols[c].type);
        f->SetSize(cols[c].size);
        f->dataSet_ = this;
        fields_.push_back(f);
        created_.push_back(f);
      }
    }
    for (TField* f : fields_) {
      f->column_ = column(f->FieldName());
      if (f->column_ < 0) throw EDatabaseError("Campo '" + f->FieldName() + "' não encontrado");
      if (f->DataType() == ftUnknown) f->SetDataType(cols[static_cast<size_t>(f->column_)].type);
    }
    int batch = FetchBatch();
    int limit = MaxRows();
    // A negative value asks for everything. Batch 100 with limit 30 asks for 30, batch 0 with
    // limit 30 also for 30, and batch 0 without a limit for -1.
    int want = batch <= 0 ? (limit > 0 ? limit : -1) : (limit > 0 ? std::min(batch, limit) : batch);
    if (!FetchRows(rows_, want)) exhausted_ = true;
    // Reaching the limit counts as the end of the result, even if the engine has more rows.
    if (limit > 0 && Fetched() >= limit) {
      rows_.Truncate(static_cast<size_t>(limit));
      exhausted_ = true;
    }
  } catch (...) {
    active_ = true;
    // Undoes the fields, column matches and rows made so far. No event is sent, since watchers
    // were never told of an opening.
    CloseQuietly();
    throw;
  }
  active_ = true;
  cur_ = rows_.Empty() ? -1 : 0;
  eof_ = rows_.Empty();
  // Sent last, so that subscribers can already read the first row.
  Notify(TDataEvent::Opened);
}

// An error from InternalClose is swallowed so that the remaining cleanup still happens. References
// obtained from CellRef end here.
void TDataSet::CloseQuietly() noexcept {
  try {
    InternalClose();
  } catch (...) {
  }
  for (TField* f : created_) {
    fields_.erase(std::remove(fields_.begin(), fields_.end(), f), fields_.end());
    // Cleared before the delete so that the field's destructor does not call DetachField.
    f->dataSet_ = nullptr;
    delete f;
  }
  created_.clear();
  for (TField* f : fields_) f->column_ = -1;
  rows_.Reset(0);
  active_ = false;
  exhausted_ = false;
  cur_ = -1;
  eof_ = true;
}

void TDataSet::Close() {
  if (!active_) return;
  CloseQuietly();
  Notify(TDataEvent::Closed);
}

// FetchRows must add rows or return false, otherwise this loop would not end.
bool TDataSet::EnsureRow(int row) {
  if (row < 0) return false;
  while (Fetched() <= row && !exhausted_) {
    int limit = MaxRows();
    int batch = FetchBatch();
    int want = batch > 0 ? batch : -1;
    if (limit > 0) {
      int left = limit - Fetched();
      if (left <= 0) {
        exhausted_ = true;
        break;
      }
      want = want < 0 ? left : std::min(want, left);
    }
    // Wanting the row itself at once saves many round trips for a list that
    // jumps ahead.
    int gap = row + 1 - Fetched();
    // With 100 rows fetched, batch 100 and limit 250, asking for row 240 gives a gap of 141 and
    // 150 rows left, so one fetch of 141 suffices. Row 400 would ask for the 150 left and then
    // return false.
    if (want > 0 && gap > want) want = limit > 0 ? std::min(gap, limit - Fetched()) : gap;
    try {
      if (!FetchRows(rows_, want)) exhausted_ = true;
    } catch (...) {
      // A failed fetch closes the whole dataset, so callers catching the error find no rows and
      // fields that read null.
      CloseQuietly();
      Notify(TDataEvent::Closed);
      throw;
    }
    if (limit > 0 && Fetched() >= limit) exhausted_ = true;
  }
  return row < Fetched();
}

bool TDataSet::IsEmpty() {
  if (!active_) return true;
  return !EnsureRow(0);
}

void TDataSet::First() {
  if (!active_) return;
  cur_ = EnsureRow(0) ? 0 : -1;
  eof_ = cur_ < 0;
  Notify(TDataEvent::Scrolled);
}

void TDataSet::Next() {
  if (!active_ || eof_) return;
  // At the end the cursor stays on the last row and only eof_ changes, so fields keep showing that
  // row. With 3 rows, the third call leaves cur_ at 2. It still sends Scrolled; later calls send
  // nothing.
  if (EnsureRow(cur_ + 1))
    ++cur_;
  else
    eof_ = true;
  Notify(TDataEvent::Scrolled);
}

int TDataSet::RecordCount() const {
  if (!active_) return 0;
  return exhausted_ ? Fetched() : -1;
}

TField* TDataSet::FindField(const std::string& name) const {
  for (TField* f : fields_)
    if (Sysutils::SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
  if (TField* f = FindField(name)) return f;
  throw EDatabaseError("Campo '" + name + "' não encontrado");
}

// Fields made by Open are in both lists, so any surplus in fields_ is persistent.
bool TDataSet::HasPersistentFields() const { return fields_.size() > created_.size(); }

// Each pass asks for the row just past those fetched, which brings in another batch until the
// result ends.
int TDataSet::RowCount() {
  if (!active_) return 0;
  while (!exhausted_) EnsureRow(Fetched());
  return Fetched();
}

std::vector<std::vector<Variant>> TDataSet::TakeRows() {
  RowCount();
  std::vector<std::vector<Variant>> out(rows_.Rows());
  for (size_t r = 0; r < out.size(); ++r) {
    Variant* cells = rows_.Row(r);
    out[r].assign(std::make_move_iterator(cells), std::make_move_iterator(cells + rows_.Columns()));
  }
  // Frees the moved-from cells. exhausted_ stays true, so nothing is fetched again and RecordCount
  // becomes 0. Watchers are not notified.
  rows_.Reset(rows_.Columns());
  cur_ = -1;
  eof_ = true;
  return out;
}

Variant TDataSet::Cell(int row, int col) { return CellRef(row, col); }

const Variant& TDataSet::CellRef(int row, int col) {
  // Gives the returned reference something lasting to point to when the cell does not exist.
  static const Variant null;
  if (!active_ || col < 0 || col >= FieldCount() || row < 0) return null;
  if (static_cast<size_t>(row) >= rows_.Rows() && !EnsureRow(row)) return null;
  // col counts fields, not result columns. With persistent fields NAME, ID over columns ID, NAME,
  // col 0 reads column 1.
  int c = fields_[static_cast<size_t>(col)]->column_;
  return c >= 0 && static_cast<size_t>(c) < rows_.Columns() ? rows_.Row(static_cast<size_t>(row))[c] : null;
}

void TDataSet::AttachField(TField* f) {
  fields_.push_back(f);
  f->dataSet_ = this;
}

void TDataSet::DetachField(TField* f) {
  fields_.erase(std::remove(fields_.begin(), fields_.end(), f), fields_.end());
  f->dataSet_ = nullptr;
  f->column_ = -1;
}

void TDataSet::Notify(TDataEvent e) {
  // A watcher may detach itself while being told.
  std::vector<TDataSource*> copy = sources_;
  // The second lookup skips sources detached by an earlier callback, comparing only the pointer.
  // Sources attached meanwhile wait for the next event.
  for (TDataSource* s : copy)
    if (std::find(sources_.begin(), sources_.end(), s) != sources_.end()) s->Deliver(e);
}

// ---------------------------------------------------------------- TDataSource

const TClassInfo& TDataSource::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo i("TDataSource", &TComponent::StaticClassInfo(), [](TComponent* o) { return new TDataSource(o); });
    i.Prop<TDataSource>("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet,
                        RefType<TDataSet>{"um conjunto de dados"})
        .Prop<TDataSource>("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled);
    return i;
  }();
  return info;
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() { SetDataSet(nullptr); }

// Changing datasets sends no event, even when the new one is already open; subscribers hear from
// it at its next open, close or move.
void TDataSource::SetDataSet(TDataSet* ds) {
  if (ds == dataSet_) return;
  if (dataSet_) {
    auto& v = dataSet_->sources_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  dataSet_ = ds;
  if (ds) ds->sources_.push_back(this);
}

// Ids are not reused, so unsubscribing an old one cannot remove a newer subscriber.
int TDataSource::Subscribe(std::function<void(TDataEvent)> fn) {
  subs_.emplace_back(nextId_, std::move(fn));
  return nextId_++;
}

void TDataSource::Unsubscribe(int id) {
  subs_.erase(std::remove_if(subs_.begin(), subs_.end(), [id](const auto& p) { return p.first == id; }), subs_.end());
}

void TDataSource::Deliver(TDataEvent e) {
  // Events arriving while disabled are dropped, not kept for later.
  if (!enabled_) return;
  // A callback may subscribe or unsubscribe without disturbing the loop; the change takes effect
  // from the next event.
  auto copy = subs_;
  for (auto& [id, fn] : copy)
    if (fn) fn(e);
}

namespace {
// Runs during static initialization. Each class info is a function-local static, so it is ready
// here whatever the initialization order between source files.
const Classes::ClassRegistration regField(&TField::StaticClassInfo());
const Classes::ClassRegistration regStringField(&TStringField::StaticClassInfo());
const Classes::ClassRegistration regDataSource(&TDataSource::StaticClassInfo());
}  // namespace
