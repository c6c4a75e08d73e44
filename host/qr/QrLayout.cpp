// Page layout of a report and the formats of its values.
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "Classes.h"
#include "Listas.h"
#include "QrChart.h"
#include "QrPlan.h"
#include "Qrreport.h"
#include "Sysutils.h"

namespace Qrreport {

using Sysutils::SameText;

// ---------------------------------------------------------------- formats

namespace {
// digits: |value| x 10^decimals as decimal digits.
std::string Grouped(std::string digits, int decimals, bool grouping, bool neg) {
  const size_t dec = static_cast<size_t>(std::max(decimals, 0));
  if (digits.size() < dec + 1) digits.insert(0, dec + 1 - digits.size(), '0');
  std::string ip = digits.substr(0, digits.size() - dec), fp = digits.substr(digits.size() - dec);
  std::string g;
  for (size_t i = 0; i < ip.size(); ++i) {
    if (grouping && i > 0 && (ip.size() - i) % 3 == 0) g += '.';
    g += ip[i];
  }
  std::string out = fp.empty() ? g : g + "," + fp;
  // Rounding may leave nothing but zeros: no "-0,00".
  bool zero = digits.find_first_not_of('0') == std::string::npos;
  return (neg && !zero) ? "-" + out : out;
}

// Every number as an exact decimal: Money and integers as they are, text as
// written, floating point through its 15 significant digits.
bool ToDecimal(const Variant& v, Money::TDecimal& out) {
  switch (v.kind()) {
    case Variant::Kind::Money: return Money::ParseDecimal(Money::CentsToText(v.Cents()), out);
    case Variant::Kind::Integer:
    case Variant::Kind::Boolean: return Money::ParseDecimal(std::to_string(v.AsInteger()), out);
    case Variant::Kind::Float: {
      double d = v.AsFloat();
      if (std::isnan(d) || std::isinf(d)) return false;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", d);
      return Money::ParseDecimal(buf, out);
    }
    case Variant::Kind::String: {
      const std::string s = v.AsString();
      return !s.empty() && s.front() != ' ' && s.back() != ' ' && Money::ParseDecimal(s, out);
    }
    default: return false;
  }
}
}  // namespace

std::string FormatNumber(double v, int decimals, bool grouping) {
  if (std::isnan(v) || std::isinf(v)) return "";
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  std::string s = buf;
  s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
  return Grouped(s, decimals, grouping, v < 0);
}

std::string FormatCents(int64_t cents, int decimals, bool grouping) {
  Money::TDecimal d;
  Money::ParseDecimal(Money::CentsToText(cents), d);
  return Grouped(Money::ScaledDigits(d, decimals), decimals, grouping, d.neg);
}

namespace {

bool ParseInt(const std::string& s, size_t pos, size_t len, int& out) {
  if (pos + len > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// Engines hand dates over as dates, as ISO text (SQLite) or as day counts.
bool ToDateTime(const Variant& v, TDateTime& out) {
  switch (v.kind()) {
    case Variant::Kind::DateTime: out = v.AsDateTime(); return true;
    case Variant::Kind::Integer:
    case Variant::Kind::Float: out = v.AsFloat(); return true;
    case Variant::Kind::String: {
      const std::string s = v.AsString();
      int y, m, d, hh = 0, nn = 0, ss = 0;
      bool ok = false;
      if (s.size() >= 10 && s[4] == '-' && s[7] == '-')
        ok = ParseInt(s, 0, 4, y) && ParseInt(s, 5, 2, m) && ParseInt(s, 8, 2, d);
      else if (s.size() >= 10 && s[2] == '/' && s[5] == '/')
        ok = ParseInt(s, 0, 2, d) && ParseInt(s, 3, 2, m) && ParseInt(s, 6, 4, y);
      if (!ok || !Sysutils::TryEncodeDate(y, m, d, out)) return false;
      if (s.size() >= 19 && (s[10] == ' ' || s[10] == 'T') && ParseInt(s, 11, 2, hh) && ParseInt(s, 14, 2, nn) &&
          ParseInt(s, 17, 2, ss) && hh < 24 && nn < 60 && ss < 60)
        out += (hh * 3600 + nn * 60 + ss) / 86400.0;
      return true;
    }
    default: return false;
  }
}

namespace {

std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string FormatDate(TDateTime d, const std::string& f) {
  int y, m, dd, hh, nn, ss, ms;
  // Rounded to the second so 23:59:59.9996 does not show as 23:59:59 of a
  // day that the engine meant as the next.
  double secs = std::round(d * 86400.0);
  TDateTime r = secs / 86400.0;
  Sysutils::DecodeDate(r, y, m, dd);
  Sysutils::DecodeTime(r, hh, nn, ss, ms);
  std::string out;
  for (size_t i = 0; i < f.size();) {
    auto at = [&](const char* t) { return f.compare(i, std::strlen(t), t) == 0; };
    if (at("yyyy")) { char b[16]; std::snprintf(b, sizeof b, "%04d", y); out += b; i += 4; }
    else if (at("yy")) { out += Two(y % 100); i += 2; }
    else if (at("mm")) { out += Two(m); i += 2; }
    else if (at("dd")) { out += Two(dd); i += 2; }
    else if (at("hh")) { out += Two(hh); i += 2; }
    else if (at("nn")) { out += Two(nn); i += 2; }
    else if (at("ss")) { out += Two(ss); i += 2; }
    else out += f[i++];
  }
  return out;
}

std::string FormatMask(const Money::TDecimal& v, const std::string& f) {
  size_t first = f.find_first_of("#0.,"), last = f.find_last_of("#0.,");
  std::string prefix = f.substr(0, first), mask = f.substr(first, last - first + 1), suffix = f.substr(last + 1);
  int decimals = 0;
  bool grouping = false;
  if (auto comma = mask.rfind(','); comma != std::string::npos) {
    for (size_t i = comma + 1; i < mask.size(); ++i) decimals += (mask[i] == '0' || mask[i] == '#');
    grouping = mask.substr(0, comma).find('.') != std::string::npos;
  } else {
    grouping = mask.find('.') != std::string::npos;
  }
  return prefix + Grouped(Money::ScaledDigits(v, decimals), decimals, grouping, v.neg) + suffix;
}

}  // namespace

bool IsDatePattern(const std::string& f) {
  for (const char* t : {"dd", "mm", "yy", "hh", "nn", "ss"})
    if (f.find(t) != std::string::npos) return true;
  return false;
}

bool IsNumberMask(const std::string& f) { return f.find_first_of("#0") != std::string::npos; }

std::string FormatValue(const Variant& v, const std::string& fmt) {
  if (v.IsNull()) return "";
  if (fmt.empty()) {
    switch (v.kind()) {
      case Variant::Kind::DateTime: return Sysutils::DateTimeToStr(v.AsDateTime());
      case Variant::Kind::Boolean: return v.AsBoolean() ? "Sim" : "Não";
      case Variant::Kind::Integer: return std::to_string(v.AsInteger());
      case Variant::Kind::Money: {
        std::string t = Money::CentsToText(v.Cents());
        t[t.size() - 3] = ',';
        return t;
      }
      case Variant::Kind::Float: {
        char b[64];
        std::snprintf(b, sizeof b, "%.10g", v.AsFloat());
        std::string s = b;
        for (char& c : s)
          if (c == '.') c = ',';
        return s;
      }
      default: return v.AsString();
    }
  }
  if (IsDatePattern(fmt)) {
    TDateTime d;
    return ToDateTime(v, d) ? FormatDate(d, fmt) : v.AsString();
  }
  Money::TDecimal n;
  if (IsNumberMask(fmt) && ToDecimal(v, n)) return FormatMask(n, fmt);
  return v.AsString();
}

// ---------------------------------------------------------------- layout

namespace {

using Qrplan::kMarginX;
constexpr double kMarginTop = 12, kMarginBottom = 14;
constexpr double kPtToMm = 25.4 / 72.0;
const char* const kPageMark = "\x01page\x01";

struct Scope {
  std::vector<int64_t> sums;  // cents
  std::vector<long> counts;
  long rows = 0;
  void Reset(size_t n) {
    sums.assign(n, 0);
    counts.assign(n, 0);
    rows = 0;
  }
};

// The width of a text as the painter sets it (DejaVu Sans, no shaping), in
// millimetres; 0 without a GUI, where the text grid alone decides.
double AdvanceMm(const QString& s, double pt, bool bold) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || s.isEmpty()) return 0;
  static QImage device = [] {
    QImage img(1, 1, QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(kTextDpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    return img;
  }();
  // Figures and dates are most of a long report's values, and the font's
  // digits are of one width: such a text is as wide as its shape with every
  // digit a '0', so each shape is measured once. That holds only where no
  // digit advances or kerns unlike '0' beside any character of those texts,
  // which is checked once per size and weight. The check measures some 650
  // pairs, more than a page of figures costs measured one by one, so it is
  // made only once a size has measured that many figure texts.
  static const QString kFigureChars = QStringLiteral("0123456789.,-/: ");
  constexpr int kCheckAfter = 256;
  struct Metrics {
    QFontMetricsF fm;
    int figures = 0;  // figure texts measured one by one, before the check
    bool checked = false, digitsAlike = true;
    std::map<QString, double> shapes;
  };
  // One set of metrics per size and weight: a run measures every value.
  static std::map<std::pair<double, bool>, Metrics> metrics;
  auto it = metrics.find({pt, bold});
  if (it == metrics.end()) {
    QFont f("DejaVu Sans");
    f.setPointSizeF(pt);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferNoShaping);
    it = metrics.emplace(std::make_pair(pt, bold), Metrics{QFontMetricsF(f, &device), 0, false, true, {}}).first;
  }
  Metrics& m = it->second;
  const auto mm = [](qreal advance) { return advance / kTextDpi * 25.4; };
  if (m.checked && !m.digitsAlike) return mm(m.fm.horizontalAdvance(s));
  QString shape = s;
  for (QChar& c : shape) {
    if (!kFigureChars.contains(c)) return mm(m.fm.horizontalAdvance(s));
    if (c.isDigit()) c = '0';
  }
  if (!m.checked) {
    if (++m.figures < kCheckAfter) return mm(m.fm.horizontalAdvance(s));
    const auto pair = [&m](QChar a, QChar b) {
      QString t(2, a);
      t[1] = b;
      return m.fm.horizontalAdvance(t);
    };
    for (QChar d : kFigureChars.left(10)) {
      m.digitsAlike = m.digitsAlike && m.fm.horizontalAdvance(QString(d)) == m.fm.horizontalAdvance(QStringLiteral("0"));
      for (QChar x : kFigureChars)
        m.digitsAlike = m.digitsAlike && pair(d, x) == pair('0', x) && pair(x, d) == pair(x, '0');
    }
    m.checked = true;
    if (!m.digitsAlike) return mm(m.fm.horizontalAdvance(s));
  }
  auto known = m.shapes.find(shape);
  if (known == m.shapes.end()) known = m.shapes.emplace(shape, mm(m.fm.horizontalAdvance(shape))).first;
  return known->second;
}

// A text cut in two lines at the space nearest its middle (or in the middle
// of the word when it has none).
std::pair<QString, QString> SplitTwo(const QString& t) {
  const int mid = static_cast<int>(t.size() / 2);
  int best = -1;
  for (int i = 0; i < t.size(); ++i)
    if (t[i] == ' ' && (best < 0 || std::abs(i - mid) < std::abs(best - mid))) best = i;
  if (best < 0) return {t.left(mid + t.size() % 2), t.mid(mid + t.size() % 2)};
  return {t.left(best), t.mid(best + 1)};
}

// What a column will print in a run: the widest of its caption, values and
// totals, in characters and in millimetres at the report's font size; the
// values of a text column are kept for a narrower layout on two lines.
struct Measure {
  int chars = 0;
  double mm = 0;
  // Each text once: a long report repeats its codes and names, and the
  // narrower layout depends only on which texts there are.
  std::set<QString> texts;
  bool textOnly = true;  // every value a string printed as it is
  void Add(const QString& s, double mmAt) {
    chars = std::max(chars, static_cast<int>(s.size()));
    mm = std::max(mm, mmAt);
  }
};

// "{NAME}" and "{NAME:format}": a column of the row, else a parameter;
// "{COUNT}" the rows of the scope. Unknown names stay as written, so the
// fault shows on the page.
// filled, when given, tells whether some placeholder came out non-empty or
// the text has none.
std::string ExpandText(const std::string& t, const TResult* main_, const std::vector<Variant>* row, long count,
                     const TParams& params_, bool* filled = nullptr) {
  std::string out;
  int placeholders = 0, nonEmpty = 0;
  for (size_t i = 0; i < t.size();) {
    size_t close = t[i] == '{' ? t.find('}', i) : std::string::npos;
    if (close == std::string::npos) {
      out += t[i++];
      continue;
    }
    std::string inner = t.substr(i + 1, close - i - 1), name = inner, fmt;
    if (auto colon = inner.find(':'); colon != std::string::npos) {
      name = inner.substr(0, colon);
      fmt = inner.substr(colon + 1);
    }
    std::string value = "{" + inner + "}";
    int c = row ? main_->Column(name) : -1;
    if (SameText(name, "COUNT")) value = FormatNumber(static_cast<double>(count), 0, true);
    else if (c >= 0) value = FormatValue((*row)[c], fmt);
    else if (const TParam* p = params_.FindParam(name))
      value = SameText(fmt, "lista") ? KeyListText(p->Value().IsNull() ? "" : p->Value().AsString())
                                     : FormatValue(p->Value(), fmt.empty() && p->DataType() == ftDateTime ? "dd/mm/yyyy" : fmt);
    ++placeholders;
    nonEmpty += !value.empty();
    out += value;
    i = close + 1;
  }
  if (filled) *filled = placeholders == 0 || nonEmpty > 0;
  return out;
}

// The header lines as the page shows them: a line whose every placeholder
// is empty says nothing ("Filiais: " of a report on every branch) and is
// left out.
std::vector<std::string> ExpandHeader(const TReportDef& def, const TParams& params) {
  std::vector<std::string> out;
  for (const std::string& h : def.header) {
    bool filled = true;
    std::string line = ExpandText(h, nullptr, nullptr, 0, params, &filled);
    if (filled) out.push_back(std::move(line));
  }
  return out;
}

class Builder {
public:
  Builder(const TReportDef& def, const std::map<std::string, TResult>& results, const TParams& params)
      : def_(def), params_(params), header_(ExpandHeader(def, params)) {
    for (const auto& [name, res] : results)
      if (SameText(name, def.dataSet)) main_ = &res;
    if (!main_) throw EDatabaseError("A consulta '" + def.dataSet + "' do relatório não foi executada");
    for (const TColumnDef& c : def_.columns) fieldCol_.push_back(FieldIndex(c.field, c.name, c.line, c.col));
    measures_.resize(def_.columns.size());
    wrap_.assign(def_.columns.size(), false);
    Fit(false);
  }

  TLayout Run(const std::function<bool(int, int)>& rowDone, const TRowSink& sink, bool keepPages) {
    // Once to learn what every column prints, once to print it.
    measuring_ = true;
    Pass(rowDone, 0);
    measuring_ = false;
    Fit(true);
    sink_ = sink;
    keepItems_ = keepPages;
    // The final pass is where an export writes its lines: it reports and
    // may be cancelled as the first.
    return Pass(rowDone, 1);
  }

private:
  const TReportDef& def_;
  const TParams& params_;
  const std::vector<std::string> header_;
  const TResult* main_ = nullptr;
  TLayout layout_;
  std::vector<double> x_, w_;
  std::vector<int> fieldCol_;
  std::vector<Scope> scopes_;  // one per group level, then the whole report
  std::vector<Measure> measures_;
  std::vector<bool> wrap_;  // text columns printed on up to two lines
  // The widest subtotal and grand-total captions by indent.
  std::map<double, Qrplan::TNeed> captions_;
  double usable_ = 180, lineH_ = 4, y_ = 0, pt_ = 8, right_ = kMarginX + 180;
  bool measured_ = false;  // the font's widths count as well as the grid
  bool measuring_ = false;
  TRowSink sink_;  // the final pass only
  bool keepItems_ = true;

  void Emit(TTableRow::Kind kind, std::string caption, std::vector<Variant> cells = {}) {
    if (!sink_) return;
    TTableRow r;
    r.kind = kind;
    r.caption = std::move(caption);
    r.cells = std::move(cells);
    sink_(r);
  }

  // pass: 0 measuring, 1 final; progress counts the rows of both passes.
  TLayout Pass(const std::function<bool(int, int)>& rowDone, int pass) {
    const size_t nc = def_.columns.size(), ng = def_.groups.size();
    layout_.pages.clear();
    std::vector<int> gcol;
    for (const TGroupDef& g : def_.groups) gcol.push_back(FieldIndex(g.field, g.name, g.line, g.col));
    scopes_.assign(ng + 1, Scope());
    for (Scope& s : scopes_) s.Reset(nc);

    NewPage();
    const auto& rows = main_->rows;
    const int total = static_cast<int>(rows.size());
    for (int r = 0; r < total; ++r) {
      if (rowDone && r % 200 == 0 && !rowDone(pass * total + r, 2 * total)) throw EAbort();
      size_t level = ng;
      if (r == 0) {
        level = 0;
      } else {
        for (size_t k = 0; k < ng; ++k)
          if (!(rows[r][gcol[k]] == rows[r - 1][gcol[k]])) {
            level = k;
            break;
          }
        for (size_t k = ng; k-- > level;) Footer(k, rows[r - 1]);
      }
      for (size_t k = level; k < ng; ++k) Header(k, rows[r], r > 0);
      Detail(rows[r]);
    }
    if (total > 0) {
      for (size_t k = ng; k-- > 0;) Footer(k, rows[total - 1]);
    } else {
      Ensure(lineH_ * 2);
      y_ += lineH_;
      Text(kMarginX, y_, usable_, lineH_, def_.emptyText, TAlign::Center, false, pt_);
      y_ += lineH_;
    }
    Summary(total > 0 ? &rows[total - 1] : nullptr);
    if (def_.chart && !measuring_) Chart(*def_.chart);
    if (rowDone) rowDone((pass + 1) * total, 2 * total);

    const std::string n = std::to_string(layout_.pages.size());
    for (size_t p = 0; p < layout_.pages.size(); ++p)
      for (TItem& it : layout_.pages[p].items)
        if (it.text == kPageMark) it.text = "Página " + std::to_string(p + 1) + " de " + n;
    return std::move(layout_);
  }

  [[noreturn]] void DefinitionError(const std::string& msg, int line, int col) const {
    throw EReadError(msg + " no relatório '" + def_.file + "'", line, col);
  }

  int FieldIndex(const std::string& field, const std::string& owner, int line, int col) const {
    int i = main_->Column(field);
    if (i < 0) DefinitionError("O campo '" + field + "' de '" + owner + "' não está no resultado de '" + def_.dataSet + "'", line, col);
    return i;
  }

  void Page(bool landscape, double pt) {
    layout_.width = landscape ? 297 : 210;
    layout_.height = landscape ? 210 : 297;
    usable_ = layout_.width - 2 * kMarginX;
    pt_ = pt;
    layout_.pt = pt;
    layout_.charMm = 2.0 * pt / def_.fontSize;
    lineH_ = pt * kPtToMm * 1.5;
  }

  // What column i prints, on one line or with every text cut in two.
  Qrplan::TNeed Need(size_t i, bool wrapped) const {
    const Measure& m = measures_[i];
    if (!wrapped) return {m.mm, m.chars};
    const QString cap = QString::fromStdString(def_.columns[i].caption);
    Qrplan::TNeed n{AdvanceMm(cap, def_.fontSize, true), static_cast<int>(cap.size())};
    for (const QString& t : m.texts) {
      auto [a, b] = SplitTwo(t);
      n.chars = std::max(n.chars, static_cast<int>(std::max(a.size(), b.size())));
      n.mm = std::max({n.mm, AdvanceMm(a, def_.fontSize, false), AdvanceMm(b, def_.fontSize, false)});
    }
    return n;
  }

  bool Wrappable(size_t i) const {
    const TColumnDef& c = def_.columns[i];
    return c.align == TAlign::Left && c.total == TTotal::None && measures_[i].textOnly && !measures_[i].texts.empty();
  }

  static bool Measurable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

  // The widths, orientation and font size for what the run prints.
  void Fit(bool measured) {
    Qrplan::TPlanInput in;
    in.landscape = def_.landscape;
    in.pt = def_.fontSize;
    in.measured = measured && Measurable();
    for (size_t i = 0; i < def_.columns.size(); ++i) {
      Qrplan::TColumnNeed c;
      c.preferred = def_.columns[i].width;
      c.totalled = def_.columns[i].total != TTotal::None;
      if (measured) {
        c.line = Need(i, false);
        c.wrappable = Wrappable(i);
        if (c.wrappable) c.wrapped = Need(i, true);
      }
      in.columns.push_back(c);
    }
    for (const auto& [indent, need] : captions_) in.captions.push_back({need, indent});
    const Qrplan::TPlan p = Qrplan::Plan(in);
    if (!p.fits) throw Exception("As colunas do relatório '" + def_.file + "' não cabem na página");
    Page(p.landscape, p.pt);
    layout_.charMm = p.charMm;
    x_ = p.x;
    w_ = p.w;
    wrap_ = p.wrap;
    right_ = p.Right();
    measured_ = in.measured;
  }

  void Text(double x, double y, double w, double h, const std::string& s, TAlign a, bool bold, double pt) {
    if (!keepItems_) return;
    TItem it;
    it.x = x, it.y = y, it.w = w, it.h = h, it.text = s, it.align = a, it.bold = bold, it.pt = pt;
    layout_.pages.back().items.push_back(std::move(it));
  }
  void Line(double x, double y, double w) {
    if (!keepItems_) return;
    TItem it;
    it.kind = TItem::Kind::Line;
    it.x = x, it.y = y, it.w = w;
    layout_.pages.back().items.push_back(std::move(it));
  }

  // A column's text while the run is being measured.
  void Measured(size_t i, const std::string& s, bool bold, bool keep) {
    if (!measuring_) return;
    if (!keep) measures_[i].textOnly = false;
    const QString q = QString::fromStdString(s);
    // A text seen before is measured already.
    if (keep && !q.isEmpty() && !measures_[i].texts.insert(q).second) return;
    measures_[i].Add(q, AdvanceMm(q, def_.fontSize, bold));
  }

  std::string Expand(const std::string& t, const std::vector<Variant>* row, long count) const {
    return ExpandText(t, main_, row, count, params_);
  }

  // After the totals, in what is left of the last page when the chart can
  // be read there, else on a page of its own (without column captions).
  void Chart(const TChartDef& c) {
    layout_.chart = Qrchart::Data(c, *main_, params_);
    if (!keepItems_) return;
    constexpr double kGap = 6;
    const double bottom = layout_.height - kMarginBottom;
    if (y_ + kGap + Qrchart::MinHeight(c, *layout_.chart) > bottom) NewPage(false);
    const double top = y_ + kGap;
    const double h = std::min(bottom - top, Qrchart::MaxHeight(c, *layout_.chart));
    Qrchart::Draw(c, *layout_.chart, kMarginX, top, right_ - kMarginX, h, layout_.pages.back().items);
    y_ = top + h;
  }

  void NewPage(bool captions = true) {
    layout_.pages.emplace_back();
    double y = kMarginTop;
    if (!def_.company.empty()) Text(kMarginX, y, usable_ * 0.7, 4, def_.company, TAlign::Left, true, 8);
    Text(kMarginX + usable_ * 0.6, y, usable_ * 0.4, 4, kPageMark, TAlign::Right, false, 7.5);
    y += 5;
    Text(kMarginX, y, usable_, 7, def_.title, TAlign::Center, true, 13);
    y += 7.5;
    for (const std::string& h : header_) {
      Text(kMarginX, y, usable_, 4.5, h, TAlign::Left, false, 9);
      y += 4.5;
    }
    for (const std::string& n : def_.notes) {
      Text(kMarginX, y, usable_, 4.5, n, TAlign::Left, false, 9);
      y += 4.5;
    }
    y += 1;
    Line(kMarginX, y, right_ - kMarginX);
    if (!captions) {
      y_ = y + 1;
      return;
    }
    y += 1.2;
    for (size_t i = 0; i < def_.columns.size(); ++i) {
      Text(x_[i], y, w_[i], lineH_, def_.columns[i].caption, def_.columns[i].align, true, pt_);
      if (measuring_) measures_[i].Add(QString::fromStdString(def_.columns[i].caption),
                                       AdvanceMm(QString::fromStdString(def_.columns[i].caption), def_.fontSize, true));
    }
    y += lineH_;
    Line(kMarginX, y, right_ - kMarginX);
    y_ = y + 1;
  }

  void Ensure(double h) {
    if (y_ + h > layout_.height - kMarginBottom) NewPage();
  }

  void Header(size_t k, const std::vector<Variant>& row, bool notFirst) {
    const TGroupDef& g = def_.groups[k];
    for (size_t j = k; j < scopes_.size() - 1; ++j) scopes_[j].Reset(def_.columns.size());
    if (g.newPage && notFirst) NewPage();
    if (g.header.empty()) return;
    Ensure(lineH_ * 2 + 1);
    y_ += 0.8;
    const std::string text = Expand(g.header, &row, 0);
    Text(kMarginX + 2 * k, y_, usable_ - 2 * k, lineH_, text, TAlign::Left, true, pt_);
    Emit(TTableRow::Kind::GroupHeader, text);
    y_ += lineH_;
  }

  double Scale() const { return pt_ / def_.fontSize; }
  Qrplan::TNeed NeedOf(const QString& t, bool bold) const {
    return {AdvanceMm(t, def_.fontSize, bold), static_cast<int>(t.size())};
  }

  // Whether a text fits column i on one line, on both renderings.
  bool FitsOneLine(size_t i, const QString& t) const {
    return Qrplan::Holds(NeedOf(t, false), w_[i], Scale(), layout_.charMm, measured_);
  }

  [[noreturn]] void TooLarge(size_t i) const {
    const TColumnDef& c = def_.columns[i];
    throw Exception("O total da coluna '" + (c.caption.empty() ? c.field : c.caption) + "' (" + c.field +
                    ") passa do maior valor exato, " + FormatCents(INT64_MAX, 2, true));
  }

  void Detail(const std::vector<Variant>& row) {
    const size_t n = def_.columns.size();
    std::vector<std::pair<std::string, std::string>> texts(n);
    int lines = 1;
    for (size_t i = 0; i < n; ++i) {
      // Unkept pages need a text only where it may take two lines.
      if (!measuring_ && !keepItems_ && !wrap_[i]) continue;
      const TColumnDef& c = def_.columns[i];
      texts[i].first = FormatValue(row[fieldCol_[i]], c.format);
      const Variant& v = row[fieldCol_[i]];
      if (!v.IsNull())
        Measured(i, texts[i].first, false, v.kind() == Variant::Kind::String && c.format.empty());
      if (measuring_ || !wrap_[i]) continue;
      const QString q = QString::fromStdString(texts[i].first);
      if (!FitsOneLine(i, q)) {
        auto [a, b] = SplitTwo(q);
        texts[i] = {a.toStdString(), b.toStdString()};
        lines = 2;
      }
    }
    Ensure(lineH_ * lines);
    for (size_t i = 0; i < n; ++i) {
      const TColumnDef& c = def_.columns[i];
      const Variant& v = row[fieldCol_[i]];
      Text(x_[i], y_, w_[i], lineH_, texts[i].first, c.align, false, pt_);
      if (!texts[i].second.empty()) Text(x_[i], y_ + lineH_, w_[i], lineH_, texts[i].second, c.align, false, pt_);
      int64_t cents = 0;
      Money::TParse r = c.total == TTotal::Sum ? Money::ToCents(v, cents) : Money::TParse::NotANumber;
      if (r == Money::TParse::TooLarge) TooLarge(i);
      for (Scope& s : scopes_) {
        if (r == Money::TParse::Ok && !Money::AddCents(s.sums[i], cents)) TooLarge(i);
        if (!v.IsNull()) s.counts[i]++;
      }
    }
    for (Scope& s : scopes_) s.rows++;
    y_ += lineH_ * lines;
    if (sink_) {
      std::vector<Variant> cells;
      for (size_t i = 0; i < n; ++i) cells.push_back(row[fieldCol_[i]]);
      Emit(TTableRow::Kind::Detail, "", std::move(cells));
    }
  }

  bool HasTotals() const {
    for (const TColumnDef& c : def_.columns)
      if (c.total != TTotal::None) return true;
    return false;
  }

  // The caption runs from the left margin to the first totalled column.
  void TotalsLine(const std::string& caption, const Scope& s, double indent, TTableRow::Kind kind) {
    size_t first = def_.columns.size();
    double spanEnd = kMarginX;
    for (size_t i = 0; i < def_.columns.size(); ++i)
      if (def_.columns[i].total != TTotal::None) {
        first = std::min(first, i);
        spanEnd = x_[i] + w_[i];
      }
    double capW = (first < def_.columns.size() ? x_[first] : kMarginX + usable_) - kMarginX - indent;
    if (first < def_.columns.size()) Line(x_[first], y_, spanEnd - x_[first]);
    y_ += 0.6;
    const Qrplan::TNeed capNeed = NeedOf(QString::fromStdString(caption), true);
    if (measuring_) {
      Qrplan::TNeed& widest = captions_[indent];
      widest = {std::max(widest.mm, capNeed.mm), std::max(widest.chars, capNeed.chars)};
    }
    if (!Qrplan::Holds(capNeed, capW, Scale(), layout_.charMm, measured_)) {
      // No room left of the totals: the caption takes a line of its own.
      Text(kMarginX + indent, y_, usable_ - indent, lineH_, caption, TAlign::Left, true, pt_);
      y_ += lineH_;
    } else {
      Text(kMarginX + indent, y_, capW, lineH_, caption, TAlign::Left, true, pt_);
    }
    for (size_t i = 0; i < def_.columns.size(); ++i) {
      const TColumnDef& c = def_.columns[i];
      if (c.total == TTotal::None) continue;
      std::string v = c.total == TTotal::Sum ? FormatValue(Variant::FromCents(s.sums[i]), c.format.empty() ? "#.##0,00" : c.format)
                                             : FormatNumber(static_cast<double>(s.counts[i]), 0, true);
      Text(x_[i], y_, w_[i], lineH_, v, c.align == TAlign::Left ? TAlign::Right : c.align, true, pt_);
      Measured(i, v, true, false);
    }
    y_ += lineH_;
    if (sink_) {
      std::vector<Variant> cells(def_.columns.size());
      for (size_t i = 0; i < cells.size(); ++i)
        if (def_.columns[i].total == TTotal::Sum) cells[i] = Variant::FromCents(s.sums[i]);
        else if (def_.columns[i].total == TTotal::Count) cells[i] = Variant(static_cast<int64_t>(s.counts[i]));
      Emit(kind, caption, std::move(cells));
    }
  }

  void Footer(size_t k, const std::vector<Variant>& lastRow) {
    const TGroupDef& g = def_.groups[k];
    if (g.footer.empty()) return;
    Ensure(lineH_ * 2 + 2);
    TotalsLine(Expand(g.footer, &lastRow, scopes_[k].rows), scopes_[k], 2 * k, TTableRow::Kind::Subtotal);
    y_ += 1.5;
  }

  void Summary(const std::vector<Variant>* lastRow) {
    if (!HasTotals() || def_.summary.empty()) return;
    Ensure(lineH_ + 3);
    y_ += 0.5;
    Line(kMarginX, y_, right_ - kMarginX);
    y_ += 0.6;
    TotalsLine(Expand(def_.summary, lastRow, scopes_.back().rows), scopes_.back(), 0, TTableRow::Kind::Total);
  }
};

}  // namespace

TLayout Layout(const TReportDef& def, const std::map<std::string, TResult>& results, const TParams& params,
               const std::function<bool(int, int)>& rowDone, const TRowSink& sink, bool keepPages) {
  Builder b(def, results, params);
  return b.Run(rowDone, sink, keepPages);
}

std::vector<std::string> HeaderLines(const TReportDef& def, const TParams& params) { return ExpandHeader(def, params); }

std::string HeaderLine(const TReportDef& def, const TParams& params, size_t i) {
  return ExpandText(def.header.at(i), nullptr, nullptr, 0, params);
}

std::string ExpandRowText(const std::string& t, const TResult& result, const std::vector<Variant>* row, long count,
                          const TParams& params) {
  return ExpandText(t, &result, row, count, params);
}

std::string KeyListText(const std::string& list) {
  const std::vector<std::string> keys = Listas::DecodeKeyList(list);
  // About half a portrait line of codes; the rest is counted.
  constexpr size_t kRoom = 80;
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string more = " e mais " + std::to_string(keys.size() - i);
    const std::string next = (i ? ", " : "") + keys[i];
    const bool last = i + 1 == keys.size();
    if (QString::fromStdString(out + next + (last ? "" : ", …" + more)).size() > static_cast<qsizetype>(kRoom) && i > 0)
      return out + ", …" + more;
    out += next;
  }
  return out;
}

// ---------------------------------------------------------------- text

std::string ToText(const TLayout& layout) {
  const double kCharMm = layout.charMm;
  const int width = static_cast<int>(std::ceil(layout.width / kCharMm));
  std::string out;
  for (size_t p = 0; p < layout.pages.size(); ++p) {
    if (p) out += "\f\n";
    std::map<long, QString> rows;  // by y in tenths of a millimetre
    for (const TItem& it : layout.pages[p].items) {
      if (it.chart) continue;
      long key = std::lround(it.y * 10);
      QString& line = rows[key];
      if (line.isEmpty()) line = QString(width, ' ');
      int x0 = static_cast<int>(std::lround(it.x / kCharMm)), x1 = static_cast<int>(std::lround((it.x + it.w) / kCharMm));
      QString t = it.kind == TItem::Kind::Line ? QString(std::max(0, x1 - x0), '-') : QString::fromStdString(it.text);
      if (t.size() > x1 - x0 && it.kind == TItem::Kind::Text) t = t.left(std::max(0, x1 - x0));
      int start = it.align == TAlign::Left ? x0 : it.align == TAlign::Right ? x1 - t.size() : x0 + (x1 - x0 - t.size()) / 2;
      for (int i = 0; i < t.size(); ++i)
        if (start + i >= 0 && start + i < width) line[start + i] = t[i];
    }
    for (auto& [y, line] : rows) {
      while (line.endsWith(' ')) line.chop(1);
      out += line.toStdString() + "\n";
    }
  }
  return out;
}

}  // namespace Qrreport
