#pragma once
// Date routines and string formatting of the run-time library.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Scoped.h"
#include "System.h"

namespace Sysutils {

// The local date and time, from the clock in force.
TDateTime Now();
TDateTime Date();

// The clock Now() and Date() read; empty, the system's. A test that reads
// the date more than once fixes it for its scope, so that midnight or the
// end of a month cannot fall between two readings:
//   const Sysutils::TClockScope clock(Sysutils::FixedClock(EncodeDate(2026, 11, 15)));
using TClock = std::function<TDateTime()>;
Rtl::TScoped<TClock>& ClockSetting();
using TClockScope = Rtl::TScope<TClock, &ClockSetting>;
TClock FixedClock(TDateTime at);

// Raises EConvertError for an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
void DecodeDate(TDateTime d, int& year, int& month, int& day);
void DecodeTime(TDateTime d, int& hour, int& min, int& sec, int& msec);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
TDateTime DateOf(TDateTime d);  // the day, time of day dropped
// dd/mm/yyyy, and " hh:nn:ss" when the value has a time of day.
std::string DateTimeToStr(TDateTime d);
std::string DateToStr(TDateTime d);

// Replaces each "%s" with the next argument, in order; "%%" is a percent sign.
// Missing arguments leave the placeholder empty.
std::string Format(const std::string& fmt, const std::vector<std::string>& args);

std::string UpperCase(const std::string& s);  // ASCII letters only
std::string LowerCase(const std::string& s);
// ASCII letters without regard to case; compares in place (name look-ups
// run for every component and property a definition names).
bool SameText(std::string_view a, std::string_view b);
std::string Trim(const std::string& s);

}  // namespace Sysutils
