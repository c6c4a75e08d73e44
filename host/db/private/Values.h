#pragma once
// Conversions every engine shares: the one date rule (days and milliseconds
// of a civil date, by <chrono>), amounts to cents with their limit, and the
// checks on text as it comes from an engine.
#include <cstdint>
#include <string>
#include <string_view>

#include "System.h"

namespace Db {

// A civil date-time as TDateTime; a day before day 0 counts its time away
// from zero, as TDateTime does. msOfDay may reach a whole day (it then rolls
// into the next one).
TDateTime DateTimeOf(int y, int mo, int d, int64_t msOfDay);
// Days counted from 1899-12-30 and the milliseconds of the day.
TDateTime DateTimeOfDays(int64_t days, int64_t msOfDay);
// The parts of a TDateTime, milliseconds rounded (a day's last half
// millisecond rolls over into the next day).
struct TCivil {
  int y, mo, d, h, mi, s, ms;
  int64_t days;  // from 1899-12-30
};
TCivil CivilOf(TDateTime t);

// "yyyy-MM-dd hh:mm:ss.zzz": SQLite's own format, which sorts as the dates do.
std::string SqliteDateText(TDateTime d);

// Date text in the shapes this layer and the usual tools write it
// ("yyyy-MM-dd", "yyyy-MM-dd[T ]hh:mm[:ss[.f]]" with one to three places
// and an optional zone that is dropped); false for any other text.
bool QuickDateText(const unsigned char* p, size_t n, TDateTime& out);
// Any date text an engine may hold: the quick shapes, then the looser ISO
// forms; a text that is no date stays the text.
Variant DateFromText(std::string_view text);

// Well-formed UTF-8 without NUL.
bool PlainUtf8(const unsigned char* p, size_t n);

// An exact amount read for column: more than 18 digits raise, naming it.
Variant CentsOrRaise(Money::TParse r, int64_t cents, const std::string& column, std::string_view shown);
// An engine's exact decimal: digits × 10^-scale, scale 0 to 18, as cents
// (rounded half away from zero past two places).
Variant CentsOfScaled(int64_t value, int scale, const std::string& column);

}  // namespace Db
