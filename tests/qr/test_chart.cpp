// Charts of a report: the points drawn from the rows, the value axis and its
// labels, and the geometry of the drawing, from figures the tests know.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "QrChart.h"
#include "Qrreport.h"
#include "Sysutils.h"

namespace {

using Qrreport::TItem;

constexpr double kHalfPoint = 0.5 * 25.4 / 72;  // millimetres

std::string Definition(const std::string& chart) {
  return "object r: TReport\n"
         "  Title = \"Dias\"\n"
         "  object q: TReportQuery SQL = ( \"SELECT 1\" ) end\n"
         "  object colCat: TReportColumn Field = \"CAT\" Caption = \"Categoria\" end\n"
         "  object colNome: TReportColumn Field = \"NOME\" end\n"
         "  object colVal: TReportColumn Field = \"VAL\" Format = \"#.##0,00\" Total = tkSum end\n"
         "  object g: TReportChart Title = \"Gráfico\" Category = \"CAT\" Value = \"VAL\" " +
         chart + " end\nend\n";
}

const std::string kDays = "Period = ( \"P_DTINICIAL\" \"P_DTFINAL\" ) CategoryFormat = \"dd\" MeanCaption = \"Média diária\"";

TDateTime Day(int d) { return Sysutils::EncodeDate(2026, 11, d); }

void Month(TParams& p) {
  p.Add("P_DTINICIAL", ftDateTime, ptInput).SetAsDateTime(Day(1));
  p.Add("P_DTFINAL", ftDateTime, ptInput).SetAsDateTime(Day(30));
}

Qrreport::TResult Rows(const std::vector<std::pair<Variant, int64_t>>& rows) {
  Qrreport::TResult r;
  r.columns = {"CAT", "NOME", "VAL"};
  for (const auto& [cat, cents] : rows) r.rows.push_back({cat, Variant(std::string("x")), Variant::FromCents(cents)});
  return r;
}

std::vector<TItem> ChartItems(const Qrreport::TLayout& l) {
  std::vector<TItem> out;
  for (const Qrreport::TPage& p : l.pages)
    for (const TItem& it : p.items)
      if (it.chart) out.push_back(it);
  return out;
}

Qrreport::TLayout Lay(const std::string& chart, const Qrreport::TResult& rows) {
  const Qrreport::TReportDef def = Qrreport::Parse(Definition(chart), "grafico.rpt");
  TParams params;
  Month(params);
  return Qrreport::Layout(def, {{"q", rows}}, params);
}

// A month of four days with invoices, one of them negative: every day of the
// month a category, columns as tall as their values, the tallest at the top
// of the plot, the negative one below the zero line, the mean where it is.
TEST(Chart, DailyColumnsAreToScale) {
  const Qrreport::TResult rows = Rows({{Variant::FromDateTime(Day(1)), 10000000},
                                       {Variant::FromDateTime(Day(2)), 5000000},
                                       {Variant::FromDateTime(Day(5)), -2000000},
                                       {Variant::FromDateTime(Day(30) + 0.5), 25000000}});
  const Qrreport::TLayout l = Lay("Kind = ckColumns " + kDays, rows);
  ASSERT_TRUE(l.chart);
  ASSERT_EQ(l.chart->points.size(), 30u);
  EXPECT_EQ(l.chart->points[29].cents, 25000000);
  EXPECT_EQ(l.chart->points[3].cents, 0);
  EXPECT_TRUE(l.chart->points[3].rows.empty());
  const std::vector<TItem> items = ChartItems(l);

  std::vector<TItem> boxes, labels;
  const TItem *axis = nullptr, *zero = nullptr, *mean = nullptr;
  for (const TItem& it : items) {
    if (it.kind == TItem::Kind::Box) boxes.push_back(it);
    if (it.kind == TItem::Kind::Line && it.w == 0) axis = &it;
    if (it.kind == TItem::Kind::Line && it.h == 0 && it.grey == 0 && !it.dashed) zero = &it;
    if (it.kind == TItem::Kind::Line && it.dashed && it.w > 20) mean = &it;
    if (it.kind == TItem::Kind::Text && it.text.size() == 2 && std::isdigit(static_cast<unsigned char>(it.text[0])))
      labels.push_back(it);
  }
  ASSERT_EQ(boxes.size(), 4u);  // days without invoices have no column
  ASSERT_TRUE(axis && zero && mean);
  std::sort(boxes.begin(), boxes.end(), [](const TItem& a, const TItem& b) { return a.x < b.x; });
  const double y0 = zero->y, tallest = boxes[3].h;
  EXPECT_NEAR(boxes[3].y, axis->y, 0.01) << "the tallest reaches the plot's top";
  const double values[] = {100000, 50000, -20000, 250000};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(boxes[i].h, tallest * std::fabs(values[i]) / 250000, kHalfPoint) << i;
    if (values[i] > 0) EXPECT_NEAR(boxes[i].y + boxes[i].h, y0, 0.01) << i;
    else EXPECT_NEAR(boxes[i].y, y0, 0.01) << "a negative day hangs below zero";
  }
  EXPECT_NEAR(mean->y, y0 - tallest * (380000.0 / 30) / 250000, kHalfPoint);
  // Every one of the month's days is named under its column, left to right.
  ASSERT_EQ(labels.size(), 30u);
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].text, (i < 9 ? "0" : "") + std::to_string(i + 1));
    if (i) {
      EXPECT_GE(labels[i].x, labels[i - 1].x + labels[i - 1].w - 0.01);
    }
  }
  bool legend = false;
  for (const TItem& it : items) legend = legend || it.text == "Média diária: 12.666,67";
  EXPECT_TRUE(legend);
  // The text rendering is the table's alone.
  const std::string text = Qrreport::ToText(l);
  EXPECT_EQ(text.find("Gráfico"), std::string::npos) << text;
  EXPECT_EQ(text.find("Média"), std::string::npos) << text;
}

