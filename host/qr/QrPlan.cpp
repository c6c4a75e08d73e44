#include "QrPlan.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace Qrplan {

namespace {

constexpr double kEps = 1e-9;

// Shares amount among the entries of want in proportion to each one's want,
// never more than it wants; returns what is left.
double Share(std::vector<double>& w, const std::vector<double>& want, double amount) {
  const double total = std::accumulate(want.begin(), want.end(), 0.0);
  if (total <= kEps || amount <= kEps) return amount;
  const double part = std::min(1.0, amount / total);
  for (size_t i = 0; i < w.size(); ++i) w[i] += want[i] * part;
  return amount - total * part;
}

class Planner {
public:
  explicit Planner(const TPlanInput& in) : in_(in) {
    for (size_t i = 0; i < in.columns.size(); ++i)
      if (in.columns[i].totalled) {
        first_ = i;
        break;
      }
  }

  // grid: the columns hold their texts on the grid of 2 mm as well.
  std::optional<TPlan> Try(bool landscape, double scale, bool wrap, bool preferred, bool grid,
                           bool captionsInline) const {
    const auto width = [&](const TNeed& n) {
      const double w = Width(n, scale, in_.measured);
      return grid ? std::max(w, Width(n, scale, false)) : w;
    };
    const size_t n = in_.columns.size();
    TPlan p;
    p.landscape = landscape;
    p.pageWidth = landscape ? 297 : 210;
    p.pageHeight = landscape ? 210 : 297;
    p.usable = p.pageWidth - 2 * kMarginX;
    p.pt = in_.pt * scale;
    p.wrap.assign(n, false);
    std::vector<double> w(n), line(n);
    for (size_t i = 0; i < n; ++i) {
      const TColumnNeed& c = in_.columns[i];
      p.wrap[i] = wrap && c.wrappable;
      line[i] = width(c.line);
      w[i] = p.wrap[i] ? width(c.wrapped) : line[i];
      if (preferred && c.preferred > 0) w[i] = std::max(w[i], c.preferred);
    }
    double left = p.usable - std::accumulate(w.begin(), w.end(), 0.0);
    if (left < -kEps) return std::nullopt;

    // The captions' room is what the columns left of the totals take.
    if (first_ < n) {
      double room = std::accumulate(w.begin(), w.begin() + static_cast<long>(first_), 0.0), want = 0;
      for (const TCaptionNeed& c : in_.captions) want = std::max(want, width(c.text) + c.indent);
      if (want > room + kEps) {
        if (want - room <= left + kEps && first_ > 0) {
          std::vector<double> part(w.begin(), w.begin() + static_cast<long>(first_)), grown = part;
          Share(grown, part, want - room);
          std::copy(grown.begin(), grown.end(), w.begin());
          left -= want - room;
        } else if (captionsInline) {
          return std::nullopt;
        }
      }
    }
    // What is left goes first to the columns on two lines, the one closest
    // to its single line first, so that as few texts as possible break;
    // a column given all it needs no longer breaks.
    std::vector<size_t> wrapped;
    for (size_t i = 0; i < n; ++i)
      if (p.wrap[i]) wrapped.push_back(i);
    std::sort(wrapped.begin(), wrapped.end(),
              [&](size_t a, size_t b) { return line[a] - w[a] < line[b] - w[b]; });
    for (size_t i : wrapped) {
      const double give = std::min(left, std::max(0.0, line[i] - w[i]));
      w[i] += give;
      left -= give;
      if (w[i] >= line[i] - kEps) p.wrap[i] = false;
    }
    // Then back towards the definition's widths, then to the columns that
    // share.
    std::vector<double> want(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const double pref = in_.columns[i].preferred;
      want[i] = pref > 0 ? std::max(0.0, pref - w[i]) : 0;
    }
    left = Share(w, want, left);
    left = Spread(w, left);
    // Once the definition's widths have given way, or the page has turned
    // from the orientation they were made for, the whole width is used.
    if (!preferred || landscape != in_.landscape) Share(w, std::vector<double>(w), left);

    p.x.resize(n);
    p.w = w;
    double x = kMarginX;
    for (size_t i = 0; i < n; ++i) {
      p.x[i] = x;
      x += w[i];
    }
    p.captionsInline = CaptionsInline(p, scale);
    p.charMm = Grid(p, scale);
    p.fits = true;
    return p;
  }

