// SPDX-License-Identifier: MIT
// The date stamp of a directory entry read as a time: which three bytes are a date, and the
// seconds they give.
#include "filesystem/date_stamp.h"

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

}  // namespace
