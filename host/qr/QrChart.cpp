/*
 * Turns the rows of a report result into a chart in two stages. Data first reduces the rows to
 * labelled points in cents, either one per row or one per day of a period, and works out their
 * mean and whether there is anything to show. MinHeight and MaxHeight size the chart from those
 * points, and Draw then lays them out in a rectangle the caller chose. Draw takes its value scale
 * from Axis, which picks round ticks and the shortest labels for them. Amounts stay whole cents
 * until they become positions, so sums are not subject to rounding; lengths are millimetres and
 * text sizes are points.
 */
#include "QrChart.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Classes.h"
#include "Sysutils.h"

namespace Qrchart {

using Qrreport::TChartData;
using Qrreport::TChartDef;
using Qrreport::TChartKind;
using Qrreport::TChartPoint;
using Qrreport::TItem;

namespace {

int64_t CentsOf(const Variant& v) {
  int64_t c = 0;
  // A value that is no number (null, text) draws nothing, as it adds
  // nothing to the totals.
  return Money::ToCents(v, c) == Money::TParse::Ok ? c : 0;
}

// Throws at the chart's own position in the definition when the column is absent, so callers may
// index a row with the returned value without testing it for -1.
int Field(const Qrreport::TResult& r, const std::string& name, const TChartDef& def) {
  const int i = r.Column(name);
  if (i < 0)
    throw EReadError("O campo '" + name + "' do gráfico '" + def.name + "' não está no resultado", def.line, def.col);
  return i;
}

// A label template wins over the category column. Points made per day of a period do not come
// through here: their labels come from the day itself.
std::string LabelOf(const TChartDef& def, const Qrreport::TResult& r, const std::vector<Variant>& row, int cat,
                    const TParams& params) {
  if (!def.label.empty()) return Qrreport::ExpandRowText(def.label, r, &row, 0, params);
  return Qrreport::FormatValue(row[static_cast<size_t>(cat)], def.categoryFormat);
}

// False when the parameter is absent, null or no date. The time of day is cut off, so two such
// days differ by a whole number.
bool ParamDay(const TParams& params, const std::string& name, TDateTime& day) {
  const TParam* p = params.FindParam(name);
  if (!p || p->Value().IsNull() || !Qrreport::ToDateTime(p->Value(), day)) return false;
  day = Sysutils::DateOf(day);
  return true;
}

}  // namespace

// Both columns are resolved before any row is looked at, so a wrong field name fails even on an
// empty result.
TChartData Data(const TChartDef& def, const Qrreport::TResult& result, const TParams& params) {
  TChartData d;
  const int cat = Field(result, def.category, def), val = Field(result, def.value, def);
  const auto& rows = result.rows;
  TDateTime from = 0, to = 0;
  // The daily form needs both parameters, in order and less than 3660 days apart, which bounds the
  // points at 3660. When one condition fails the chart falls back to one point per row instead of
  // failing.
  if (!def.periodFrom.empty() && ParamDay(params, def.periodFrom, from) && ParamDay(params, def.periodTo, to) &&
      to >= from && to - from < 3660) {
    // Every day of the period, in order; rows of the same day add up.
    const std::string fmt = def.categoryFormat.empty() ? "dd" : def.categoryFormat;
    // Both ends are included: a period from the 1st to the 3rd makes three points, and a day
    // without rows stays at zero.
    for (TDateTime day = from; day <= to; day += 1) {
      TChartPoint p;
      p.label = Qrreport::FormatValue(Variant::FromDateTime(day), fmt);
      d.points.push_back(std::move(p));
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      TDateTime t;
      if (!Qrreport::ToDateTime(rows[r][static_cast<size_t>(cat)], t)) continue;
      // The index of the row's day, rounded to the nearest whole: a row two days after the start
      // gives 2, whatever its time of day.
      const double k = std::floor(Sysutils::DateOf(t) - from + 0.5);
      // A row outside the period is left out; the day before the start gives -1. The test must
      // precede the cast, as converting a negative or NaN double to size_t is undefined.
      if (!(k >= 0 && k < static_cast<double>(d.points.size()))) continue;  // NaN too
      TChartPoint& p = d.points[static_cast<size_t>(k)];
      Money::AddCents(p.cents, CentsOf(rows[r][static_cast<size_t>(val)]));
      p.rows.push_back(static_cast<int>(r));
    }
  } else {
    for (size_t r = 0; r < rows.size(); ++r) {
      TChartPoint p;
      p.label = LabelOf(def, result, rows[r], cat, params);
      p.cents = CentsOf(rows[r][static_cast<size_t>(val)]);
      p.rows.push_back(static_cast<int>(r));
      d.points.push_back(std::move(p));
    }
  }
  // With a limit of 5, six points are all kept and merely sorted below, while seven become the
  // five largest plus one point summing the other two. A summed point thus stands for at least
  // two.
  if (def.limit > 0 && d.points.size() > static_cast<size_t>(def.limit) + 1) {
    // Stable, so points of equal value keep the order the result gave them.
    std::stable_sort(d.points.begin(), d.points.end(),
                     [](const TChartPoint& a, const TChartPoint& b) { return a.cents > b.cents; });
    TChartPoint rest;
    rest.rest = true;
    for (size_t i = static_cast<size_t>(def.limit); i < d.points.size(); ++i) {
      Money::AddCents(rest.cents, d.points[i].cents);
      rest.rows.insert(rest.rows.end(), d.points[i].rows.begin(), d.points[i].rows.end());
    }
    // Counted before the resize below drops these points: 7 points under a limit of 5 give 2.
    const long others = static_cast<long>(d.points.size()) - def.limit;
    rest.label = Qrreport::ExpandRowText(def.restCaption, result, nullptr, others, params);
    d.points.resize(static_cast<size_t>(def.limit));
    // The summed point goes last even when it is larger than the points before it.
    d.points.push_back(std::move(rest));
  } else if (def.limit > 0) {
    std::stable_sort(d.points.begin(), d.points.end(),
                     [](const TChartPoint& a, const TChartPoint& b) { return a.cents > b.cents; });
  }
  // Summed as a double, since the points together may exceed what int64_t holds.
  double sum = 0;
  for (const TChartPoint& p : d.points) {
    sum += static_cast<double>(p.cents);
    // One nonzero point is enough to clear the flag, so points of 500 and -500 cents do not count
    // as empty although they add up to zero.
    d.empty = d.empty && p.cents == 0;
  }
  // The mean is per point, not per row: 300 cents on one day of a three-day period give 100.
  d.mean = d.points.empty() ? 0 : sum / static_cast<double>(d.points.size());
  return d;
}

// ---------------------------------------------------------------- axis

namespace {

// The label of a tick in units of 10^(2 + 3u) cents (reais, mil, mi), or
// empty when it needs more than two decimals there.
std::string TickLabel(int64_t cents, int u) {
  // Zero fits every unit and takes no suffix, so it never rules a unit out.
  if (cents == 0) return "0";
  int64_t unit = 100;
  for (int i = 0; i < u; ++i) unit *= 1000;
  // By division only: a tick may be near the largest amount there is.
  for (int d = 0; d <= 2; ++d) {
    // For 125000000 cents and u = 2 the unit is 100000000; places of 100000000 and 10000000 leave
    // a remainder, 1000000 does not, so n is 125 and the label "1,25 mi".
    int64_t place = unit;  // cents in the label's last place
    for (int i = 0; i < d; ++i) place /= 10;
    if (cents % place != 0) continue;
    const int64_t n = cents / place;
    // FormatCents takes hundredths, so n is scaled back to them: 3 with no decimals is passed as
    // 300.
    int64_t back = 1;
    for (int i = d; i < 2; ++i) back *= 10;
    const char* suffix = u == 0 ? "" : u == 1 ? " mil" : " mi";
    return Qrreport::FormatCents(n * back, d, true) + suffix;
  }
  return "";
}

}  // namespace

TAxis Axis(int64_t lo, int64_t hi) {
  TAxis a;
  // Zero is forced into the range, as columns and bars grow from it.
  a.lo = std::min<int64_t>(lo, 0);
  a.hi = std::max<int64_t>(hi, 0);
  const double span = static_cast<double>(a.hi) - static_cast<double>(a.lo);
  if (span <= 0) {
    a.ticks = {0};
    a.labels = {"0"};
    return a;
  }
  // About five steps of 1, 2, 2.5 or 5 times a power of ten, never below a
  // cent.
  const double raw = span / 5;
  double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * mag >= raw) {
      step = m * mag;
      break;
    }
  // The upper bound keeps llround within int64_t. The lower one keeps s from being zero in the
  // divisions below: a span of one cent gives a step of about 0.2, which rounds to 0.
  const int64_t s = std::max<int64_t>(1, static_cast<int64_t>(std::llround(std::min(step, 4e18))));
  // Multiples of the step inside the range, never past it (no overflow).
  for (int64_t k = a.lo / s, last = a.hi / s; k <= last; ++k) a.ticks.push_back(k * s);
  // Units of reais can show any whole cent in two decimals, so u = 0 always yields a full set of
  // labels. A unit with an unlabelled tick stays at SIZE_MAX and cannot win, and on a tie the
  // smaller unit stays.
  size_t best = SIZE_MAX;
  for (int u = 0; u <= 2; ++u) {
    std::vector<std::string> labels;
    size_t longest = 0;
    for (int64_t t : a.ticks) {
      labels.push_back(TickLabel(t, u));
      if (labels.back().empty()) longest = SIZE_MAX;
      else longest = std::max(longest, labels.back().size());
    }
    if (longest < best) {
      best = longest;
      a.labels = std::move(labels);
    }
  }
  return a;
}