  double Unscaled() const {
    // Every width is linear in the font size: what all of them take at
    // the definition's size, on two lines where they may.
    double total = 0;
    for (const TColumnNeed& c : in_.columns) total += Width(c.wrappable ? c.wrapped : c.line, 1, in_.measured);
    return total;
  }

private:
  const TPlanInput& in_;
  size_t first_ = static_cast<size_t>(-1);

  // The columns without a width of their own take equal shares of what is
  // left, each at least what it needs; returns what they leave.
  double Spread(std::vector<double>& w, double left) const {
    std::vector<size_t> open;
    for (size_t i = 0; i < w.size(); ++i)
      if (in_.columns[i].preferred <= 0) open.push_back(i);
    if (open.empty() || left <= kEps) return left;
    std::vector<double> base;
    for (size_t i : open) base.push_back(w[i]);
    std::vector<double> sorted = base;
    std::sort(sorted.begin(), sorted.end());
    const double pool = left + std::accumulate(base.begin(), base.end(), 0.0);
    // The level s where the columns below it, raised to s, use the pool.
    double level = pool / static_cast<double>(open.size());
    double rest = pool;
    for (size_t k = sorted.size(); k-- > 0;) {
      level = rest / static_cast<double>(k + 1);
      if (sorted[k] <= level + kEps) break;
      rest -= sorted[k];
    }
    for (size_t j = 0; j < open.size(); ++j) w[open[j]] = std::max(base[j], level);
    return 0;
  }

  double CaptionRoom(const TPlan& p, const TCaptionNeed& c) const {
    return first_ < p.x.size() ? p.x[first_] - kMarginX - c.indent : p.usable - c.indent;
  }

  bool CaptionsInline(const TPlan& p, double scale) const {
    for (const TCaptionNeed& c : in_.captions)
      if (Width(c.text, scale, in_.measured) > CaptionRoom(p, c) + kEps) return false;
    return true;
  }

  // The text grid: two millimetres a character at the definition's size
  // while every text keeps a character of room on it; finer where the
  // font's widths are narrower than the grid's, so that the text gets
  // longer lines rather than fewer characters.
  double Grid(const TPlan& p, double scale) const {
    double g = 2.0 * scale;
    const auto fit = [&g](int chars, double w) {
      if ((chars + 1) * g > w + kEps) g = w / (chars + 1) * (1 - 1e-9);
    };
    for (size_t i = 0; i < p.w.size(); ++i) {
      const TColumnNeed& c = in_.columns[i];
      fit((p.wrap[i] ? c.wrapped : c.line).chars, p.w[i]);
    }
    for (const TCaptionNeed& c : in_.captions)
      fit(c.text.chars, p.captionsInline ? CaptionRoom(p, c) : p.usable - c.indent);
    return g;
  }
};

}  // namespace

double Width(const TNeed& n, double scale, bool measured) {
  const double cell = 2.0 * scale;
  return (measured ? n.mm * scale * 1.03 : n.chars * cell) + cell;
}

bool Holds(const TNeed& n, double w, double scale, double charMm, bool measured) {
  return Width(n, scale, measured) <= w + kEps && (n.chars + 1) * charMm <= w + kEps;
}

TPlan Plan(const TPlanInput& in) {
  const Planner planner(in);
  bool wrappable = false;
  for (const TColumnNeed& c : in.columns) wrappable = wrappable || c.wrappable;
  std::vector<bool> orientations = {in.landscape};
  if (!in.landscape) orientations.push_back(true);
  for (bool captionsInline : {true, false})
    for (bool landscape : orientations) {
      // Each way first with the text grid at 2 mm a character, then with
      // the widths the font needs and a finer grid.
      for (bool preferred : {true, false})
        for (bool grid : {true, false})
          if (auto p = planner.Try(landscape, 1, false, preferred, grid, captionsInline)) return *p;
      if (wrappable)
        for (bool grid : {true, false})
          if (auto p = planner.Try(landscape, 1, true, false, grid, captionsInline)) return *p;
    }
  // A smaller font on landscape, in steps of 0.05 pt, from the size where
  // the widths would just add up to the page.
  const double total = planner.Unscaled();
  double pt = total > 0 ? std::floor(in.pt * 267 / total * 20) / 20 : in.pt;
  for (pt = std::min(pt, in.pt - 0.05); pt > 0.5; pt -= 0.05)
    if (auto p = planner.Try(true, pt / in.pt, true, false, false, false)) return *p;
  TPlan none;
  none.fits = false;
  return none;
}

}  // namespace Qrplan
