/*
 * Exercises the date, clock, Variant, Format, TStringList and Money routines through their public
 * calls. Table-driven tests run a local list of inputs and wanted results through one loop, and
 * print the input when a row fails. Two settings outlast the calls that change them, the clock and
 * the floating-point rounding mode, and the tests that touch them put them back. Money is checked
 * twice: against results worked out by hand, then by a sweep comparing Money::CentsOfDouble with
 * Money::ParseCents on the same value printed as text.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <random>
#include <vector>

#include "Sysutils.h"
#include "System.h"

using namespace Sysutils;

TEST(DateTime, DayZeroAndKnownDays) {
  struct Case { int y, m, d; double serial; } cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
      {2000, 2, 29, 36585}, {2026, 11, 30, 46356}, {1899, 12, 29, -1},
  };
  // Each row is checked in both directions. Serial 0 is 30 December 1899 and earlier days are
  // negative. 1 January 1900 is 2, so 28 February is 60 and 1 March is 61: 1900 has no 29 February
  // here.
  for (auto c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

TEST(DateTime, SerialsBeyondTheCalendarStillDecodeToTheirOwnYear) {
  // 400 Gregorian years are 146097 days; the screens refuse such years by
  // what DecodeDate reports, so they must not wrap into a plausible one.
  struct Case { double serial; int y, m, d; } cases[] = {
      {46356.0 + 146097.0 * 100, 42026, 11, 30}, {-146097.0 * 10 + 1, -2101, 12, 31}, {-2, 1899, 12, 28},
  };
  // Moving by whole 400-year cycles keeps month and day: 100 cycles after 2026 is 42026. Ten
  // cycles back from serial 0 is 30 December of 1899 - 4000 = -2101, and the added 1 gives the
  // 31st; the years count through zero.
  for (auto c : cases) {
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y) << c.serial;
    EXPECT_EQ(m, c.m) << c.serial;
    EXPECT_EQ(d, c.d) << c.serial;
  }
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  // A month outside the calendar gives 0 days instead of raising, unlike EncodeDate.
  EXPECT_EQ(DaysInMonth(2026, 13), 0);
}

TEST(Clock, AScopeFixesItAndEveryWayOutRestoresTheOneBefore) {
  // The last second of a day shows that Date() drops the time: rounding the serial would give 1
  // December.
  const TDateTime lastSecond = EncodeDate(2026, 11, 30) + EncodeTime(23, 59, 59);
  {
    const TClockScope november(FixedClock(lastSecond));
    EXPECT_EQ(Now(), lastSecond);
    EXPECT_EQ(Date(), EncodeDate(2026, 11, 30));
    try {
      const TClockScope inner(FixedClock(EncodeDate(2027, 1, 1)));
      EXPECT_EQ(Date(), EncodeDate(2027, 1, 1));
      // Unwinding destroys the inner scope before the handler runs. What must come back is the
      // outer scope's fixed time, not the system's clock.
      throw EConvertError("the test leaves by an exception");
    } catch (const EConvertError&) {
    }
    EXPECT_EQ(Now(), lastSecond);
  }
  EXPECT_FALSE(ClockSetting().Get());  // the system's clock again
}

TEST(DateTime, ImpossibleDatesRaise) {
  // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
  EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(2026, 13, 1), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
}

TEST(DateTime, TimeOfDayRoundTripsWithoutSpillingOver) {
  // The time is a fraction of a day with no exact binary form, so a decoder that simply cut it off
  // could report second 58.
  TDateTime t = EncodeDate(2026, 11, 30) + EncodeTime(23, 59, 59);
  int h, mi, s, ms;
  DecodeTime(t, h, mi, s, ms);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(mi, 59);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(DateTimeToStr(t), "30/11/2026 23:59:59");
  // With no time of day left, the text is the date alone, without 00:00:00.
  EXPECT_EQ(DateTimeToStr(DateOf(t)), "30/11/2026");
}

TEST(Variant, NullAndEmptyStringStayDistinct) {
  Variant null;
  // The braces matter: with parentheses this line would declare a function, not a variable.
  Variant empty{std::string()};
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(empty.kind(), Variant::Kind::String);
  EXPECT_FALSE(null == empty);
  EXPECT_EQ(Variant::FromDateTime(2).kind(), Variant::Kind::DateTime);
  EXPECT_THROW(Variant("abc").AsInteger(), EConvertError);
}

TEST(Format, FillsPlaceholdersInOrder) {
  EXPECT_EQ(Format("código '%s' no diretório '%s'.", {"fai13000", "/r"}), "código 'fai13000' no diretório '/r'.");
  // A doubled percent sign prints one and uses up no argument; in the next case a placeholder with
  // no argument left becomes empty text.
  EXPECT_EQ(Format("100%% %s", {"ok"}), "100% ok");
  EXPECT_EQ(Format("%s e %s", {"a"}), "a e ");
}

TEST(StringList, KeepsEmptyAndBlankLines) {
  TStringList l{"SELECT", "", " "};
  EXPECT_EQ(l.Count(), 3);
  TStringList r;
  // The blank and the one-space line must survive the trip through a single text, so neither
  // trimming nor skipping is allowed.
  r.SetText(l.Text());
  EXPECT_EQ(r, l);
}

// Amounts as cents: digits past the cent round half away from zero, as a
// NUMERIC(p,2) column rounds them; a double counts by its 15 digits; the
// int64 range of cents is the limit, and past it nothing is rounded in.
TEST(Money, CentsFromEveryFormAnEngineHandsOver) {
  struct Case {
    Variant v;
    Money::TParse want;
    int64_t cents;
  } const cases[] = {
      {std::string("0.01"), Money::TParse::Ok, 1},
      {std::string("2.675"), Money::TParse::Ok, 268},
      {std::string("-2.675"), Money::TParse::Ok, -268},
      {std::string("0.004999"), Money::TParse::Ok, 0},
      {std::string("99999999999999.995"), Money::TParse::Ok, 10000000000000000},
      {std::string("1e+13"), Money::TParse::Ok, 1000000000000000},
      {std::string("+7."), Money::TParse::Ok, 700},
      {std::string(".5"), Money::TParse::Ok, 50},
      {std::string("92233720368547758.07"), Money::TParse::Ok, INT64_MAX},
      {std::string("-92233720368547758.08"), Money::TParse::Ok, INT64_MIN},
      {std::string("92233720368547758.08"), Money::TParse::TooLarge, 0},
      {std::string("92233720368547758.075"), Money::TParse::TooLarge, 0},
      {std::string("123456789012345678901234"), Money::TParse::TooLarge, 0},
      {std::string(""), Money::TParse::NotANumber, 0},
      {std::string("1,50"), Money::TParse::NotANumber, 0},
      {std::string("1e"), Money::TParse::NotANumber, 0},
      {std::string("abc"), Money::TParse::NotANumber, 0},
      {2.675, Money::TParse::Ok, 268},  // 2.67499999... in binary, "2.675" in 15 digits
      {9999999999999.99, Money::TParse::Ok, 999999999999999},
      {1.005, Money::TParse::Ok, 101},
      {int64_t{-12}, Money::TParse::Ok, -1200},
      {int64_t{INT64_MAX / 10}, Money::TParse::TooLarge, 0},
      {Variant::FromCents(-5), Money::TParse::Ok, -5},
      {Variant(), Money::TParse::NotANumber, 0},
  };
  // Rounding comes before the range check: 92233720368547758.075 rounds up to .08, one cent past
  // INT64_MAX, so it is TooLarge.
  for (const Case& c : cases) {
    int64_t cents = 0;
    EXPECT_EQ(Money::ToCents(c.v, cents), c.want) << c.v.AsString();
    // The cents of a refused row are only filler and are not compared.
    if (c.want == Money::TParse::Ok) { EXPECT_EQ(cents, c.cents) << c.v.AsString(); }
  }
  // INT64_MIN has no positive counterpart in int64, so its text can't be made by plainly negating
  // it. For -5 the whole part is 0 and can't carry the sign.
  EXPECT_EQ(Money::CentsToText(INT64_MIN), "-92233720368547758.08");
  EXPECT_EQ(Money::CentsToText(-5), "-0.05");
  EXPECT_EQ(Variant::FromCents(-250).AsInteger(), -3);
  int64_t acc = INT64_MAX - 1;
  EXPECT_TRUE(Money::AddCents(acc, 1));
  EXPECT_FALSE(Money::AddCents(acc, 1));
  // A refused addition leaves the running total as it was.
  EXPECT_EQ(acc, INT64_MAX);
}

namespace {

// The rule a double's cents follow, stated through its text.
Money::TParse CentsByText(double d, int64_t& cents) {
  // These have no digits to round, so they are settled before printing.
  if (std::isnan(d) || std::isinf(d)) return Money::TParse::NotANumber;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return Money::ParseCents(buf, cents);
}

// A double within a few ulps of d, either side.
double Nudged(double d, int ulps) {
  // At most one of the two loops runs, and zero returns d unchanged. Positive counts move towards
  // plus infinity, which brings a negative d closer to zero.
  for (; ulps > 0; --ulps) d = std::nextafter(d, HUGE_VAL);
  for (; ulps < 0; ++ulps) d = std::nextafter(d, -HUGE_VAL);
  return d;
}

}  // namespace

// The arithmetic shortcut must never part from the text rule: amounts with
// binary noise, half cents on either side, the shortcut's own bound, and
// any double at all.
TEST(Money, CentsOfDoubleAgreesWithTheTextRule) {
  std::vector<double> values = {0.0, -0.0, 0.125, -0.125, 1.005, -1.005, 2.675, -2.675, 0.015, 0.045,
                                1.115, 10.005, 1234.565, 0.005, -0.005, 0.0049999999999999, 4.9e-324,
                                99999999999.995, 99999999999.99, 1e11, -1e11, 1e13, 9999999999999.99,
                                92233720368547758.0, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (double b : {1e11, -1e11, 99999999999.995, 0.005})
    for (int u = -8; u <= 8; ++u) values.push_back(Nudged(b, u));
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937_64 rng(20261130);
  std::uniform_int_distribution<int64_t> amount(-1000000000000, 1000000000000);  // cents up to 1e10
  std::uniform_int_distribution<int> ulps(-6, 6);
  std::uniform_real_distribution<double> exponent(-12, 14);
  for (int i = 0; i < 100000; ++i) {
    const int64_t c = amount(rng);
    values.push_back(Nudged(static_cast<double>(c) / 100, ulps(rng)));            // cents with noise
    // An odd count of half cents: c = 100 gives 201 / 200 = 1.005, the tie where a tiny binary
    // error could change the cent.
    values.push_back(Nudged(static_cast<double>(2 * c + 1) / 200, ulps(rng)));    // half cents
    values.push_back((rng() & 1 ? -1 : 1) * std::pow(10.0, exponent(rng)));      // any magnitude
    const uint64_t bits = rng();
    double any;
    // Copying raw bits also reaches NaNs, infinities and subnormal numbers, which the arithmetic
    // above hardly would.
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);                                                        // any double
  }
  // printf follows the rounding mode, and so must the shortcut's bound; the
  // directed modes take every fourth value.
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    size_t parted = 0;
    for (size_t i = 0; i < values.size(); i += mode == FE_TONEAREST ? 1 : 4) {
      const double d = values[i];
      int64_t want = 0, got = 0;
      const Money::TParse wantR = CentsByText(d, want), gotR = Money::CentsOfDouble(d, got);
      // Results must match in kind, and in cents only when both are Ok.
      if (wantR != gotR || (wantR == Money::TParse::Ok && want != got)) {
        // Only the first ten differences per mode are printed, yet all are counted; 17 digits
        // identify the double exactly.
        if (++parted <= 10)
          ADD_FAILURE() << "mode " << mode << ": " << std::setprecision(17) << d << " gives " << got << ", the text rule "
                        << want;
      }
    }
    // The mode belongs to the thread, so leaving it set would affect the tests that run
    // afterwards.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(parted, 0u) << "mode " << mode;
  }
}