// The twenty largest, then one bar of the rest, which sums the others; a
// single branch left over keeps its own bar.
TEST(Chart, BarsOfTheLargestAndTheRest) {
  const std::string def = "Kind = ckBars Label = \"{CAT} {NOME}\" Limit = 20 RestCaption = \"Demais ({COUNT} filiais)\"";
  for (int n : {25, 21}) {
    std::vector<std::pair<Variant, int64_t>> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({Variant(std::string(i < 10 ? "000" : "00") + std::to_string(i)), i * 1000});
    const Qrreport::TLayout l = Lay(def, Rows(rows));
    ASSERT_TRUE(l.chart);
    const auto& pts = l.chart->points;
    ASSERT_EQ(pts.size(), 21u) << n;
    EXPECT_EQ(pts[0].label, std::string("00") + std::to_string(n) + " x");
    for (size_t i = 1; i < 20; ++i) EXPECT_GT(pts[i - 1].cents, pts[i].cents);
    if (n == 25) {
      EXPECT_TRUE(pts[20].rest);
      EXPECT_EQ(pts[20].label, "Demais (5 filiais)");
      EXPECT_EQ(pts[20].cents, (1 + 2 + 3 + 4 + 5) * 1000);
      EXPECT_EQ(pts[20].rows.size(), 5u);
    } else {
      EXPECT_FALSE(pts[20].rest);
      EXPECT_EQ(pts[20].label, "0001 x");
    }
    size_t boxes = 0;
    for (const TItem& it : ChartItems(l)) boxes += it.kind == TItem::Kind::Box;
    EXPECT_EQ(boxes, 21u);
  }
  // A branch that billed less than nothing: the bar runs left of zero.
  const Qrreport::TLayout l = Lay(def, Rows({{Variant(std::string("0001")), 300000}, {Variant(std::string("0002")), -100000}}));
  const std::vector<TItem> items = ChartItems(l);
  std::vector<TItem> boxes;
  const TItem* zero = nullptr;
  for (const TItem& it : items) {
    if (it.kind == TItem::Kind::Box) boxes.push_back(it);
    if (it.kind == TItem::Kind::Line && it.w == 0 && it.pen > 0.25) zero = &it;
  }
  ASSERT_EQ(boxes.size(), 2u);
  ASSERT_TRUE(zero);
  EXPECT_NEAR(boxes[0].x, zero->x, 0.01);
  EXPECT_NEAR(boxes[1].x + boxes[1].w, zero->x, 0.01);
  EXPECT_NEAR(boxes[1].w * 3, boxes[0].w, kHalfPoint);
  EXPECT_LT(boxes[0].y, boxes[1].y);  // the largest on top
}

