#include "System.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Sysutils.h"

bool Variant::AsBoolean() const {
  switch (kind()) {
    case Kind::Null: return false;
    case Kind::Boolean: return std::get<bool>(v_);
    case Kind::Integer: return std::get<int64_t>(v_) != 0;
    case Kind::Float: return std::get<double>(v_) != 0.0;
    case Kind::DateTime: return std::get<DateBox>(v_).d != 0.0;
    case Kind::Money: return std::get<CentsBox>(v_).c != 0;
    case Kind::String: {
      const auto& s = std::get<std::string>(v_);
      if (Sysutils::SameText(s, "true")) return true;
      if (Sysutils::SameText(s, "false") || s.empty()) return false;
      return AsFloat() != 0.0;
    }
  }
  return false;
}

int64_t Variant::AsInteger() const {
  switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case Kind::Integer: return std::get<int64_t>(v_);
    case Kind::Float: return static_cast<int64_t>(std::llround(std::get<double>(v_)));
    case Kind::DateTime: return static_cast<int64_t>(std::get<DateBox>(v_).d);
    case Kind::Money: {
      int64_t c = std::get<CentsBox>(v_).c;  // half away from zero, as llround
      return c / 100 + (c % 100 >= 50) - (c % 100 <= -50);
    }
    case Kind::String: {
      const auto& s = std::get<std::string>(v_);
      try {
        size_t pos = 0;
        long long r = std::stoll(s, &pos);
        if (pos != s.size()) throw EConvertError("'" + s + "' não é um número inteiro válido");
        return r;
      } catch (const std::logic_error&) {
        throw EConvertError("'" + s + "' não é um número inteiro válido");
      }
    }
  }
  return 0;
}

double Variant::AsFloat() const {
  switch (kind()) {
    case Kind::Null: return 0.0;
    case Kind::Boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(std::get<int64_t>(v_));
    case Kind::Float: return std::get<double>(v_);
    case Kind::DateTime: return std::get<DateBox>(v_).d;
    case Kind::Money: return static_cast<double>(std::get<CentsBox>(v_).c) / 100.0;
    case Kind::String: {
      const auto& s = std::get<std::string>(v_);
      try {
        size_t pos = 0;
        double r = std::stod(s, &pos);
        if (pos != s.size()) throw EConvertError("'" + s + "' não é um número válido");
        return r;
      } catch (const std::logic_error&) {
        throw EConvertError("'" + s + "' não é um número válido");
      }
    }
  }
  return 0.0;
}

std::string Variant::AsString() const {
  switch (kind()) {
    case Kind::Null: return "";
    case Kind::Boolean: return std::get<bool>(v_) ? "True" : "False";
    case Kind::Integer: return std::to_string(std::get<int64_t>(v_));
    case Kind::Float: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v_));
      return buf;
    }
    case Kind::String: return std::get<std::string>(v_);
    case Kind::DateTime: return Sysutils::DateTimeToStr(std::get<DateBox>(v_).d);
    case Kind::Money: return Money::CentsToText(std::get<CentsBox>(v_).c);
  }
  return "";
}

namespace Money {

__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 I128;

bool ParseDecimal(std::string_view t, TDecimal& out) {
  out = TDecimal();
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) out.neg = t[i++] == '-';
  bool point = false, any = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (!(out.digits.empty() && c == '0')) out.digits += c;
      if (point) --out.exp;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return false;
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) eneg = t[i++] == '-';
    if (i >= t.size()) return false;
    long e = 0;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      if (e < 100000) e = e * 10 + (t[i] - '0');
    }
    out.exp += eneg ? -e : e;
  }
  return true;
}

std::string ScaledDigits(const TDecimal& d, int places) {
  if (d.digits.empty()) return "0";
  long shift = d.exp + places;
  if (shift >= 0) return d.digits + std::string(static_cast<size_t>(std::min(shift, 100000L)), '0');
  long drop = -shift;
  if (drop > static_cast<long>(d.digits.size())) return "0";
  size_t keep = d.digits.size() - static_cast<size_t>(drop);
  std::string r = d.digits.substr(0, keep);
  if (d.digits[keep] >= '5') {  // half away from zero: by the magnitude
    size_t k = r.size();
    while (k > 0 && r[k - 1] == '9') r[--k] = '0';
    if (k == 0) r.insert(r.begin(), '1');
    else ++r[k - 1];
  }
  size_t nz = r.find_first_not_of('0');
  return nz == std::string::npos ? "0" : r.substr(nz);
}

