// SPDX-License-Identifier: MIT
// The date stamp of a directory entry read as a time (which three bytes are a date, and the
// seconds they give), and made from a day.
#include "filesystem/runs/date_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <sstream>

#include "tests/run_program.h"

namespace {

// Midnight of the stamp's day, in a zone without summer time: the seconds are fixed, so that they
// are checked against the calendar rather than against the mktime the code itself calls.
TEST(StampTime, DatesInBinaryCodedDecimalAreMidnightOfTheirDay) {
  d88test::setEnvironment("TZ", "UTC0");
  tzset();
  struct Case {
    std::uint8_t stamp[3];
    std::int64_t time;  // -1: no date
  };
  const Case cases[] = {
      {{0x80, 0x01, 0x01}, 315532800},   // the first day the two digits name
      {{0x99, 0x12, 0x31}, 946598400},   // the last one of the 1900s
      {{0x00, 0x02, 0x29}, 951782400},   // 2000 is a leap year, as every fourth century is
      {{0x96, 0x02, 0x29}, 825552000},   // a leap year of the 1900s
      {{0x79, 0x12, 0x31}, 3471206400},  // the last day the two digits name
      {{0x86, 0x04, 0x00}, -1},          // day 0
      {{0x86, 0x01, 0x32}, -1},          // day 32
      {{0x86, 0x04, 0x31}, -1},          // 31 April
      {{0x00, 0x02, 0x30}, -1},          // 30 February
      {{0x01, 0x02, 0x29}, -1},          // 29 February of a year that is no leap year
      {{0x86, 0x00, 0x01}, -1},          // month 0
      {{0x86, 0x13, 0x01}, -1},          // month 13
      {{0xA0, 0x01, 0x01}, -1},          // a digit above 9 in the year (read as 100)
      {{0x8A, 0x01, 0x01}, -1},          // ... in the year (90)
      {{0x86, 0x0A, 0x01}, -1},          // ... in the month (10)
      {{0x86, 0x01, 0x1A}, -1},          // ... in the day (20)
      {{0x00, 0x00, 0x00}, -1},          // no stamp at all
  };
  for (const Case& c : cases) {
    std::ostringstream stamp;
    stamp << std::hex << +c.stamp[0] << "/" << +c.stamp[1] << "/" << +c.stamp[2];
    std::int64_t time = 12345;
    const bool date = stampTime(c.stamp, &time);
    EXPECT_EQ(date, c.time >= 0) << stamp.str();
    EXPECT_EQ(time, date ? c.time : 12345) << stamp.str();  // unchanged when no date
  }
  d88test::setEnvironment("TZ", "");
  tzset();
}

// Only the days the two digits can name are stamped; any other day is 00 00 00, and every day
// stamped reads back as itself.
TEST(EncodeStamp, DaysOf1980To2079AreStampedInBinaryCodedDecimal) {
  struct Case {
    int year, month, day;
    std::uint32_t stamp;  // the three bytes, 0 when refused
  };
  const Case cases[] = {
      {1980, 1, 1, 0x800101},     {2079, 12, 31, 0x791231}, {1999, 12, 31, 0x991231},
      {2000, 2, 29, 0x000229},    {1996, 2, 29, 0x960229},  {2026, 10, 9, 0x261009},
      {1979, 12, 31, 0},          {2080, 1, 1, 0},          {1900, 1, 1, 0},
      {2001, 2, 29, 0},           {2023, 4, 31, 0},         {2023, 0, 1, 0},
      {2023, 13, 1, 0},           {2023, 1, 0, 0},          {2023, 1, 32, 0},
      {-2147483647 - 1, 1, 1, 0},
  };
  d88test::setEnvironment("TZ", "UTC0");
  tzset();
  for (const Case& c : cases) {
    std::uint8_t date[3] = {0xEE, 0xEE, 0xEE};
    const bool stamped = encodeStamp(c.year, c.month, c.day, date);
    const std::uint32_t got = static_cast<std::uint32_t>(date[0]) << 16 |
                              static_cast<std::uint32_t>(date[1]) << 8 | date[2];
    EXPECT_EQ(stamped, c.stamp != 0) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(got, c.stamp) << std::hex << c.year << "-" << c.month << "-" << c.day;
    std::int64_t time = 0;
    EXPECT_EQ(stampTime(date, &time), stamped);
    if (stamped) {
      // Days since the epoch by the civil calendar, as midnight UTC.
      const std::int64_t y = c.month <= 2 ? c.year - 1 : c.year;
      const std::int64_t era = y / 400;
      const std::int64_t yoe = y - era * 400;
      const std::int64_t mp = (c.month + 9) % 12;
      const std::int64_t doy = (153 * mp + 2) / 5 + c.day - 1;
      const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
      EXPECT_EQ(time, (era * 146097 + doe - 719468) * 86400) << c.year;
    }
  }
  d88test::setEnvironment("TZ", "");
  tzset();
}

}  // namespace
