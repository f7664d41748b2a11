// SPDX-License-Identifier: MIT
#include "filesystem/runs/date_stamp.h"

#include <ctime>

namespace {

// A byte of two decimal digits, 00 to 99; -1 when a digit is not one.
int fromBcd(std::uint8_t byte) {
  const int high = byte >> 4;
  const int low = byte & 0x0F;
  return high > 9 || low > 9 ? -1 : high * 10 + low;
}

std::uint8_t toBcd(std::int32_t value) {
  return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

// The days of `month` (1 to 12) of `year`: a year divisible by 4 is a leap year, unless it is a
// century that is not divisible by 400 (so 2000 is one).
int daysOf(std::int32_t year, std::int32_t month) {
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return days[month - 1];
}

}  // namespace

bool decodeStamp(const std::uint8_t* date, std::int32_t* year, std::int32_t* month,
                 std::int32_t* day) {
  const int yy = fromBcd(date[0]);
  const int mm = fromBcd(date[1]);
  const int dd = fromBcd(date[2]);
  if (yy < 0 || mm < 1 || mm > 12 || dd < 1) {
    return false;
  }
  const int yyyy = yy >= 80 ? 1900 + yy : 2000 + yy;
  if (dd > daysOf(yyyy, mm)) {
    return false;
  }
  *year = yyyy;
  *month = mm;
  *day = dd;
  return true;
}

bool stampTime(const std::uint8_t* date, std::int64_t* time) {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  if (!decodeStamp(date, &year, &month, &day)) {
    return false;
  }
  std::tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_isdst = -1;  // whatever summer time says for that day
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) {
    return false;
  }
  *time = static_cast<std::int64_t>(seconds);
  return true;
}

bool encodeStamp(std::int32_t year, std::int32_t month, std::int32_t day, std::uint8_t* date) {
  date[0] = 0;
  date[1] = 0;
  date[2] = 0;
  if (year < 1980 || year > 2079 || month < 1 || month > 12 || day < 1 ||
      day > daysOf(year, month)) {
    return false;
  }
  date[0] = toBcd(year % 100);
  date[1] = toBcd(month);
  date[2] = toBcd(day);
  return true;
}
