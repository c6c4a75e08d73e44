#pragma once
// Charts of a report's rows: the points a chart shows, its value axis and
// its drawing as page items (boxes, lines and texts in millimetres), which
// the report painter turns into vector graphics. No Qt here.
#include <string>
#include <vector>

#include "Qrreport.h"

namespace Qrchart {

// The points of the chart from the report's result: one per row in its
// order, or per day of the period; bars with a limit sorted from the
// largest, the rest summed into one bar (a single one left keeps its own).
Qrreport::TChartData Data(const Qrreport::TChartDef& def, const Qrreport::TResult& result, const TParams& params);

// A value axis from lo to hi (cents, lo <= 0 <= hi): ticks at a round step
// and their labels in the Brazilian form, in reais, thousands or millions,
// whichever makes the longest label shortest ("1.250.000" or "1,25 mi").
struct TAxis {
  int64_t lo = 0, hi = 0;
  std::vector<int64_t> ticks;
  std::vector<std::string> labels;
};
TAxis Axis(int64_t lo, int64_t hi);

// The least height in millimetres the chart is read at, and the most it
// is given.
double MinHeight(const Qrreport::TChartDef& def, const Qrreport::TChartData& data);
double MaxHeight(const Qrreport::TChartDef& def, const Qrreport::TChartData& data);

// The chart inside the rectangle, as items marked `chart`.
void Draw(const Qrreport::TChartDef& def, const Qrreport::TChartData& data, double x, double y, double w, double h,
          std::vector<Qrreport::TItem>& out);

}  // namespace Qrchart