TParse ParseCents(std::string_view t, int64_t& cents) {
  TDecimal d;
  if (!ParseDecimal(t, d)) return TParse::NotANumber;
  const std::string s = ScaledDigits(d, 2);
  if (s.size() > 19) return TParse::TooLarge;
  U128 v = 0;
  for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
  const U128 limit = d.neg ? U128(INT64_MAX) + 1 : U128(INT64_MAX);
  if (v > limit) return TParse::TooLarge;
  cents = d.neg ? static_cast<int64_t>(-static_cast<I128>(v)) : static_cast<int64_t>(v);
  return TParse::Ok;
}

// The rule is the 15-digit decimal of d rounded to the cent, and the text
// round trip that states it costs a summed column most of its time. Below
// 1e11 the product x = d*100 settles the rule whenever it is not close to a
// half cent. Both roundings are bounded there, even under a directed
// rounding mode (printf follows the mode too):
// - the 15-digit decimal D of d, with 10^e <= |d| < 1e11 (so e <= 10), is
//   within one unit of its 15th digit, 10^(e-14) <= 1e-4, of d: 100*D is
//   within 0.01 of 100*d;
// - |x| < 1e13 < 2^44, so the computed product is within one ulp, at most
//   2^-9 < 0.002, of 100*d.
// So 100*D is within 0.012 < 1/32 of x. When x's fraction is more than
// 1/32 from one half, 100*D sits strictly on the same side of the half as
// x, and both round to the same whole cent whatever the tie rule. The
// truncation and the fraction x - t are exact (|x| < 2^53), so this part
// follows no rounding mode. Near a half (1.005 is 100.49999999999999 cents
// as a double, 1.005 as 15 digits), at 1e11 and beyond, and for NaN and
// the infinities (which fail the comparison), the text decides.
TParse CentsOfDouble(double d, int64_t& cents) {
  if (std::fabs(d) < 1e11) {
    constexpr double kMargin = 1.0 / 32;
    const double x = d * 100;
    const double t = std::trunc(x);
    const double f = std::fabs(x - t);
    if (f < 0.5 - kMargin || f > 0.5 + kMargin) {
      const int64_t whole = static_cast<int64_t>(t);
      cents = f < 0.5 ? whole : whole + (x < 0 ? -1 : 1);
      return TParse::Ok;
    }
  }
  if (std::isnan(d) || std::isinf(d)) return TParse::NotANumber;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return ParseCents(buf, cents);
}

TParse ToCents(const Variant& v, int64_t& cents) {
  switch (v.kind()) {
    case Variant::Kind::Money: cents = v.Cents(); return TParse::Ok;
    case Variant::Kind::Integer:
      return __builtin_mul_overflow(v.AsInteger(), int64_t{100}, &cents) ? TParse::TooLarge : TParse::Ok;
    case Variant::Kind::Float: return CentsOfDouble(v.AsFloat(), cents);
    case Variant::Kind::String: return ParseCents(v.AsString(), cents);
    default: return TParse::NotANumber;
  }
}

std::string CentsToText(int64_t cents) {
  U128 m = cents < 0 ? U128(-static_cast<I128>(cents)) : U128(cents);
  std::string s = std::to_string(static_cast<unsigned long long>(m / 100));
  unsigned f = static_cast<unsigned>(m % 100);
  s += '.';
  s += static_cast<char>('0' + f / 10);
  s += static_cast<char>('0' + f % 10);
  return cents < 0 ? "-" + s : s;
}

bool AddCents(int64_t& acc, int64_t v) {
  int64_t r;
  if (__builtin_add_overflow(acc, v, &r)) return false;
  acc = r;
  return true;
}

}  // namespace Money

TDateTime Variant::AsDateTime() const {
  if (kind() == Kind::DateTime) return std::get<DateBox>(v_).d;
  if (kind() == Kind::String) throw EConvertError("'" + std::get<std::string>(v_) + "' não é uma data válida");
  return AsFloat();
}

int TStringList::IndexOf(const std::string& s) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == s) return static_cast<int>(i);
  return -1;
}

std::string TStringList::Text() const {
  std::string r;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) r += '\n';
    r += items_[i];
  }
  return r;
}

void TStringList::SetText(const std::string& t) {
  items_.clear();
  if (t.empty()) return;
  size_t start = 0;
  while (true) {
    size_t nl = t.find('\n', start);
    std::string line = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    items_.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}
