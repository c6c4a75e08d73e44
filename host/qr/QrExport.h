#pragma once
// Reports leaving as data: the report's table as an XLSX workbook or a CSV
// file, row by row as the layout makes them, written through
// Qroutput::TOutputFile (committed only when complete).
#include <memory>
#include <string>

#include "Qrreport.h"

namespace Qrexport {

// CSV as spreadsheets in Brazil read it (";" between fields, "," before the
// cents) or the international form ("," and ".").
enum class TCsvForm { Brazil, International };

// True for a name ending in ".xlsx" or ".csv" (any case).
bool IsSheetFile(const std::string& file);
// A sheet name from a title: at most 31 characters, none of []:*?/\ .
std::string SheetName(const std::string& title);

// The kind comes from the file's extension. Title and header lines go above
// the table, then the captions; Row takes the layout's lines in order;
// Commit finishes the file. Destroyed before Commit, it leaves nothing.
class TSheetExport {
public:
  // header: the definition's header lines with their parameters put in
  // (Qrreport::HeaderLines).
  TSheetExport(const Qrreport::TReportDef& def, const std::vector<std::string>& header, const std::string& file,
               TCsvForm csv);
  ~TSheetExport();
  void Row(const Qrreport::TTableRow& row);
  // The report's chart: a workbook gets a native chart of it, whose series
  // refer to the table's cells; a CSV file has none.
  void Chart(const Qrreport::TChartData& data);
  void Commit();

  struct Writer;

private:
  std::unique_ptr<Writer> w_;
};

}  // namespace Qrexport
