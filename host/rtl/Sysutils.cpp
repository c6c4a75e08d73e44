/*
 * Converts between TDateTime serials and calendar fields, reads the current local time, and does
 * text work that changes the case of ASCII letters only. Encoding subtracts kDay0 from a calendar
 * day and decoding adds it back. Now asks the clock held by ClockSetting before the system's, and
 * Date follows it because it is cut from Now. DecodeTime and DateTimeToStr both round through
 * MsOfDay, so they agree on the time of day.
 */
#include "Sysutils.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace Sysutils {
namespace {
using namespace std::chrono;

// Day 0 of TDateTime; the calendar is the proleptic Gregorian one.
constexpr sys_days kDay0 = sys_days(year(1899) / December / 30);

// Milliseconds of the day, rounded, so that 23:59:59.9996 does not spill over.
int64_t MsOfDay(TDateTime d) {
  // The fraction counts forward even before day 0: -1.25 is day -1 at 06:00, giving 0.25 and
  // 21600000 ms.
  double frac = std::fabs(d - std::trunc(d));
  auto ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
  if (ms >= 86400000) ms = 86399999;
  return ms;
}
}  // namespace

bool IsLeapYear(int y) { return year(y).is_leap(); }

int DaysInMonth(int y, int m) {
  if (m < 1 || m > 12) return 0;
  return static_cast<int>(static_cast<unsigned>((year(y) / month(static_cast<unsigned>(m)) / last).day()));
}

bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const year_month_day ymd(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d)));
  if (!ymd.ok()) return false;
  // Written only on success, so a false return leaves the caller's value alone. 31/12/1899 gives
  // 1, 29/12/1899 gives -1.
  out = static_cast<double>((sys_days(ymd) - kDay0).count());
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r = 0;
  if (!TryEncodeDate(year, month, day, r)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Data inválida: %02d/%02d/%04d", day, month, year);
    throw EConvertError(buf);
  }
  return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    throw EConvertError("Hora inválida");
  // The first factor is a double, so the whole sum is floating point: 18:00 is 64800000 / 86400000
  // = 0.75.
  return (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime d, int& y, int& m, int& dd) {
  // Negative values count days back from day 0 while the time stays positive.
  // The calendar repeats every 400 years (146097 days): whole cycles are
  // taken out first, so that a serial far outside the calendar types' range
  // of years still decodes to its own year (and is refused as such).
  constexpr int64_t kCycle = 146097;
  int64_t n = static_cast<int64_t>(std::trunc(d));
  // Rounds towards minus infinity, which leaves n in 0..146096. For n = -1, cycles is -1 and n
  // becomes 146096, which is 29/12/2299; taking 400 years off gives 1899.
  const int64_t cycles = n >= 0 ? n / kCycle : -((-n + kCycle - 1) / kCycle);
  n -= cycles * kCycle;
  const year_month_day ymd(kDay0 + days(n));
  y = static_cast<int>(static_cast<int>(ymd.year()) + cycles * 400);
  m = static_cast<int>(static_cast<unsigned>(ymd.month()));
  dd = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

void DecodeTime(TDateTime d, int& hour, int& min, int& sec, int& msec) {
  int64_t ms = MsOfDay(d);
  hour = static_cast<int>(ms / 3600000);
  min = static_cast<int>(ms / 60000 % 60);
  sec = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

TDateTime DateOf(TDateTime d) { return std::trunc(d); }

Rtl::TScoped<TClock>& ClockSetting() {
  // Built on the first call, so it can be used while other static objects are still being
  // initialized.
  static Rtl::TScoped<TClock> clock;
  return clock;
}

TClock FixedClock(TDateTime at) {
  return [at] { return at; };
}

TDateTime Now() {
  if (const TClock& clock = ClockSetting().Get()) return clock();
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&t, &lt);
  // The UTC offset is added before the cut to whole days, so the day changes at local midnight.
  const auto local = time_point_cast<milliseconds>(now) + seconds(lt.tm_gmtoff);
  const sys_days day = floor<days>(local);
  return static_cast<double>((day - kDay0).count()) + static_cast<double>((local - day).count()) / 86400000.0;
}

TDateTime Date() { return DateOf(Now()); }

std::string DateToStr(TDateTime d) {
  int y, m, dd;
  DecodeDate(d, y, m, dd);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", dd, m, y);
  return buf;
}

std::string DateTimeToStr(TDateTime d) {
  std::string r = DateToStr(d);
  int64_t ms = MsOfDay(d);
  // Tests rounded milliseconds, not seconds: half a second past midnight still prints " 00:00:00".
  if (ms != 0) {
    int h, mi, s, msec;
    DecodeTime(d, h, mi, s, msec);
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", h, mi, s);
    r += buf;
  }
  return r;
}

std::string Format(const std::string& fmt, const std::vector<std::string>& args) {
  std::string r;
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    // A '%' at the end, or before any other character, is copied as it is. "%s/%s %d%%" with the
    // single argument "a" gives "a/ %d%".
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      if (fmt[i + 1] == 's') {
        if (next < args.size()) r += args[next];
        ++next;
        ++i;
        continue;
      }
      if (fmt[i + 1] == '%') {
        r += '%';
        ++i;
        continue;
      }
    }
    r += fmt[i];
  }
  return r;
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  // Folding ASCII case never changes a length, so unequal sizes settle the answer.
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  // Control characters such as tabs and line breaks go as well as spaces. Text made only of these
  // leaves b equal to e and gives "".
  return s.substr(b, e - b);
}

}  // namespace Sysutils