// ---------------------------------------------------------------- drawing

namespace {

constexpr double kTitleH = 6, kLegendH = 4.5, kAxisPt = 6.5;
// The advance of a figure of DejaVu Sans, per point: labels are measured by
// their characters, which their figures are most of.
constexpr double kCharMmPerPt = 0.22;
constexpr int kBarGrey = 90;   // dark enough to print as a solid on any printer
constexpr int kGridGrey = 190;

double TextMm(const std::string& s, double pt) {
  // Characters, not bytes: labels may hold accents.
  size_t n = 0;
  // In UTF-8 every byte of a character after its first has the form 10xxxxxx, which is what the
  // mask leaves out.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return static_cast<double>(n) * pt * kCharMmPerPt;
}

// Appends to the caller's vector in call order and marks each item as part of the chart. It holds
// a reference, so the vector must outlive it.
struct Painter {
  std::vector<TItem>& out;
  void Text(double x, double y, double w, double h, const std::string& s, Qrreport::TAlign a, double pt,
            bool bold = false) {
    TItem it;
    it.x = x, it.y = y, it.w = w, it.h = h, it.text = s, it.align = a, it.pt = pt, it.bold = bold, it.chart = true;
    out.push_back(std::move(it));
  }
  void Line(double x0, double y0, double x1, double y1, double pen, int grey, bool dashed = false) {
    TItem it;
    it.kind = TItem::Kind::Line;
    // A line's w and h are offsets to its end point, so a horizontal line has h = 0.
    it.x = x0, it.y = y0, it.w = x1 - x0, it.h = y1 - y0, it.pen = pen, it.grey = grey, it.dashed = dashed;
    it.chart = true;
    out.push_back(std::move(it));
  }
  void Box(double x, double y, double w, double h) {
    TItem it;
    it.kind = TItem::Kind::Box;
    it.x = x, it.y = y, it.w = w, it.h = h, it.grey = kBarGrey, it.pen = 0.15, it.chart = true;
    out.push_back(std::move(it));
  }
};

std::string MeanText(const TChartDef& def, const TChartData& data) {
  return def.meanCaption + ": " +
         Qrreport::FormatCents(static_cast<int64_t>(std::llround(data.mean)), 2, true);
}

}  // namespace

