#pragma once
// A report's chart in the workbook: a native chart whose series refer to
// the exported table's cells, through a small sheet of the chart's points.
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "Qrreport.h"

namespace Qrexport {

// detailRows: the sheet row (0-based) of each detail line of the table, in
// the order of the report's result rows. Called once every cell of the
// table is written. Returns the library's first error.
lxw_error WriteChart(lxw_workbook* book, lxw_worksheet* table, const std::string& tableName,
                     const Qrreport::TReportDef& def, const Qrreport::TChartData& data,
                     const std::vector<lxw_row_t>& detailRows, lxw_format* caption, lxw_format* money);

}  // namespace Qrexport
