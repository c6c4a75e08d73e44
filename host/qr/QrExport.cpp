#include "QrExport.h"

#include "XlsxApi.h"
#include "XlsxChart.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "QrOutput.h"
#include "ScratchFolder.h"
#include "Sysutils.h"

namespace Qrexport {

using Qrreport::TColumnDef;
using Qrreport::TReportDef;
using Qrreport::TTableRow;

namespace {
bool HasExt(const std::string& file, const char* ext) {
  const std::string e(ext);
  return file.size() >= e.size() && Sysutils::SameText(file.substr(file.size() - e.size()), e);
}
size_t Chars(const std::string& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
// What a cell shows, for the width of its column.
std::string Shown(const Variant& v, const TColumnDef& c) {
  if (v.kind() == Variant::Kind::Money) return Qrreport::FormatCents(v.Cents(), 2, true);
  return Qrreport::FormatValue(v, c.format);
}

// The serial of the spreadsheets' 1900 date system: 1 is 01/01/1900, and
// 60 the 29/02/1900 that never was, so that from 01/03/1900 on it equals
// the day count of TDateTime (0 on 30/12/1899). No spreadsheet shows a
// serial below 1: false for a date before 1900.
bool SheetSerial(TDateTime d, double& serial) {
  constexpr TDateTime kFirst = 2, kMarch1900 = 61;
  if (d < kFirst) return false;
  serial = d < kMarch1900 ? d - 1 : d;
  return true;
}

// Places after the decimal comma of a number mask ("#.##0,00": 2).
int Places(const std::string& mask) {
  const size_t comma = mask.find(',');
  if (comma == std::string::npos) return 0;
  int n = 0;
  for (size_t i = comma + 1; i < mask.size() && (mask[i] == '0' || mask[i] == '#'); ++i) ++n;
  return n;
}

// A value as the column presents it: what a number mask of two places shows
// is an exact amount in cents, of no places a whole number, and a date
// pattern's value a date, whatever kind the engine handed over.
Variant Typed(const Variant& v, const TColumnDef& c) {
  if (v.IsNull()) return v;
  if (Qrreport::IsDatePattern(c.format)) {
    TDateTime d;
    return Qrreport::ToDateTime(v, d) ? Variant::FromDateTime(d) : v;
  }
  const bool mask = Qrreport::IsNumberMask(c.format);
  if (!mask && !(c.format.empty() && c.total == Qrreport::TTotal::Sum && v.kind() == Variant::Kind::Money)) return v;
  const int places = mask ? Places(c.format) : 2;
  int64_t cents = 0;
  if (places == 2 && Money::ToCents(v, cents) == Money::TParse::Ok) return Variant::FromCents(cents);
  if (places == 0 && Money::ToCents(v, cents) == Money::TParse::Ok && cents % 100 == 0)
    return Variant(static_cast<int64_t>(cents / 100));
  if (v.kind() == Variant::Kind::String) {
    Money::TDecimal d;
    if (!Money::ParseDecimal(v.AsString(), d)) return v;
    return Variant(v.AsFloat());
  }
  return v;
}
}  // namespace

bool IsSheetFile(const std::string& file) { return HasExt(file, ".xlsx") || HasExt(file, ".csv"); }

std::string SheetName(const std::string& title) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < title.size();) {
    size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(title[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    const std::string ch = title.substr(i, n);
    i += n;
    if (ch.size() == 1 && std::string("[]:*?/\\").find(ch[0]) != std::string::npos) continue;
    if (chars == 31) break;
    out += ch;
    ++chars;
  }
  // A name may neither begin nor end with an apostrophe.
  while (!out.empty() && out.front() == '\'') out.erase(0, 1);
  while (!out.empty() && out.back() == '\'') out.pop_back();
  return out.empty() ? "Relatório" : out;
}

struct TSheetExport::Writer {
  explicit Writer(const TReportDef& def) : def(def), widths(def.columns.size(), 0) {}
  virtual ~Writer() = default;
  // A line above the table (title, header lines): one text cell.
  virtual void Line(const std::string& text, bool bold) = 0;
  virtual void Captions() = 0;
  virtual void Row(const TTableRow& row) = 0;
  virtual void Commit() = 0;
  // The report's chart, before Commit; a CSV file has none.
  virtual void Chart(const Qrreport::TChartData&) {}

  void Widen(size_t i, const std::string& shown) { widths[i] = std::max(widths[i], Chars(shown)); }

  const TReportDef& def;
  std::vector<size_t> widths;
};

namespace {

// The caption of a total or group header line goes into the first column
// that holds no figure of the line.
size_t CaptionColumn(const TTableRow& row) {
  for (size_t i = 0; i < row.cells.size(); ++i)
    if (row.cells[i].IsNull()) return i;
  return 0;
}

// ---------------------------------------------------------------- CSV

class CsvWriter : public TSheetExport::Writer {
public:
  CsvWriter(const TReportDef& def, const std::string& file, TCsvForm form)
      : Writer(def), out_(file), sep_(form == TCsvForm::Brazil ? ';' : ','), dec_(form == TCsvForm::Brazil ? ',' : '.'),
        datePattern_(form == TCsvForm::Brazil ? "dd/mm/yyyy" : "yyyy-mm-dd") {}

  void Line(const std::string& text, bool) override { Record({text}); }
  void Captions() override {
    Record({});
    std::vector<std::string> f;
    for (const TColumnDef& c : def.columns) f.push_back(c.caption);
    Record(f);
  }
  void Row(const TTableRow& row) override {
    std::vector<std::string> f(def.columns.size());
    if (row.kind == TTableRow::Kind::GroupHeader) {
      f[0] = row.caption;
    } else {
      for (size_t i = 0; i < row.cells.size(); ++i) f[i] = Text(Typed(row.cells[i], def.columns[i]));
      if (row.kind != TTableRow::Kind::Detail) f[CaptionColumn(row)] = row.caption;
    }
    Record(f);
  }
  void Commit() override { out_.Commit(); }

private:
  // Exact figures: money from its cents, never through a double.
  std::string Text(const Variant& v) const {
    std::string s;
    switch (v.kind()) {
      case Variant::Kind::Null: return "";
      case Variant::Kind::Money: s = Money::CentsToText(v.Cents()); break;
      case Variant::Kind::Float: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", v.AsFloat());
        s = buf;
        break;
      }
      case Variant::Kind::DateTime: return Qrreport::FormatValue(v, datePattern_);
      case Variant::Kind::String: return v.AsString();
      default: return v.AsString();
    }
    std::replace(s.begin(), s.end(), '.', dec_);
    return s;
  }
  // RFC 4180: a field with the separator, a quote or a line break is quoted,
  // its quotes doubled; records end in CRLF.
  void Record(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) line += sep_;
      const std::string& f = fields[i];
      if (f.find_first_of(std::string{sep_, '"', '\r', '\n'}) == std::string::npos) {
        line += f;
        continue;
      }
      line += '"';
      for (char c : f) line += c == '"' ? std::string("\"\"") : std::string(1, c);
      line += '"';
    }
    line += "\r\n";
    if (out_.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size())) out_.Commit();
  }

  Qroutput::TOutputFile out_;
  char sep_, dec_;
  std::string datePattern_;
};