// For bars this leaves each category slightly over 3.6 mm after Draw takes its margins: ten bars
// get 50 mm, of which 38 are plot.
double MinHeight(const TChartDef& def, const TChartData& data) {
  if (data.empty) return kTitleH + 16;
  if (def.kind == TChartKind::Bars) return kTitleH + 8 + 3.6 * static_cast<double>(data.points.size());
  return 70;
}

double MaxHeight(const TChartDef& def, const TChartData& data) {
  if (data.empty) return kTitleH + 16;
  if (def.kind == TChartKind::Bars) return kTitleH + 8 + 6.5 * static_cast<double>(data.points.size());
  return 100;
}

void Draw(const TChartDef& def, const TChartData& data, double x, double y, double w, double h,
          std::vector<TItem>& out) {
  Painter p{out};
  p.Text(x, y, w, kTitleH, def.title, Qrreport::TAlign::Center, 9, true);
  double top = y + kTitleH;
  // The divisions by span and by the number of points further down need a nonzero value, so an
  // empty chart must leave here.
  if (data.empty) {
    p.Text(x, top + 4, w, 8, "Sem faturamento no período", Qrreport::TAlign::Center, 9);
    return;
  }
  const bool mean = !def.meanCaption.empty() && def.kind == TChartKind::Columns;
  if (mean) {
    // The legend: a piece of the dashed line and what it stands for.
    const std::string t = MeanText(def, data);
    // The legend is set from the right edge leftwards: the text, a gap of 1 mm, then 8 mm of
    // dashed line.
    const double tw = TextMm(t, 7) + 2;
    p.Line(x + w - tw - 9, top + kLegendH / 2, x + w - tw - 1, top + kLegendH / 2, 0.35, 0, true);
    p.Text(x + w - tw, top, tw, kLegendH, t, Qrreport::TAlign::Left, 7);
    top += kLegendH;
  }
  int64_t lo = 0, hi = 0;
  for (const TChartPoint& pt : data.points) {
    lo = std::min(lo, pt.cents);
    hi = std::max(hi, pt.cents);
  }
  const TAxis axis = Axis(lo, hi);
  const double span = static_cast<double>(axis.hi - axis.lo);
  const size_t n = data.points.size();
  double labelMm = 0;
  for (const std::string& l : axis.labels) labelMm = std::max(labelMm, TextMm(l, kAxisPt));

  if (def.kind == TChartKind::Columns) {
    // The plot starts right of the widest tick label and leaves 5 mm at the bottom for the
    // category labels.
    const double px = x + labelMm + 2, pw = x + w - px, py = top + 1.5, ph = y + h - 5 - py;
    // Page y grows downwards, so the highest value maps to py and the lowest to py + ph.
    const auto Y = [&](double cents) { return py + ph * (static_cast<double>(axis.hi) - cents) / span; };
    for (size_t i = 0; i < axis.ticks.size(); ++i) {
      const double ty = Y(static_cast<double>(axis.ticks[i]));
      if (axis.ticks[i] != 0) p.Line(px, ty, px + pw, ty, 0.1, kGridGrey);
      p.Text(x, ty - 2, labelMm + 1, 4, axis.labels[i], Qrreport::TAlign::Right, kAxisPt);
    }
    const double pitch = pw / static_cast<double>(n);
    // Labels that do not fit side by side are shown every few categories.
    double widest = 0;
    for (const TChartPoint& pt : data.points) widest = std::max(widest, TextMm(pt.label, kAxisPt));
    // Labels 6 mm wide on a pitch of 4 mm give ceil(6.8 / 4) = 2: every second one is shown, in a
    // box two pitches wide.
    const size_t every = std::max<size_t>(1, static_cast<size_t>(std::ceil((widest + 0.8) / pitch)));
    const double y0 = Y(0);
    for (size_t i = 0; i < n; ++i) {
      const double cx = px + pitch * (static_cast<double>(i) + 0.5), bw = pitch * 0.7;
      const double vy = Y(static_cast<double>(data.points[i].cents));
      // A negative value lies below the zero line; min and fabs still give the box its upper edge
      // and a positive height.
      if (data.points[i].cents != 0) p.Box(cx - bw / 2, std::min(vy, y0), bw, std::fabs(vy - y0));
      if (i % every == 0) p.Text(cx - pitch * every / 2, y + h - 4.5, pitch * every, 4, data.points[i].label,
                                 Qrreport::TAlign::Center, kAxisPt);
    }
    p.Line(px, py, px, py + ph, 0.2, 0);
    p.Line(px, y0, px + pw, y0, 0.3, 0);
    if (mean) p.Line(px, Y(data.mean), px + pw, Y(data.mean), 0.35, 0, true);
    return;
  }

  // Bars: the categories down the left, the largest on top.
  double catMm = 0;
  for (const TChartPoint& pt : data.points) catMm = std::max(catMm, TextMm(pt.label, 7));
  // Long names may take at most 35% of the width, so the bars keep the rest.
  catMm = std::min(catMm + 1, w * 0.35);
  // Half a tick label is kept free on the right, because the labels are centred on their ticks.
  const double px = x + catMm + 1, pw = x + w - px - labelMm / 2 - 1, py = top + 1, ph = y + h - 5 - py;
  const auto X = [&](double cents) { return px + pw * (cents - static_cast<double>(axis.lo)) / span; };
  for (size_t i = 0; i < axis.ticks.size(); ++i) {
    const double tx = X(static_cast<double>(axis.ticks[i]));
    if (axis.ticks[i] != 0) p.Line(tx, py, tx, py + ph, 0.1, kGridGrey);
    p.Text(tx - 15, y + h - 4.5, 30, 4, axis.labels[i], Qrreport::TAlign::Center, kAxisPt);
  }
  const double pitch = ph / static_cast<double>(n), x0 = X(0);
  for (size_t i = 0; i < n; ++i) {
    const double cy = py + pitch * (static_cast<double>(i) + 0.5), bh = pitch * 0.7;
    const double vx = X(static_cast<double>(data.points[i].cents));
    if (data.points[i].cents != 0) p.Box(std::min(vx, x0), cy - bh / 2, std::fabs(vx - x0), bh);
    // The text shrinks once a category has less than about 3.2 mm. The last argument sets the
    // summed point's label in bold.
    p.Text(x, cy - pitch / 2, catMm, pitch, data.points[i].label, Qrreport::TAlign::Right, std::min(7.0, pitch * 2.2),
           data.points[i].rest);
  }
  p.Line(px, py + ph, px + pw, py + ph, 0.2, 0);
  p.Line(x0, py, x0, py + ph, 0.3, 0);
}

}  // namespace Qrchart
