// SPDX-License-Identifier: MIT
#include "filesystem/fat/dos_stamp.h"

FileStamp dosStamp(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                   std::int32_t minute, std::int32_t second, StampRange* range) {
  FileStamp stamp;
  stamp.hasDate = true;
  stamp.hasTime = true;
  *range = year < 1980   ? StampRange::kBefore
           : year > 2107 ? StampRange::kAfter
                         : StampRange::kInside;
  if (*range == StampRange::kBefore) {
    stamp.year = 1980;
    stamp.month = 1;
    stamp.day = 1;
  } else if (*range == StampRange::kAfter) {
    // A DOS stamp keeps seconds to two: 59 is stored as 58.
    stamp.year = 2107;
    stamp.month = 12;
    stamp.day = 31;
    stamp.hour = 23;
    stamp.minute = 59;
    stamp.second = 58;
  } else {
    stamp.year = year;
    stamp.month = month;
    stamp.day = day;
    stamp.hour = hour;
    stamp.minute = minute;
    stamp.second = second;
  }
  return stamp;
}