// ---------------------------------------------------------------- XLSX

// The library's constant-memory row file, put in place of the one it made:
// the library writes every row into it through stdio, never looks at the
// result, and at the end copies it into the sheet's XML file, whose writes
// it does not look at either. Here every write reaches the descriptor with
// its reason kept, the copy's destination is flushed and checked as the
// copy reads, and the end of the sheet, which the library writes after the
// copy, must find room under the file size limit and on the disk.
class RowFile {
public:
  RowFile(lxw_worksheet* sheet, const std::string& folder) : sheet_(sheet) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      std::string name = folder + "/linhas-XXXXXX";
      fd_ = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd_ >= 0) ::unlink(name.c_str());
    }
    if (fd_ < 0) throw Exception(std::string("Não foi possível criar o arquivo de linhas da planilha: ") + std::strerror(errno));
    static const cookie_io_functions_t io{&RowFile::Read, &RowFile::Write, &RowFile::Seek, &RowFile::Close};
    FILE* f = fopencookie(this, "w+", io);
    if (!f) {
      ::close(fd_);
      throw Exception(std::string("Não foi possível criar o arquivo de linhas da planilha: ") + std::strerror(errno));
    }
    // The library's own is still empty: nothing is lost in the exchange. It
    // writes the rows through the sheet's file, which is the row file until
    // the workbook is assembled.
    FILE* own = sheet_->optimize_tmpfile;
    if (sheet_->file == own) sheet_->file = f;
    if (own) std::fclose(own);
    sheet_->optimize_tmpfile = file_ = f;
  }
  // After the workbook is closed. The library closes the row file once it
  // has copied it; one it never copied is still open.
  ~RowFile() {
    if (fd_ < 0) return;
    // The sheet is gone with the workbook: nothing of it is looked at now.
    abandoned_ = true;
    std::fclose(file_);
  }
  RowFile(const RowFile&) = delete;
  RowFile& operator=(const RowFile&) = delete;

  // What the rows written so far have met: "" while all is well. Called on
  // the thread that writes the rows.
  std::string Check() {
    if (std::fflush(file_) != 0) Keep(errno);
    return Reason();
  }
  std::string Reason() const {
    const int e = error_.load();
    return e ? std::strerror(e) : std::string();
  }

