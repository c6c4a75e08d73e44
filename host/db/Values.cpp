/*
 * Converts between TDateTime doubles, civil dates, date text and exact cents for the database
 * layer. Date text goes first through a strict hand-written scan and then through Qt's parsers;
 * both paths end in DateTimeOf, which counts days with <chrono> and leaves the packing of day and
 * time to DateTimeOfDays. CivilOf goes the other way and feeds SqliteDateText. Scaled integers
 * become cents by integer multiplication, or by way of decimal text when they have more than two
 * places. The functions share no mutable state.
 */
#include "Values.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Sysutils.h"

namespace Db {

namespace {
using namespace std::chrono;
constexpr sys_days kDay0 = sys_days(year(1899) / December / 30);
constexpr int64_t kMsPerDay = 86400000;
}  // namespace

// Whole days in ms are carried first, because the sign of the resulting day decides which way the
// fraction goes: day 2 at 06:00 is 2.25, day -2 at 06:00 is -2.25.
TDateTime DateTimeOfDays(int64_t days, int64_t ms) {
  days += ms / kMsPerDay;
  ms %= kMsPerDay;
  const double frac = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

// Does no range check of its own: y, mo and d must already form a real date, as both callers here
// ensure.
TDateTime DateTimeOf(int y, int mo, int d, int64_t ms) {
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  return DateTimeOfDays((sys_days(ymd) - kDay0).count(), ms);
}

TCivil CivilOf(TDateTime t) {
  const double whole = std::trunc(t);
  int64_t days = static_cast<int64_t>(whole);
  // The fraction of a double is rarely exact, so it is rounded; cutting it off could show a time
  // one millisecond early. 1.5 gives 43200000 ms, which is 12:00.
  int64_t ms = std::llround(std::fabs(t - whole) * static_cast<double>(kMsPerDay));
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += t < 0 ? -1 : 1;
  }
  const year_month_day ymd(kDay0 + std::chrono::days(days));
  TCivil c{};
  c.y = static_cast<int>(ymd.year());
  c.mo = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.d = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.h = static_cast<int>(ms / 3600000);
  c.mi = static_cast<int>(ms / 60000 % 60);
  c.s = static_cast<int>(ms / 1000 % 60);
  c.ms = static_cast<int>(ms % 1000);
  c.days = days;
  return c;
}

std::string SqliteDateText(TDateTime d) {
  const TCivil c = CivilOf(d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
  return buf;
}

// Dates here are wall clocks: a "Z" or "±hh:mm" (up to twelve hours) is
// dropped. Any other text (even a near miss) is left to the looser parser.
bool QuickDateText(const unsigned char* p, size_t n, TDateTime& out) {
  // Neither lambda checks bounds: the length has to be tested before digits reads, and digits has
  // to pass before num converts.
  auto digits = [p](size_t i, size_t len) {
    for (size_t k = i; k < i + len; ++k)
      if (p[k] < '0' || p[k] > '9') return false;
    return true;
  };
  auto num = [p](size_t i, size_t len) {
    int v = 0;
    for (size_t k = i; k < i + len; ++k) v = v * 10 + static_cast<int>(p[k] - '0');
    return v;
  };
  if (n < 10 || !digits(0, 4) || p[4] != '-' || !digits(5, 2) || p[7] != '-' || !digits(8, 2)) return false;
  const int y = num(0, 4), mo = num(5, 2), d = num(8, 2);
  // The month is checked before DaysInMonth is asked about it.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > Sysutils::DaysInMonth(y, mo)) return false;
  int ms = 0;
  if (n > 10) {
    constexpr size_t kTime = 11;  // "hh:mm" starts here
    if (p[10] != 'T' && p[10] != ' ') return false;
    // e marks the end of the clock text once a zone is cut off. An offset counts only after a full
    // "hh:mm", hence at least 22 characters: "2024-01-02T10:30-03:00" leaves e at 16.
    size_t e = n;
    if (p[e - 1] == 'Z') {
      --e;
    } else if (e >= kTime + 5 + 6 && (p[e - 6] == '+' || p[e - 6] == '-') && digits(e - 5, 2) && p[e - 3] == ':' &&
               digits(e - 2, 2) && num(e - 5, 2) <= 12 && num(e - 2, 2) <= 59) {
      e -= 6;
    }
    if (e < kTime + 5 || !digits(kTime, 2) || p[kTime + 2] != ':' || !digits(kTime + 3, 2)) return false;
    const int h = num(kTime, 2), mi = num(kTime + 3, 2);
    int sec = 0, frac = 0;
    size_t i = kTime + 5;
    if (i < e) {
      if (e - i < 3 || p[i] != ':' || !digits(i + 1, 2)) return false;
      sec = num(i + 1, 2);
      i += 3;
      if (i < e) {
        // Cannot wrap below zero, since i < e here; a lone "." gives 0 places and is refused.
        const size_t places = e - i - 1;
        if (p[i] != '.' || places < 1 || places > 3 || !digits(i + 1, places)) return false;
        // Scales the digits to milliseconds: ".5" is 500, ".25" is 250, ".125" is 125.
        frac = num(i + 1, places) * (places == 1 ? 100 : places == 2 ? 10 : 1);
      }
    }
    if (h > 23 || mi > 59 || sec > 59) return false;
    ms = ((h * 60 + mi) * 60 + sec) * 1000 + frac;
  }
  out = DateTimeOf(y, mo, d, ms);
  return true;
}

Variant DateFromText(std::string_view text) {
  TDateTime quick;
  if (QuickDateText(reinterpret_cast<const unsigned char*>(text.data()), text.size(), quick))
    return Variant::FromDateTime(quick);
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
  if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  if (!dt.isValid()) {
    const QDate dd = QDate::fromString(s, Qt::ISODate);
    if (dd.isValid()) dt = QDateTime(dd, QTime(0, 0));
  }
  // Text that no parser accepts, or a year before 1, comes back unchanged as a string, so callers
  // must expect either kind of Variant.
  if (!dt.isValid() || dt.date().year() < 1) return Variant(std::string(text));
  const QDate day = dt.date();
  // Date and time are taken as written, with no shift to local time or UTC, so an offset the quick
  // scan refuses, such as "+13:00", is dropped here too.
  return Variant::FromDateTime(DateTimeOf(day.year(), day.month(), day.day(), dt.time().msecsSinceStartOfDay()));
}

bool PlainUtf8(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time, none of them NUL.
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    for (uint64_t w; n - i >= 8; i += 8) {
      std::memcpy(&w, p + i, 8);
      // The high bit of w marks a non-ASCII byte, and (w - kOnes) & ~w sets it for a zero byte.
      // Either one hands over to the byte-wise code below, which decides.
      if (((w | ((w - kOnes) & ~w)) & kHigh) != 0) break;
    }
    if (i >= n) break;
    unsigned char c = p[i];
    if (c >= 0x01 && c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
    else return false;  // NUL, a continuation byte or no lead byte at all
    if (n - i < len) return false;
    for (size_t j = 1; j < len; ++j) {
      if ((p[i + j] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + j] & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below its minimum of 0x80), values past U+10FFFF
    // and UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

Variant CentsOrRaise(Money::TParse r, int64_t cents, const std::string& column, std::string_view shown) {
  if (r == Money::TParse::TooLarge)
    throw EDatabaseError("O valor da coluna '" + column + "' excede o maior total exato (18 dígitos): " +
                         std::string(shown));
  return Variant::FromCents(cents);
}

// With fewer than two places each missing one multiplies by ten, so 5 at scale 0 is 500 cents; an
// int64 overflow raises, naming the column.
Variant CentsOfScaled(int64_t value, int scale, const std::string& column) {
  if (scale == 2) return Variant::FromCents(value);
  if (scale < 2) {
    int64_t cents = value;
    for (int i = scale; i < 2; ++i)
      if (__builtin_mul_overflow(cents, int64_t{10}, &cents))
        return CentsOrRaise(Money::TParse::TooLarge, 0, column, std::to_string(value) + "e-" + std::to_string(scale));
    return Variant::FromCents(cents);
  }
  // More places than cents: the decimal text rounds as every amount does.
  std::string digits = std::to_string(value < 0 ? -(value + 1) + 1ULL : static_cast<unsigned long long>(value));
  while (digits.size() <= static_cast<size_t>(scale)) digits.insert(digits.begin(), '0');
  // The zero padding guarantees a digit before the point: -5 at scale 3 becomes "0005", then
  // "0.005", then "-0.005".
  digits.insert(digits.end() - scale, '.');
  if (value < 0) digits.insert(digits.begin(), '-');
  int64_t cents = 0;
  return CentsOrRaise(Money::ParseCents(digits, cents), cents, column, digits);
}

}  // namespace Db
