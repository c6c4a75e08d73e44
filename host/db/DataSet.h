#pragma once
// Fields, datasets and data sources of the database layer. No Qt here: the
// screens include this header; the engines sit behind Connection.h.
#include <bit>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Db.h"

class TDataSet;
class TDataSource;

// One column of a dataset. A persistent field is created by a definition (or
// in code) before the dataset opens and chooses which columns are seen and how;
// without persistent fields the dataset creates one field per column on Open
// and frees them on Close.
class TField : public TComponent {
  DECLARE_CLASSINFO(TField)
public:
  explicit TField(TComponent* AOwner);
  ~TField() override;  // leaves its dataset

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& n) { fieldName_ = n; }
  // The column title; the field name while none is given.
  std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const std::string& s) { displayLabel_ = s; }
  // Characters shown in a list; when not given, Size for strings, else 10.
  int DisplayWidth() const;
  void SetDisplayWidth(int w) { displayWidth_ = w; }
  int Size() const { return size_; }
  void SetSize(int s) { size_ = s; }
  const std::string& Origin() const { return origin_; }
  void SetOrigin(const std::string& s) { origin_ = s; }
  const std::string& EditMask() const { return editMask_; }
  void SetEditMask(const std::string& s) { editMask_ = s; }
  bool Visible() const { return visible_; }
  void SetVisible(bool b) { visible_ = b; }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType t) { dataType_ = t; }

  TDataSet* DataSet() const { return dataSet_; }
  // Attaches the field to a dataset (at its end) or detaches it (nullptr).
  // Raises EDatabaseError while the dataset is open.
  void SetDataSet(TDataSet* ds);
  // Position among the dataset's fields; -1 when detached.
  int Index() const;

  // The value in the current record; null when the dataset is closed or empty.
  Variant AsVariant() const;
  std::string AsString() const { return AsVariant().AsString(); }
  double AsFloat() const;
  // The exact amount in cents (Money::ToCents); 0 when null. Raises
  // EConvertError for a value that is no number or past the int64 range.
  int64_t AsCents() const;
  int64_t AsInteger() const;
  TDateTime AsDateTime() const;
  bool IsNull() const { return AsVariant().IsNull(); }

  // A definition nests a persistent field inside its dataset.
  void SetParentComponent(TComponent* p) override;
  TComponent* GetParentComponent() const override;

private:
  friend class TDataSet;
  std::string fieldName_, displayLabel_, origin_, editMask_;
  int displayWidth_ = 0, size_ = 0;
  bool visible_ = true;
  TFieldType dataType_ = ftUnknown;
  TDataSet* dataSet_ = nullptr;
  int column_ = -1;  // column of the result, while open
};

class TStringField : public TField {
  DECLARE_CLASSINFO(TStringField)
public:
  explicit TStringField(TComponent* AOwner);
};

// The fetched rows of a result. A row's cells sit side by side and rows sit in
// blocks that double in size, so a row costs no allocation of its own, a cell
// is made where it stays, and a growing result never moves a cell it holds:
// a reference to a cell stays good while more rows come, until Reset.
class TRowBuffer {
public:
  TRowBuffer() = default;
  TRowBuffer(const TRowBuffer&) = delete;
  TRowBuffer& operator=(const TRowBuffer&) = delete;
  ~TRowBuffer() { Reset(0); }

  // Drops every row and its memory; rows to come have this many cells.
  void Reset(size_t columns);
  size_t Columns() const { return columns_; }
  size_t Rows() const { return rows_; }
  bool Empty() const { return rows_ == 0; }
  // The Columns() cells of row r (r < Rows()).
  const Variant* Row(size_t r) const { return Slot(r); }
  Variant* Row(size_t r) { return Slot(r); }

  // One more row, its cell c made by make(c) in its place. When a cell's
  // making throws, the row is not added.
  template <class Make>
  void Append(Make&& make) {
    Variant* row = next_ != end_ ? next_ : Grow();
    size_t c = 0;
    try {
      for (; c < columns_; ++c) ::new (static_cast<void*>(row + c)) Variant(make(c));
    } catch (...) {
      std::destroy_n(row, c);
      throw;
    }
    ++rows_;
    next_ = row + columns_;
  }
  // Keeps the first n rows.
  void Truncate(size_t n);

private:
  static constexpr unsigned kFirstShift = 4;  // the first block holds 16 rows
  // Block b holds 16 << b rows, and the rows before it are 16 x (2^b - 1).
  static unsigned BlockOf(size_t r) { return static_cast<unsigned>(std::bit_width((r >> kFirstShift) + 1)) - 1; }
  static size_t FirstRowOf(unsigned b) { return ((size_t{1} << b) - 1) << kFirstShift; }
  static size_t RowsOf(unsigned b) { return size_t{1} << (b + kFirstShift); }
  Variant* Slot(size_t r) const {
    if (columns_ == 0) return nullptr;
    const unsigned b = BlockOf(r);
    return blocks_[b] + (r - FirstRowOf(b)) * columns_;
  }
  Variant* Grow();  // the memory of the row after the last, in a new block