private:
  static constexpr off_t kEndOfSheet = 64 * 1024;

  void Keep(int e) {
    int none = 0;
    error_.compare_exchange_strong(none, e ? e : EIO);
  }
  // The copy's destination, the sheet's XML file, as far as written.
  void CheckSheetFile() {
    FILE* out = sheet_->file;
    if (!out || out == file_) return;
    if (std::fflush(out) != 0 || std::ferror(out)) Keep(errno);
  }
  void CheckRoomForTheEnd() {
    FILE* out = sheet_->file;
    if (!out || out == file_) return;
    const off_t at = ::lseek(fileno(out), 0, SEEK_CUR);
    rlimit r{};
    if (at >= 0 && ::getrlimit(RLIMIT_FSIZE, &r) == 0 && r.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(at) + kEndOfSheet > r.rlim_cur)
      Keep(EFBIG);
    struct statvfs v {};
    if (::fstatvfs(fileno(out), &v) == 0 && static_cast<off_t>(v.f_bavail * v.f_frsize) < kEndOfSheet) Keep(ENOSPC);
  }

  static ssize_t Write(void* self, const char* data, size_t len) {
    auto* me = static_cast<RowFile*>(self);
    size_t done = 0;
    while (done < len) {
      const ssize_t n = ::write(me->fd_, data + done, len - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        me->Keep(n < 0 ? errno : ENOSPC);
        return done ? static_cast<ssize_t>(done) : -1;
      }
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }
  static ssize_t Read(void* self, char* data, size_t len) {
    auto* me = static_cast<RowFile*>(self);
    me->CheckSheetFile();
    ssize_t n;
    do n = ::read(me->fd_, data, len);
    while (n < 0 && errno == EINTR);
    if (n < 0) me->Keep(errno);
    return n;
  }
  static int Seek(void* self, off64_t* pos, int whence) {
    const off_t r = ::lseek(static_cast<RowFile*>(self)->fd_, *pos, whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
  }
  // Closed by the library right after the copy: the sheet's file then holds
  // every row, and only its end is still to come.
  static int Close(void* self) {
    auto* me = static_cast<RowFile*>(self);
    if (!me->abandoned_) {
      me->CheckSheetFile();
      me->CheckRoomForTheEnd();
    }
    ::close(me->fd_);
    me->fd_ = -1;
    return 0;
  }

  lxw_worksheet* sheet_;
  FILE* file_ = nullptr;
  int fd_ = -1;
  bool abandoned_ = false;
  std::atomic<int> error_{0};
};

// The table's cells go to libxlsxwriter on a thread of their own, so that
// its XML writing overlaps the fetch and the layout. Only that thread calls
// the library while it runs; the first failure stops it and is handed back
// to the next call of the layout's side.
class CellWriter {
public:
  struct Cell {
    lxw_row_t row;
    lxw_col_t col;
    enum class Kind : unsigned char { Number, Text, Boolean } kind;
    double number;
    std::string text;
    lxw_format* format;
  };

  CellWriter(lxw_worksheet* sheet, RowFile& rows) : sheet_(sheet), rows_(rows), thread_([this] { Run(); }) {}
  // Abandoned: what is still queued is dropped.
  ~CellWriter() { Stop(true); }

  // Kept until a batch is full; then queued, waiting while the queue is full.
  void Add(Cell&& c) {
    batch_.push_back(std::move(c));
    if (batch_.size() >= kBatch) Flush();
  }
  // Everything written, or the first failure's reason ("" if none).
  std::string Finish() {
    Flush();
    Stop(false);
    return error_;
  }
  // The first failure's reason so far, without waiting.
  std::string Error() {
    std::lock_guard<std::mutex> l(m_);
    return error_;
  }

private:
  static constexpr size_t kBatch = 1024, kQueued = 8;

  void Flush() {
    if (batch_.empty()) return;
    std::unique_lock<std::mutex> l(m_);
    space_.wait(l, [this] { return queue_.size() < kQueued || !error_.empty(); });
    if (error_.empty()) queue_.push_back(std::move(batch_));
    batch_ = {};
    batch_.reserve(kBatch);
    work_.notify_one();
  }
  void Stop(bool discard) {
    {
      std::lock_guard<std::mutex> l(m_);
      if (discard) queue_.clear();
      done_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  void Run() {
    for (;;) {
      std::vector<Cell> cells;
      {
        std::unique_lock<std::mutex> l(m_);
        work_.wait(l, [this] { return !queue_.empty() || done_; });
        if (queue_.empty()) return;
        cells = std::move(queue_.front());
        queue_.pop_front();
      }
      space_.notify_one();
      lxw_error e = LXW_NO_ERROR;
      for (const Cell& c : cells) {
        switch (c.kind) {
          case Cell::Kind::Number: e = worksheet_write_number(sheet_, c.row, c.col, c.number, c.format); break;
          case Cell::Kind::Text: e = worksheet_write_string(sheet_, c.row, c.col, c.text.c_str(), c.format); break;
          case Cell::Kind::Boolean: e = worksheet_write_boolean(sheet_, c.row, c.col, c.number != 0, c.format); break;
        }
        if (e != LXW_NO_ERROR) break;
      }
      const std::string reason = e != LXW_NO_ERROR ? std::string(lxw_strerror(e)) : rows_.Check();
      if (!reason.empty()) {
        std::lock_guard<std::mutex> l(m_);
        error_ = reason;
        queue_.clear();
        space_.notify_all();
        return;
      }
    }
  }

  lxw_worksheet* sheet_;
  RowFile& rows_;
  std::vector<Cell> batch_;
  std::mutex m_;
  std::condition_variable work_, space_;
  std::deque<std::vector<Cell>> queue_;
  bool done_ = false;
  std::string error_;
  std::thread thread_;
};

class XlsxWriter : public TSheetExport::Writer {
public:
  XlsxWriter(const TReportDef& def, const std::string& file) : Writer(def), file_(file) {
    temp_ = dir_.Path() + "/planilha.xlsx";
    tmpdir_ = dir_.Path();
    lxw_workbook_options o{};
    // Rows go to disk as they are written: a large report is never held whole.
    o.constant_memory = LXW_TRUE;
    o.tmpdir = tmpdir_.data();
    o.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(temp_.c_str(), &o);
    if (!book_) throw Exception("Não foi possível criar a planilha '" + file_ + "'");
    sheet_ = workbook_add_worksheet(book_, SheetName(def.title).c_str());
    if (!sheet_) Fail("nome de planilha inválido");
    rows_ = std::make_unique<RowFile>(sheet_, tmpdir_);
    bold_ = Format(true, nullptr);
    money_ = Format(false, "#,##0.00");
    moneyBold_ = Format(true, "#,##0.00");
    date_ = Format(false, "dd/mm/yyyy");
    dateBold_ = Format(true, "dd/mm/yyyy");
    int_ = Format(false, "#,##0");
    intBold_ = Format(true, "#,##0");
    text_ = Format(false, "@");
    textBold_ = Format(true, "@");
  }
  ~XlsxWriter() override {
    cells_.reset();
    // Never committed: the temporary folder goes, and nothing reached the target.
    if (book_) workbook_close(book_);
  }

  void Line(const std::string& text, bool bold) override {
    Check(worksheet_write_string(sheet_, row_++, 0, text.c_str(), bold ? bold_ : nullptr));
  }
  void Captions() override {
    ++row_;
    for (size_t i = 0; i < def.columns.size(); ++i) {
      Check(worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(i), def.columns[i].caption.c_str(), bold_));
      Widen(i, def.columns[i].caption);
    }
    worksheet_freeze_panes(sheet_, ++row_, 0);
  }
  void Row(const TTableRow& row) override {
    if (!cells_) cells_ = std::make_unique<CellWriter>(sheet_, *rows_);
    if (const std::string r = cells_->Error(); !r.empty()) Fail(r);
    const bool bold = row.kind != TTableRow::Kind::Detail;
    if (def.chart && row.kind == TTableRow::Kind::Detail) details_.push_back(row_);
    if (row.kind == TTableRow::Kind::GroupHeader) {
      Text(row_++, 0, row.caption, bold_);
      return;
    }
    const size_t cap = row.kind == TTableRow::Kind::Detail ? row.cells.size() : CaptionColumn(row);
    for (size_t i = 0; i < row.cells.size(); ++i) {
      const lxw_col_t c = static_cast<lxw_col_t>(i);
      if (i == cap) {
        Text(row_, c, row.caption, bold_);
        continue;
      }
      const Variant v = Typed(row.cells[i], def.columns[i]);
      if (v.IsNull()) continue;
      Widen(i, Shown(v, def.columns[i]));
      switch (v.kind()) {
        // Cells hold doubles: cents / 100 is the nearest double to the exact
        // amount, which the 15 digits a spreadsheet shows give back exactly
        // for any amount under 2^53 cents (about 9 x 10^13 reais).
        case Variant::Kind::Money:
          Number(row_, c, static_cast<double>(v.Cents()) / 100.0, bold ? moneyBold_ : money_);
          break;
        case Variant::Kind::Integer:
          Number(row_, c, static_cast<double>(v.AsInteger()), bold ? intBold_ : int_);
          break;
        case Variant::Kind::Float: {
          const bool cents = Qrreport::IsNumberMask(def.columns[i].format) && def.columns[i].format.find(',') != std::string::npos;
          Number(row_, c, v.AsFloat(), cents ? (bold ? moneyBold_ : money_) : bold ? bold_ : nullptr);
          break;
        }
        case Variant::Kind::DateTime:
          if (double serial = 0; SheetSerial(v.AsDateTime(), serial))
            Number(row_, c, serial, bold ? dateBold_ : date_);
          else
            Text(row_, c, Qrreport::FormatValue(v, Qrreport::IsDatePattern(def.columns[i].format) ? def.columns[i].format : "dd/mm/yyyy"),
                 bold ? textBold_ : text_);
          break;
        case Variant::Kind::Boolean:
          cells_->Add({row_, c, CellWriter::Cell::Kind::Boolean, v.AsBoolean() ? 1.0 : 0.0, {}, bold ? bold_ : nullptr});
          break;
        default:
          Text(row_, c, v.AsString(), bold ? textBold_ : text_);
      }
    }
    ++row_;
  }
  void Commit() override {
    if (cells_) {
      const std::string reason = cells_->Finish();
      cells_.reset();
      if (!reason.empty()) Fail(reason);
    }
    if (chart_ && def.chart)
      Check(WriteChart(book_, sheet_, SheetName(def.title), def, *chart_, details_, bold_, money_));
    for (size_t i = 0; i < widths.size(); ++i)
      worksheet_set_column(sheet_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                           static_cast<double>(std::min<size_t>(widths[i] + 2, 80)), nullptr);
    // The library tells a failed file operation only by its kind (ZIP_ERRNO
    // and the like); the reason is then errno, of this thread, left by it.
    errno = 0;
    const lxw_error e = workbook_close(book_);
    const int zipErrno = errno;
    book_ = nullptr;
    if (!rows_->Reason().empty()) Fail(rows_->Reason());
    const bool fileError = e >= LXW_ERROR_CREATING_XLSX_FILE && e <= LXW_ERROR_ZIP_CLOSE && e != LXW_ERROR_ZIP_PARAMETER_ERROR;
    if (e != LXW_NO_ERROR) Fail(fileError && zipErrno ? std::strerror(zipErrno) : lxw_strerror(e));
    QFile in(QString::fromStdString(temp_));
    if (!in.open(QIODevice::ReadOnly)) throw Exception("Não foi possível ler a planilha temporária: " + in.errorString().toStdString());
    Qroutput::TOutputFile out(file_);
    while (!in.atEnd()) {
      const QByteArray chunk = in.read(1 << 16);
      if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
        throw Exception("Não foi possível ler a planilha temporária: " + in.errorString().toStdString());
      if (out.write(chunk) != chunk.size()) break;  // Commit names the reason
    }
    out.Commit();
  }

  void Chart(const Qrreport::TChartData& data) override { chart_ = data; }

private:
  void Number(lxw_row_t r, lxw_col_t c, double v, lxw_format* f) {
    cells_->Add({r, c, CellWriter::Cell::Kind::Number, v, {}, f});
  }
  void Text(lxw_row_t r, lxw_col_t c, const std::string& v, lxw_format* f) {
    cells_->Add({r, c, CellWriter::Cell::Kind::Text, 0, v, f});
  }
  lxw_format* Format(bool bold, const char* numFormat) {
    lxw_format* f = workbook_add_format(book_);
    if (bold) format_set_bold(f);
    if (numFormat) format_set_num_format(f, numFormat);
    return f;
  }
  void Check(lxw_error e) {
    if (e != LXW_NO_ERROR) Fail(lxw_strerror(e));
  }
  [[noreturn]] void Fail(const std::string& reason) {
    throw Exception("Não foi possível gravar o arquivo '" + file_ + "': " + reason);
  }

  std::string file_, temp_, tmpdir_;
  Rtl::TScratchFolder dir_;
  lxw_workbook* book_ = nullptr;
  // Destroyed after the workbook is closed.
  std::unique_ptr<RowFile> rows_;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format *bold_, *money_, *moneyBold_, *date_, *dateBold_, *int_, *intBold_, *text_, *textBold_;
  lxw_row_t row_ = 0;
  // From the first row of the table to Commit.
  std::unique_ptr<CellWriter> cells_;
  // Where each detail line went, for the chart's formulas: a row number per
  // line, and only in a report with a chart.
  std::vector<lxw_row_t> details_;
  std::optional<Qrreport::TChartData> chart_;
};

}  // namespace

TSheetExport::TSheetExport(const TReportDef& def, const std::vector<std::string>& header, const std::string& file,
                           TCsvForm csv) {
  if (HasExt(file, ".xlsx")) w_ = std::make_unique<XlsxWriter>(def, file);
  else if (HasExt(file, ".csv")) w_ = std::make_unique<CsvWriter>(def, file, csv);
  else throw Exception("A planilha '" + file + "' deve ter a extensão .xlsx ou .csv");
  w_->Line(def.title, true);
  for (const std::string& h : header) w_->Line(h, false);
  w_->Captions();
}

TSheetExport::~TSheetExport() = default;

void TSheetExport::Row(const TTableRow& row) { w_->Row(row); }
void TSheetExport::Chart(const Qrreport::TChartData& data) { w_->Chart(data); }
void TSheetExport::Commit() { w_->Commit(); }

}  // namespace Qrexport
