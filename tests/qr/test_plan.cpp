// The layout's plan as a table: what the columns print in, what page, size
// and widths come out. The needs are those DejaVu Sans gives at 8 pt (a
// figure 1.8 mm, a letter about 1.55 mm), so the cases read as real reports.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "QrPlan.h"

namespace {

using Qrplan::TCaptionNeed;
using Qrplan::TColumnNeed;
using Qrplan::TNeed;
using Qrplan::TPlanInput;

TColumnNeed Text(double preferred, TNeed line, TNeed wrapped) {
  TColumnNeed c;
  c.preferred = preferred;
  c.line = line;
  c.wrappable = true;
  c.wrapped = wrapped;
  return c;
}
TColumnNeed Figure(double preferred, TNeed line) {
  TColumnNeed c;
  c.preferred = preferred;
  c.line = line;
  c.totalled = true;
  return c;
}

// The by-branch report: code, name, invoices and four amounts, the widths
// of its definition; names and figures as given.
TPlanInput ByBranch(TNeed name, TNeed halfName, TNeed amount, TNeed caption) {
  TPlanInput in;
  TColumnNeed code;
  code.preferred = 14;
  code.line = {9.8, 6};
  in.columns = {code, Text(42, name, halfName), Figure(16, {10.6, 6}), Figure(28, amount), Figure(26, amount),
                Figure(26, amount), Figure(28, amount)};
  in.captions = {TCaptionNeed{caption, 0}};
  return in;
}

const TNeed kName30{47.5, 30}, kHalf30{24.5, 15};  // "Filial São José do Rio Preto 2"
const TNeed kAmount8{20.6, 13};                    // "85.123.456,78", bold
const TNeed kCaption173{45.0, 26};                 // "Total geral (filiais: 173)"

TEST(Plan, GivesWayInTheOrderAReaderWants) {
  struct Case {
    const char* what;
    TPlanInput in;
    bool landscape, captionsInline, smaller;
    std::vector<bool> wrap;  // empty: none
    bool wholeWidth;         // the columns end at the right margin
  };
  TPlanInput unmeasured = ByBranch({0, 16}, {0, 8}, {0, 8}, {0, 11});
  unmeasured.measured = false;
  TPlanInput narrow;  // two columns of fixed widths that leave room
  narrow.columns = {Text(30, {20, 10}, {10, 5}), Figure(40, {20, 10})};
  narrow.captions = {TCaptionNeed{{15, 11}, 0}};
  TPlanInput shared = narrow;  // the second column takes what is left
  shared.columns[1].preferred = 0;
  const Case cases[] = {
      // An ordinary month: the definition's widths, on the grid of 2 mm.
      {"mês comum", ByBranch({25, 16}, {12, 8}, {13, 10}, {30, 24}), false, true, false, {}, true},
      // 173 branches, names of up to 30 characters, eight-digit totals: the
      // definition's widths give way, the names stay on one line, portrait,
      // the caption beside its figures.
      {"173 filiais", ByBranch(kName30, kHalf30, kAmount8, kCaption173), false, true, false, {}, true},
      // Names too long for one line on portrait: they may break, and the
      // name column takes every millimetre left.
      {"nomes longos", ByBranch({80, 50}, {40, 25}, kAmount8, kCaption173), false, true, false,
       {false, true, false, false, false, false, false}, true},
      // A caption that portrait cannot hold beside its figures, landscape can.
      {"legenda longa", ByBranch(kName30, kHalf30, kAmount8, {80, 46}), true, true, false, {}, true},
      // A caption no page holds beside the figures: the first plan that
      // fits, the caption on a line of its own.
      {"legenda enorme", ByBranch(kName30, kHalf30, kAmount8, {300, 160}), false, false, false, {}, true},
      // Figures too wide for portrait even with the names on two lines.
      {"valores largos", ByBranch(kName30, kHalf30, {40, 26}, kCaption173), true, true, false, {}, true},
      // Nothing fits at 8 pt: landscape, names on two lines, a smaller font.
      {"tudo no limite", ByBranch({200, 120}, {100, 60}, {45, 26}, kCaption173), true, true, true,
       {false, true, false, false, false, false, false}, true},
      // Without a font the grid alone decides, at 2 mm a character.
      {"sem fonte", unmeasured, false, true, false, {}, true},
      // Widths that leave room are kept; the page's rules end at the last
      // column, not at the margin.
      {"larguras fixas", narrow, false, true, false, {}, false},
      {"coluna sem largura", shared, false, true, false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Qrplan::TPlan p = Qrplan::Plan(c.in);
    ASSERT_TRUE(p.fits);
    EXPECT_EQ(p.landscape, c.landscape);
    EXPECT_EQ(p.captionsInline, c.captionsInline);
    EXPECT_EQ(p.pt < c.in.pt, c.smaller) << p.pt;
    EXPECT_EQ(p.wrap, c.wrap.empty() ? std::vector<bool>(c.in.columns.size(), false) : c.wrap);
    const double scale = p.pt / c.in.pt;
    const double sum = std::accumulate(p.w.begin(), p.w.end(), 0.0);
    EXPECT_LE(sum, p.usable + 1e-6);
    EXPECT_EQ(std::abs(sum - p.usable) < 1e-6, c.wholeWidth) << sum;
    EXPECT_DOUBLE_EQ(p.Right(), Qrplan::kMarginX + sum);
    for (size_t i = 0; i < p.w.size(); ++i) {
      const TColumnNeed& col = c.in.columns[i];
      EXPECT_TRUE(Qrplan::Holds(p.wrap[i] ? col.wrapped : col.line, p.w[i], scale, p.charMm, c.in.measured))
          << "column " << i << " width " << p.w[i];
      // A column on two lines only where one line would not fit.
      if (p.wrap[i]) {
        EXPECT_FALSE(Qrplan::Holds(col.line, p.w[i], scale, p.charMm, c.in.measured)) << i;
      }
      if (i > 0) {
        EXPECT_DOUBLE_EQ(p.x[i], p.x[i - 1] + p.w[i - 1]);
      }
    }
    size_t first = 0;
    while (!c.in.columns[first].totalled) ++first;
    const double room = p.x[first] - Qrplan::kMarginX;
    EXPECT_EQ(Qrplan::Holds(c.in.captions[0].text, room, scale, p.charMm, c.in.measured), c.captionsInline) << room;
    // The grid is 2 mm a character unless the page's widths are narrower.
    EXPECT_LE(p.charMm, 2.0 * scale + 1e-9);
  }
}

// The widths of an ordinary month are the definition's, to the millimetre:
// the golden pages stay as they are.
TEST(Plan, KeepsTheDefinitionsWidthsWhereTheyFit) {
  const Qrplan::TPlan p = Qrplan::Plan(ByBranch({25, 16}, {12, 8}, {13, 10}, {30, 24}));
  EXPECT_EQ(p.w, (std::vector<double>{14, 42, 16, 28, 26, 26, 28}));
  EXPECT_DOUBLE_EQ(p.charMm, 2.0);
  EXPECT_DOUBLE_EQ(p.x[0], 15);
}

}  // namespace
