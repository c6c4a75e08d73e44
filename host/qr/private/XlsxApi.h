#pragma once
// The spreadsheet writer, opened on the first export (LazyLib.h): a run that
// writes no workbook never maps it, nor the crypto library it brings.
#include <xlsxwriter.h>

#include "LazyLib.h"

namespace Qrexport {
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, format_set_bold)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, format_set_num_format)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, lxw_strerror)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, workbook_add_format)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, workbook_add_worksheet)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, workbook_close)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, workbook_new_opt)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, worksheet_freeze_panes)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, worksheet_set_column)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, worksheet_write_boolean)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, worksheet_write_number)
RTL_LAZY_FUNCTION(XLSXWRITER_SONAME, worksheet_write_string)
}  // namespace Qrexport
