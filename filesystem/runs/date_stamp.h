// SPDX-License-Identifier: MIT
// An entry's date stamp: three bytes of binary-coded decimal, year (two digits), month and day.
// The two digits name 1980 to 2079: 80 to 99 the 1900s, 00 to 79 the 2000s. A stamp that is no
// such date (00 00 00 is the usual one) means the disk says nothing about the day.
#ifndef FILESYSTEM_RUNS_DATE_STAMP_H
#define FILESYSTEM_RUNS_DATE_STAMP_H

#include <cstdint>

/// The date stamp `date` read as binary-coded decimal year, month and day, two-digit years 80 to
/// 99 meaning 1980 to 1999 and 00 to 79 meaning 2000 to 2079. Returns true with `*time` set to
/// midnight of that day, local time, in seconds since the epoch; false, leaving it unchanged,
/// when the three bytes are no such date.
bool stampTime(const std::uint8_t* date, std::int64_t* time);

/// The date stamp `date` read as stampTime reads it: true with `*year` (1980 to 2079), `*month`
/// and `*day` set when the three bytes are a real day; false, leaving them unchanged, when not.
bool decodeStamp(const std::uint8_t* date, std::int32_t* year, std::int32_t* month,
                 std::int32_t* day);

/// Stores the stamp of `year`, `month`, `day` in `date[0..2]`: true for a real day of 1980 to
/// 2079; otherwise (any other year, no such month or day) stores 00 00 00 and returns false.
bool encodeStamp(std::int32_t year, std::int32_t month, std::int32_t day, std::uint8_t* date);

#endif  // FILESYSTEM_RUNS_DATE_STAMP_H
