#include <gtest/gtest.h>

#include "Sysutils.h"
#include "System.h"

using namespace Sysutils;

TEST(DateTime, DayZeroAndKnownDays) {
  struct Case { int y, m, d; double serial; } cases[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
      {2000, 2, 29, 36585}, {2026, 11, 30, 46356}, {1899, 12, 29, -1},
  };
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
  for (auto c : cases) {
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y) << c.serial;
    EXPECT_EQ(m, c.m) << c.serial;
    EXPECT_EQ(d, c.d) << c.serial;
  }
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2026, 13), 0);
}

TEST(Clock, AScopeFixesItAndEveryWayOutRestoresTheOneBefore) {
  const TDateTime lastSecond = EncodeDate(2026, 11, 30) + EncodeTime(23, 59, 59);
  {
    const TClockScope november(FixedClock(lastSecond));
    EXPECT_EQ(Now(), lastSecond);
    EXPECT_EQ(Date(), EncodeDate(2026, 11, 30));
    try {
      const TClockScope inner(FixedClock(EncodeDate(2027, 1, 1)));
      EXPECT_EQ(Date(), EncodeDate(2027, 1, 1));
      throw EConvertError("the test leaves by an exception");
    } catch (const EConvertError&) {
    }
    EXPECT_EQ(Now(), lastSecond);
  }
  EXPECT_FALSE(ClockSetting().Get());  // the system's clock again
}

TEST(DateTime, ImpossibleDatesRaise) {
  EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(2026, 13, 1), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
}

TEST(DateTime, TimeOfDayRoundTripsWithoutSpillingOver) {
  TDateTime t = EncodeDate(2026, 11, 30) + EncodeTime(23, 59, 59);
  int h, mi, s, ms;
  DecodeTime(t, h, mi, s, ms);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(mi, 59);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(DateTimeToStr(t), "30/11/2026 23:59:59");
  EXPECT_EQ(DateTimeToStr(DateOf(t)), "30/11/2026");
}

TEST(Variant, NullAndEmptyStringStayDistinct) {
  Variant null;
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
  EXPECT_EQ(Format("100%% %s", {"ok"}), "100% ok");
  EXPECT_EQ(Format("%s e %s", {"a"}), "a e ");
}

TEST(StringList, KeepsEmptyAndBlankLines) {
  TStringList l{"SELECT", "", " "};
  EXPECT_EQ(l.Count(), 3);
  TStringList r;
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
  for (const Case& c : cases) {
    int64_t cents = 0;
    EXPECT_EQ(Money::ToCents(c.v, cents), c.want) << c.v.AsString();
    if (c.want == Money::TParse::Ok) EXPECT_EQ(cents, c.cents) << c.v.AsString();
  }
  EXPECT_EQ(Money::CentsToText(INT64_MIN), "-92233720368547758.08");
  EXPECT_EQ(Money::CentsToText(-5), "-0.05");
  EXPECT_EQ(Variant::FromCents(-250).AsInteger(), -3);
  int64_t acc = INT64_MAX - 1;
  EXPECT_TRUE(Money::AddCents(acc, 1));
  EXPECT_FALSE(Money::AddCents(acc, 1));
  EXPECT_EQ(acc, INT64_MAX);
}
