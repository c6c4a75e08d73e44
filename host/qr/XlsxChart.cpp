#include "XlsxChart.h"

#include <algorithm>

#include "Sysutils.h"
#include "XlsxApi.h"

namespace Qrexport {
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, chart_add_series)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, chart_axis_set_num_format)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, chart_axis_set_reverse)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, chart_legend_set_position)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, chart_series_set_fill)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, chart_series_set_line)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, chart_series_set_name)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, chart_title_set_name)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, workbook_add_chart)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, worksheet_insert_chart_opt)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, worksheet_write_formula_num)

namespace {

const char* const kDataSheet = "Dados do gráfico";
// A formula holds at most 8192 characters.
constexpr size_t kFormulaMax = 8000;

std::string ColumnName(size_t c) {
  std::string s;
  for (size_t n = c + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

// A sheet's name as a formula names it: in quotes, its quotes doubled.
std::string Quoted(const std::string& sheet) {
  std::string q = "'";
  for (char c : sheet) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

// The cells of those sheet rows in the column, runs of rows as ranges.
std::vector<std::string> Ranges(std::vector<lxw_row_t> rows, const std::string& sheet, const std::string& col) {
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> out;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    std::string r = sheet + "!$" + col + "$" + std::to_string(rows[i] + 1);
    if (j > i) r += ":$" + col + "$" + std::to_string(rows[j] + 1);
    out.push_back(std::move(r));
    i = j + 1;
  }
  return out;
}

}  // namespace

lxw_error WriteChart(lxw_workbook* book, lxw_worksheet* table, const std::string& tableName,
                     const Qrreport::TReportDef& def, const Qrreport::TChartData& data,
                     const std::vector<lxw_row_t>& detailRows, lxw_format* caption, lxw_format* money) {
  const Qrreport::TChartDef& c = *def.chart;
  // Nothing to draw: a series needs one cell at least.
  if (data.points.empty()) return LXW_NO_ERROR;
  size_t valueCol = 0;
  for (size_t i = 0; i < def.columns.size(); ++i)
    if (Sysutils::SameText(def.columns[i].field, c.value)) valueCol = i;
  const std::string tableRef = Quoted(tableName), col = ColumnName(valueCol);
  const std::string& valueCaption = def.columns[valueCol].caption.empty() ? c.value : def.columns[valueCol].caption;

  lxw_worksheet* points = workbook_add_worksheet(book, kDataSheet);
  if (!points) return LXW_ERROR_SHEETNAME_ALREADY_USED;
  lxw_error e = worksheet_write_string(points, 0, 0, c.title.empty() ? "Categoria" : c.title.c_str(), caption);
  if (e == LXW_NO_ERROR) e = worksheet_write_string(points, 0, 1, valueCaption.c_str(), caption);
  const lxw_row_t n = static_cast<lxw_row_t>(data.points.size());
  for (lxw_row_t i = 0; i < n && e == LXW_NO_ERROR; ++i) {
    const Qrreport::TChartPoint& p = data.points[i];
    const double value = static_cast<double>(p.cents) / 100.0;
    e = worksheet_write_string(points, i + 1, 0, p.label.c_str(), nullptr);
    if (e != LXW_NO_ERROR) break;
    std::vector<lxw_row_t> rows;
    for (int r : p.rows)
      if (r >= 0 && static_cast<size_t>(r) < detailRows.size()) rows.push_back(detailRows[static_cast<size_t>(r)]);
    if (rows.empty()) {
      // A day without invoices has no line in the table.
      e = worksheet_write_number(points, i + 1, 1, 0, money);
      continue;
    }
    const std::vector<std::string> refs = Ranges(rows, tableRef, col);
    std::string f;
    if (refs.size() == 1 && refs[0].find(':') == std::string::npos) {
      f = "=" + refs[0];
    } else {
      f = "=SUM(";
      for (size_t k = 0; k < refs.size(); ++k) f += (k ? "," : "") + refs[k];
      f += ")";
    }
    if (f.size() > kFormulaMax) {
      // The rest's runs of rows are at most one more than the bars shown,
      // so only a limit of a hundred bars or more, or a table broken by
      // groups, gets here: no formula can name the cells, and the value
      // stands as it is.
      e = worksheet_write_number(points, i + 1, 1, value, money);
      continue;
    }
    e = worksheet_write_formula_num(points, i + 1, 1, f.c_str(), money, value);
  }
  if (e != LXW_NO_ERROR) return e;
  worksheet_set_column(points, 0, 0, 28, nullptr);
  worksheet_set_column(points, 1, 1, 16, nullptr);

  const bool bars = c.kind == Qrreport::TChartKind::Bars;
  lxw_chart* chart = workbook_add_chart(book, bars ? LXW_CHART_BAR : LXW_CHART_COLUMN);
  if (!chart) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  const std::string sheet = Quoted(kDataSheet), last = std::to_string(n + 1);
  lxw_chart_series* s =
      chart_add_series(chart, (sheet + "!$A$2:$A$" + last).c_str(), (sheet + "!$B$2:$B$" + last).c_str());
  if (!s) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  // The categories are texts ("01", "0001 Filial ..."): a reference to
  // strings, which the writer cannot tell from sheets it streams.
  s->categories->has_string_cache = LXW_TRUE;
  chart_series_set_name(s, valueCaption.c_str());
  // As on the page: dark grey with an outline, for a monochrome printer.
  lxw_chart_fill fill{};
  fill.color = 0x595959;
  chart_series_set_fill(s, &fill);
  lxw_chart_line line{};
  line.color = LXW_COLOR_BLACK;
  line.width = 0.75;
  chart_series_set_line(s, &line);
  if (!c.title.empty()) chart_title_set_name(chart, c.title.c_str());
  chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
  chart_axis_set_num_format(chart->y_axis, "#,##0");
  // A bar chart starts at the bottom: the largest goes on top, as on the page.
  if (bars) chart_axis_set_reverse(chart->x_axis);
  lxw_chart_options o{};
  o.x_scale = 2;
  o.y_scale = bars ? 2 : 1.5;
  return worksheet_insert_chart_opt(table, 0, static_cast<lxw_col_t>(def.columns.size() + 1), chart, &o);
}

}  // namespace Qrexport
