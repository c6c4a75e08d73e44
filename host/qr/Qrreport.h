#pragma once
// The report engine behind the designer dialog: the definition model and its
// reader (docs/reports.md), the layout of pages in millimetres, value formats
// of Brazil, and a plain-text rendering of laid-out pages. No Qt here; the
// painting lives in QrPaint.h.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Db.h"
#include "System.h"

namespace Qrreport {

enum class TAlign { Left, Center, Right };
enum class TTotal { None, Sum, Count };

struct TQueryDef {
  std::string name;
  std::vector<std::string> sql;    // the ADO engine's dialect
  std::vector<std::string> sqlIB;  // the InterBase engine's dialect
  // The ADO dialect as a PostgreSQL server runs it, where it must differ
  // from `sql` (SQLite's date functions); empty: `sql` serves both.
  std::vector<std::string> sqlPG;
  // Declared parameter types (optional); every ":NAME" counts regardless.
  std::vector<std::pair<std::string, TFieldType>> params;
  int line = 0, col = 0;
};

struct TColumnDef {
  std::string name, field, caption, format;
  double width = 0;  // millimetres; 0 shares what the others leave
  TAlign align = TAlign::Left;
  TTotal total = TTotal::None;
  int line = 0, col = 0;
};

struct TGroupDef {
  std::string name, field;
  std::string header;  // text with {FIELD} placeholders; empty: no header line
  std::string footer;  // caption of the subtotal line; empty: no subtotal line
  bool newPage = false;
  int line = 0, col = 0;
};

// A chart drawn from the report's rows after the totals (QrChart.h).
enum class TChartKind { Columns, Bars };
struct TChartDef {
  std::string name, title;
  TChartKind kind = TChartKind::Columns;
  std::string category, value;  // fields of the report's columns
  // The category's text under its column or beside its bar, with
  // placeholders of the row; empty: the category's value in categoryFormat.
  std::string label, categoryFormat;
  int limit = 0;  // bars: the largest `limit`, then one bar for the rest
  std::string restCaption = "Demais ({COUNT})";
  std::string meanCaption;  // empty: no mean line
  // Parameters bounding a date category: every day between them is a
  // category, a day without a row counting zero.
  std::string periodFrom, periodTo;
  int line = 0, col = 0;
};

struct TReportDef {
  std::string file;  // where it was read from (messages)
  std::string name, title, company;
  std::vector<std::string> header;  // lines under the title, with placeholders
  // Lines under the header lines, as they stand: what a run says of its
  // data (a standby's "Dados até ..."). Set by the run, never read from a
  // definition.
  std::vector<std::string> notes;
  bool landscape = false;
  std::string dataSet;  // the query that gives the detail lines
  std::vector<TQueryDef> queries;
  std::vector<TGroupDef> groups;  // outermost first
  std::vector<TColumnDef> columns;
  std::string summary = "Total geral";  // caption of the grand total line
  std::string emptyText = "Nenhum registro encontrado.";
  double fontSize = 8;  // points, detail lines
  std::optional<TChartDef> chart;
};

// The most characters a text printed on a page may have (Title, a Header
// line, SummaryCaption, EmptyText, a column's Caption, a group's Header or
// Footer): several times what the widest page holds on a line. A longer one
// is refused where it stands, before any of it is measured or drawn.
inline constexpr size_t kMaxPageTextChars = 1000;

// Parses a definition; raises EReadError naming the file, line and column.
TReportDef Parse(std::string_view text, const std::string& file);
// Reads and parses a file; a file that cannot be read, that is not a regular
// file or that is larger than Reader::kMaxDefinitionBytes (told before it is
// read) raises EReadError.
TReportDef Load(const std::string& path);

// Every ":NAME" of the report's queries (both dialects) and declared
// parameter, each once in order of first appearance, all null.
void BuildParams(const TReportDef& def, TParams& params);

// The result of one query.
struct TResult {
  std::vector<std::string> columns;
  std::vector<std::vector<Variant>> rows;
  int Column(const std::string& name) const;  // -1 when absent
};

// Value formats. fmt empty: dates dd/mm/yyyy (with the time when there is
// one), numbers with a decimal comma, strings as they are. A mask of '#',
// '0', '.' and ',' is a Brazilian number ("#.##0,00" gives 1.234,56), with
// any other characters kept around it ("R$ #.##0,00", "0,0 %"); a pattern
// with dd, mm, yyyy, yy, hh, nn, ss is a date ("dd/mm/yyyy", "mm/yyyy").
std::string FormatValue(const Variant& v, const std::string& fmt);
std::string FormatNumber(double v, int decimals, bool grouping);
std::string FormatCents(int64_t cents, int decimals, bool grouping);
// What FormatValue takes a format for; a definition's Format must be one of
// the two (a date pattern is tried first).
bool IsDatePattern(const std::string& fmt);
// A date as an engine hands it over: a date, ISO text (SQLite) or a day
// count; false for anything else.
bool ToDateTime(const Variant& v, TDateTime& out);
bool IsNumberMask(const std::string& fmt);

// A laid-out page in millimetres from its top left corner. A Line runs
// from (x, y) to (x + w, y + h); a Box is a filled rectangle with an
// outline.
struct TItem {
  enum class Kind { Text, Line, Box } kind = Kind::Text;
  double x = 0, y = 0, w = 0, h = 0;
  std::string text;
  TAlign align = TAlign::Left;
  bool bold = false;
  double pt = 8;  // font size in points
  double pen = 0.2;     // lines and outlines, millimetres
  int grey = 0;         // a line's grey, a box's fill: 0 black to 255 white
  bool dashed = false;  // lines
  bool chart = false;   // part of a chart: the text rendering leaves it out
};

// What a chart shows: one point per category in the order drawn, each with
// the rows of the report's result that it sums (none for a day without a
// row; the others for the rest bar).
struct TChartPoint {
  std::string label;
  int64_t cents = 0;
  std::vector<int> rows;
  bool rest = false;
};
struct TChartData {
  std::vector<TChartPoint> points;
  bool empty = true;  // no row, or every value zero
  double mean = 0;    // cents, over every point
};
struct TPage {
  std::vector<TItem> items;
};
// The resolution texts are measured at (high enough that hinting no longer
// matters) and the PDF is drawn at: the same one, so that the painter finds
// the font engines the layout loaded.
constexpr int kTextDpi = 1200;

struct TLayout {
  double width = 210, height = 297;  // A4, portrait unless landscape
  // Millimetres per character of the text rendering: 2 at the report's own
  // font size, less when the font was reduced to fit the columns or the
  // columns' texts are narrower on the page than on a grid of 2 mm.
  double charMm = 2.0;
  double pt = 8;  // the detail lines' font size, the definition's unless reduced to fit
  std::vector<TPage> pages;
  std::optional<TChartData> chart;  // the report's chart, also for an export
};

// One line of the report's table as data, for the spreadsheet export: a
// detail line's values as the query gave them; a total line's sums as exact
// cents and counts as integers, null in columns without a total.
struct TTableRow {
  enum class Kind { Detail, GroupHeader, Subtotal, Total } kind = Kind::Detail;
  std::string caption;  // group header and total lines
  std::vector<Variant> cells;  // one per column (detail and total lines)
};
using TRowSink = std::function<void(const TTableRow&)>;

// Lays the report out: page header (company, title, header lines, notes,
// "Página n de m"), column headers, group headers, detail lines, subtotals and grand
// totals. results holds each query's result by name (case-insensitive).
// rowDone is called every few rows of both passes over the rows (measuring,
// then final), done counting over both: total is twice the rows; returning
// false stops (cancel), in either pass. sink
// takes the table's lines of the final pass; keepPages false lays the pages
// out without keeping their items (an export that needs only the lines).
TLayout Layout(const TReportDef& def, const std::map<std::string, TResult>& results, const TParams& params,
               const std::function<bool(int done, int total)>& rowDone = nullptr,
               const TRowSink& sink = nullptr, bool keepPages = true);
// The definition's header lines with their parameters put in, as the page
// shows them: a line whose every placeholder is empty is left out. Besides
// the value formats, "{P_X:lista}" shows a key list (Listas) as its codes,
// "0001, 0002, … e mais 38" when long.
std::vector<std::string> HeaderLines(const TReportDef& def, const TParams& params);
// One of the definition's header lines with its parameters put in, whether
// or not the page leaves it out.
std::string HeaderLine(const TReportDef& def, const TParams& params, size_t i);
std::string KeyListText(const std::string& list);
// A text with placeholders as a group header puts them in: row's columns of
// result (row may be null), {COUNT} as count, else the parameters.
std::string ExpandRowText(const std::string& t, const TResult& result, const std::vector<Variant>* row, long count,
                          const TParams& params);

// One line of text per row of items, columns at 2 mm per character; pages
// separated by a form feed line.
std::string ToText(const TLayout& layout);

}  // namespace Qrreport