// In what the last page leaves when the chart can be read there, else on a
// page of its own, without the column captions.
TEST(Chart, GoesBelowTheTotalsOrOnAPageOfItsOwn) {
  const std::string def = "Kind = ckBars Limit = 20";
  for (int n : {5, 55}) {
    std::vector<std::pair<Variant, int64_t>> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({Variant(std::to_string(1000 + i)), i * 1000});
    const Qrreport::TLayout l = Lay(def, Rows(rows));
    ASSERT_EQ(l.pages.size(), n == 5 ? 1u : 2u) << n;
    double tableEnd = 0, chartTop = 1e9;
    size_t chartItems = 0;
    for (const TItem& it : l.pages.back().items) {
      if (it.chart) {
        chartTop = std::min(chartTop, it.y);
        ++chartItems;
      } else {
        tableEnd = std::max(tableEnd, it.y + it.h);
        if (n == 55) {
          EXPECT_TRUE(it.text != "1001" && it.text != "Categoria") << "no table on the chart's own page";
        }
      }
    }
    EXPECT_EQ(chartItems, ChartItems(l).size()) << "the whole chart on the last page";
    EXPECT_GT(chartTop, tableEnd);
    if (n == 55) {
      EXPECT_LT(chartTop, 50) << "at the top of its page";
    }
  }
}

TEST(Chart, EmptyMonthSaysSo) {
  for (const auto& rows : {Rows({}), Rows({{Variant::FromDateTime(Day(3)), 0}})}) {
    const Qrreport::TLayout l = Lay("Kind = ckColumns " + kDays, rows);
    ASSERT_TRUE(l.chart);
    EXPECT_TRUE(l.chart->empty);
    bool said = false;
    for (const TItem& it : ChartItems(l)) {
      EXPECT_NE(it.kind, TItem::Kind::Box);
      said = said || it.text == "Sem faturamento no período";
    }
    EXPECT_TRUE(said);
  }
}

// Round steps, labelled in reais, thousands or millions, whichever is
// shorter.
TEST(Chart, AxisLabelsAreBrazilian) {
  const struct {
    int64_t lo, hi;
    std::vector<std::string> labels;
  } cases[] = {
      {0, 9167671, {"0", "20.000", "40.000", "60.000", "80.000"}},
      {0, 100000000, {"0", "0,2 mi", "0,4 mi", "0,6 mi", "0,8 mi", "1 mi"}},
      {0, 25000000000, {"0", "50 mi", "100 mi", "150 mi", "200 mi", "250 mi"}},
      {-500000, 2000000, {"-5.000", "0", "5.000", "10.000", "15.000", "20.000"}},
      {0, 250, {"0", "0,5", "1", "1,5", "2", "2,5"}},
      {0, 0, {"0"}},
      // The largest amount: round ticks, none past it.
      {INT64_MIN + 1, INT64_MAX, {"-80.000.000.000 mi", "-40.000.000.000 mi", "0", "40.000.000.000 mi", "80.000.000.000 mi"}},
  };
  for (const auto& c : cases) {
    const Qrchart::TAxis a = Qrchart::Axis(c.lo, c.hi);
    EXPECT_EQ(a.labels, c.labels) << c.lo << ".." << c.hi;
    ASSERT_EQ(a.ticks.size(), a.labels.size());
    for (int64_t t : a.ticks) EXPECT_TRUE(t >= a.lo && t <= a.hi);
  }
}

}  // namespace
