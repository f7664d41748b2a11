// SPDX-License-Identifier: MIT
#include "tool/disk_directory.h"

#include <cstring>
#include <ctime>

namespace {

// Entry layout.
constexpr std::int32_t kModeOffset = 0;
constexpr std::int32_t kNameOffset = 1;
constexpr std::int32_t kSizeOffset = 20;
constexpr std::int32_t kDateOffset = 26;
constexpr std::int32_t kTrackOffset = 30;
constexpr std::int32_t kSectorOffset = 31;

}  // namespace

bool readDirectory(d88::DiskImage& image, std::uint8_t* directory) {
  std::memset(directory, 0, kDirectoryBytes);
  image.clearIoError();
  return image.readSectors(kDirectoryTrack, kDirectoryTrack / 2, kDirectoryTrack % 2, kFirstSector,
                           kSizeCode, directory, kDirectoryBytes) == kDirectoryBytes &&
         !image.ioError();
}

bool directoryEntry(const std::uint8_t* directory, std::int32_t index, DirectoryEntry* entry) {
  // The index is not checked here, so callers must keep it from 0 to 127; entry 2, for example,
  // starts at byte 64.
  const std::uint8_t* bytes = directory + kEntryBytes * index;
  if (bytes[kModeOffset] == 0) {
    return false;
  }
  entry->index = index;
  // Clearing all 17 bytes first leaves a terminator even after a name that fills its 16 bytes,
  // since the loop below writes none.
  std::memset(entry->name, 0, sizeof entry->name);
  for (std::int32_t k = 0; k < kNameBytes; ++k) {
    const std::uint8_t byte = bytes[kNameOffset + k];
    if (byte == 0x0D || byte == 0) {
      break;
    }
    entry->name[k] = static_cast<char>(byte);
  }
  std::memcpy(entry->date, bytes + kDateOffset, 3);
  entry->track = bytes[kTrackOffset];
  entry->sector = bytes[kSectorOffset];
  entry->size = d88::readLe16(bytes + kSizeOffset);
  return true;
}

RunRead readRun(d88::DiskImage& image, std::int32_t track, std::int32_t c, std::int32_t h,
                std::int32_t r, std::int32_t n, std::uint8_t* buffer, std::int32_t length) {
  RunRead read;
  image.clearIoError();
  read.whole = image.readSectors(track, c, h, r, n, buffer, length);
  read.arrived = read.whole;
  // The bound on n keeps the shift below valid, and after an I/O error nothing more is read.
  if (read.whole < length && n >= 0 && n <= d88::SectorHeader::kMaxSizeCode && !image.ioError()) {
    // The sector where the run broke off may have given some of its bytes: it is found by
    // stepping from the start as the run stepped, and read again for them.
    const std::int32_t step = 128 << n;
    // With n = 1, length 1000 and whole 512, step is 256, so two moves lead to the third sector.
    // The position parameters are copies, so the caller's stay as they were.
    for (std::int32_t k = read.whole / step; k > 0; --k) {
      d88::nextSector(&track, &c, &h, &r, kFirstSector, kLastSector);
    }
    const std::int32_t rest = length - read.whole;
    // The request is capped at the smaller of the rest and one sector, so the buffer is not
    // overrun: with 488 bytes left it asks for 256.
    read.arrived +=
        image.readSector(track, c, h, r, n, buffer + read.whole, rest < step ? rest : step);
  }
  // The error number must be taken before the flag is cleared; it covers both the run and the
  // second read.
  if (image.ioError()) {
    read.error = image.ioErrorNumber();
    image.clearIoError();
  }
  if (length > read.arrived) {
    std::memset(buffer + read.arrived, 0, static_cast<std::size_t>(length - read.arrived));
  }
  return read;
}

RunRead readEntry(d88::DiskImage& image, const DirectoryEntry& entry, std::uint8_t* buffer) {
  return readRun(image, entry.track, entry.track / 2, entry.track % 2, entry.sector, kSizeCode,
                 buffer, entry.size);
}

// The order of the tests matters: an empty file also has whole at 0, so size is tested before it.
// A first sector that gave only some bytes still counts as unreadable, because arrived is not
// consulted.
Fate fateOf(std::int32_t size, const RunRead& read) {
  if (read.error != 0) {
    return Fate::kReadError;
  }
  if (size == 0) {
    return Fate::kEmpty;
  }
  if (read.whole == 0) {
    return Fate::kUnreadable;
  }
  return read.whole < size ? Fate::kShort : Fate::kOk;
}

namespace {

// A byte of two decimal digits, 00 to 99; -1 when a digit is not one.
int fromBcd(std::uint8_t byte) {
  // 0x87 gives 87, while 0x1A gives -1 because its low digit is 10.
  const int high = byte >> 4;
  const int low = byte & 0x0F;
  return high > 9 || low > 9 ? -1 : high * 10 + low;
}

}  // namespace

bool stampTime(const std::uint8_t* date, std::int64_t* time) {
  const int yy = fromBcd(date[0]);
  const int month = fromBcd(date[1]);
  const int day = fromBcd(date[2]);
  // A bad digit in month or day arrives as -1 and fails here too, which also keeps the index into
  // days within 0 to 11.
  if (yy < 0 || month < 1 || month > 12 || day < 1) {
    return false;
  }
  const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > days[month - 1]) {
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
