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