  std::vector<Variant*> blocks_;  // raw memory; rows [0, rows_) hold made cells
  size_t columns_ = 0;
  size_t rows_ = 0;
  Variant* next_ = nullptr;  // where the row after the last goes, up to end_
  Variant* end_ = nullptr;
};

// What a data source tells those that watch it.
enum class TDataEvent { Opened, Closed, Scrolled };

// A read-only, buffered result. Rows are fetched from the engine as they are
// asked for (RowCount/Cell/Next), or all at Open when the dataset is told so;
// the cursor moves over the fetched rows.
class TDataSet : public TComponent {
  DECLARE_CLASSINFO(TDataSet)
public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;  // closes; persistent fields and data sources let go

  void Open();
  void Close();
  bool Active() const { return active_; }
  void SetActive(bool b) { b ? Open() : Close(); }

  // True when closed or without rows.
  bool IsEmpty();
  void First();
  void Next();
  bool Eof() const { return eof_; }
  // Rows of the result, or -1 while not known (rows still to be fetched).
  int RecordCount() const;

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Field(int i) const { return fields_.at(static_cast<size_t>(i)); }
  // Case-insensitive; nullptr when there is none.
  TField* FindField(const std::string& name) const;
  // Raises EDatabaseError "Campo 'X' não encontrado".
  TField* FieldByName(const std::string& name) const;
  bool HasPersistentFields() const;

  // Direct access for list views, without moving the cursor: fetches as far as
  // asked. RowCount fetches every row. Cell is null outside the result.
  int RowCount();
  Variant Cell(int row, int col);
  // Cell without the copy, for reading many rows: the value stays where it is
  // until the dataset closes or its rows are taken.
  const Variant& CellRef(int row, int col);
  // Every row of the result, fetched to the end and handed over rather than
  // copied (a report's run holds its rows once); the dataset is left open
  // with no rows. Values are in the order of the result's columns, which is
  // the fields' order when the dataset has no persistent fields.
  std::vector<std::vector<Variant>> TakeRows();

  // Datasets of this host never modify data; read-only ones say so here.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool b) { readOnly_ = b; }
  bool CanModify() const { return false; }

  // Watches of the data sources attached to this dataset.
  const std::vector<TDataSource*>& DataSources() const { return sources_; }

protected:
  // The engine's part. InternalOpen runs the statement and reports the column
  // names and types; FetchRows appends up to max rows (max < 0: all) and
  // returns false once the result is exhausted; InternalClose lets go of it.
  struct ColumnInfo {
    std::string name;
    TFieldType type = ftUnknown;
    int size = 0;
  };
  virtual std::vector<ColumnInfo> InternalOpen() = 0;
  virtual bool FetchRows(TRowBuffer& rows, int max) = 0;
  virtual void InternalClose() = 0;
  // Rows fetched per step while the cursor walks; <= 0 means all at Open.
  virtual int FetchBatch() const { return 0; }
  // Stops fetching after this many rows; 0 means no limit.
  virtual int MaxRows() const { return 0; }

  void Notify(TDataEvent e);
  // Fails the open dataset: closes it without raising again.
  void CloseQuietly() noexcept;

private:
  friend class TField;
  friend class TDataSource;
  bool EnsureRow(int row);  // fetches until row exists; false past the end
  int Fetched() const { return static_cast<int>(rows_.Rows()); }
  void AttachField(TField* f);
  void DetachField(TField* f);

  std::vector<TField*> fields_;
  std::vector<TField*> created_;  // fields made on Open, freed on Close
  std::vector<TDataSource*> sources_;
  TRowBuffer rows_;
  bool active_ = false, exhausted_ = false, readOnly_ = false;
  bool eof_ = true;
  int cur_ = -1;
};

// Links a dataset to the controls that show it.
class TDataSource : public TComponent {
  DECLARE_CLASSINFO(TDataSource)
public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* ds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool b) { enabled_ = b; }

  // Called on open, close and cursor moves of the dataset; returns an id for
  // Unsubscribe.
  int Subscribe(std::function<void(TDataEvent)> fn);
  void Unsubscribe(int id);

private:
  friend class TDataSet;
  void Deliver(TDataEvent e);
  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  int nextId_ = 1;
  std::vector<std::pair<int, std::function<void(TDataEvent)>>> subs_;
};
