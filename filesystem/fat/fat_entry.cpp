// SPDX-License-Identifier: MIT
#include "filesystem/fat/fat_entry.h"

#include <cstring>

#include "diskimage/d88_format.h"

namespace {

bool leadByte(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool trailByte(std::uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes no short name holds, besides the control characters and the space.
bool forbidden(std::uint8_t b) {
  return b < 0x21 || b == 0x7F || std::strchr("\"*+,./:;<=>?[\\]|", b) != nullptr;
}

bool leapYear(std::int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool realDay(std::int32_t year, std::int32_t month, std::int32_t day) {
  static const std::int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) {
    return false;
  }
  const std::int32_t last = kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
  return day <= last;
}

// Stores one part (the name or the extension) of `name` into `out` (`room` bytes); returns the
// fault, with the case bit `lowerBit` added to `*caseBits` for a part all in lower case.
ShortNameFault storePart(const std::string& name, std::size_t from, std::size_t to,
                         std::uint8_t* out, std::size_t room, ShortNameFault tooLong,
                         std::uint8_t lowerBit, std::uint8_t* caseBits, std::uint8_t* character) {
  if (to - from > room) {
    return tooLong;
  }
  bool lower = false;
  bool upper = false;
  for (std::size_t i = from; i < to; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(name[i]);
    if (leadByte(b)) {
      if (i + 1 >= to || !trailByte(static_cast<std::uint8_t>(name[i + 1]))) {
        return ShortNameFault::kBrokenDoubleByte;
      }
      out[i - from] = b;
      out[i + 1 - from] = static_cast<std::uint8_t>(name[i + 1]);
      ++i;
      continue;
    }
    if (forbidden(b)) {
      *character = b;
      return ShortNameFault::kBadCharacter;
    }
    if (b >= 'a' && b <= 'z') {
      lower = true;
      b = static_cast<std::uint8_t>(b - 'a' + 'A');
    } else if (b >= 'A' && b <= 'Z') {
      upper = true;
    }
    out[i - from] = b;
  }
  if (lower && upper) {
    return ShortNameFault::kMixedCase;
  }
  if (lower) {
    *caseBits = static_cast<std::uint8_t>(*caseBits | lowerBit);
  }
  return ShortNameFault::kNone;
}

void appendShown(const std::uint8_t* bytes, std::int32_t length, bool lower, std::string* out) {
  while (length > 0 && bytes[length - 1] == ' ') {
    --length;
  }
  for (std::int32_t i = 0; i < length; ++i) {
    std::uint8_t b = bytes[i];
    if (leadByte(b) && i + 1 < length) {
      out->push_back(static_cast<char>(b));
      out->push_back(static_cast<char>(bytes[++i]));
      continue;
    }
    if (lower && b >= 'A' && b <= 'Z') {
      b = static_cast<std::uint8_t>(b - 'A' + 'a');
    }
    out->push_back(static_cast<char>(b));
  }
}

}  // namespace

ShortName makeShortName(const std::string& name) {
  ShortName made;
  std::memset(made.bytes, ' ', sizeof made.bytes);
  if (name == "." || name == "..") {
    made.fault = ShortNameFault::kReservedName;
    return made;
  }
  // A dot inside a double-byte character is its second byte, not a dot: find the dots as the
  // characters run.
  std::size_t dot = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const std::uint8_t b = static_cast<std::uint8_t>(name[i]);
    if (leadByte(b)) {
      ++i;
    } else if (b == '.') {
      if (dot != std::string::npos) {
        made.fault = ShortNameFault::kTwoDots;
        return made;
      }
      dot = i;
    }
  }
  const std::size_t end = dot == std::string::npos ? name.size() : dot;
  if (end == 0) {
    made.fault = ShortNameFault::kEmpty;
    return made;
  }
  if (dot != std::string::npos && dot + 1 == name.size()) {
    made.fault = ShortNameFault::kBadCharacter;
    made.character = '.';
    return made;
  }
  made.fault = storePart(name, 0, end, made.bytes, 8, ShortNameFault::kBaseTooLong, 0x08,
                         &made.caseBits, &made.character);
  if (made.ok() && dot != std::string::npos) {
    made.fault =
        storePart(name, dot + 1, name.size(), made.bytes + 8, 3, ShortNameFault::kExtensionTooLong,
                  0x10, &made.caseBits, &made.character);
  }
  if (made.ok() && made.bytes[0] == kDeletedEntry) {
    made.bytes[0] = 0x05;
  }
  if (!made.ok()) {
    std::memset(made.bytes, ' ', sizeof made.bytes);
    made.caseBits = 0;
  }
  return made;
}

ShortNameFault storedNameFault(const std::uint8_t* entry, std::uint8_t* character) {
  if (std::memcmp(entry, ".          ", 11) == 0 || std::memcmp(entry, "..         ", 11) == 0) {
    return ShortNameFault::kReservedName;
  }
  if (entry[0] == ' ') {
    return ShortNameFault::kEmpty;
  }
  for (std::int32_t i = 0; i < 11; ++i) {
    // 0x05 first stands for 0xE5, a lead byte; a character never runs from the name into the
    // extension.
    const std::uint8_t b = i == 0 && entry[0] == 0x05 ? kDeletedEntry : entry[i];
    if (leadByte(b) && i != 7 && i != 10 && trailByte(entry[i + 1])) {
      ++i;
      continue;
    }
    if (b != ' ' && (forbidden(b) || (b >= 'a' && b <= 'z'))) {
      *character = b;
      return ShortNameFault::kBadCharacter;
    }
  }
  return ShortNameFault::kNone;
}

ShortNameFault longNameFault(const std::string& name, std::uint8_t* character) {
  if (name == "." || name == "..") {
    return ShortNameFault::kReservedName;
  }
  for (const char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    // Every byte of a character beyond ASCII is 0x80 or more in UTF-8: only ASCII is looked at.
    if (b < 0x20 || b == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr) {
      *character = b;
      return ShortNameFault::kBadCharacter;
    }
  }
  if (!name.empty() && name.find_first_not_of(' ') == std::string::npos) {
    return ShortNameFault::kEmpty;
  }
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
    *character = static_cast<std::uint8_t>(name.back());
    return ShortNameFault::kTrailingDotOrSpace;
  }
  return ShortNameFault::kNone;
}

std::string shownName(const std::uint8_t* entry) {
  std::uint8_t base[8];
  std::memcpy(base, entry, 8);
  if (base[0] == 0x05) {
    base[0] = kDeletedEntry;
  }
  std::string shown;
  appendShown(base, 8, (entry[12] & 0x08) != 0, &shown);
  std::string extension;
  appendShown(entry + 8, 3, (entry[12] & 0x10) != 0, &extension);
  if (!extension.empty()) {
    shown += '.';
    shown += extension;
  }
  return shown;
}

bool sameShortName(const std::uint8_t* a, const std::uint8_t* b) {
  const std::uint8_t a0 = a[0] == 0x05 ? kDeletedEntry : a[0];
  const std::uint8_t b0 = b[0] == 0x05 ? kDeletedEntry : b[0];
  return a0 == b0 && std::memcmp(a + 1, b + 1, 10) == 0;
}

namespace {

bool isShiftJisLead(std::uint8_t c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// One field (name or extension) with its ASCII letters in capitals; the trail byte of a
// Shift_JIS pair can be an ASCII letter's code but is part of another character, so it stays.
// Into a fixed buffer: a lookup folds a name for every entry it passes.
void foldField(const std::uint8_t* from, std::int32_t length, std::uint8_t* into) {
  for (std::int32_t i = 0; i < length; ++i) {
    const std::uint8_t c = from[i];
    if (isShiftJisLead(c) && i + 1 < length) {
      into[i] = c;
      ++i;
      into[i] = from[i];
    } else {
      into[i] = c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
    }
  }
}

}  // namespace

void foldShortName(const std::uint8_t* name, std::uint8_t* key) {
  std::uint8_t bytes[11];
  std::memcpy(bytes, name, 11);
  bytes[0] = bytes[0] == 0x05 ? kDeletedEntry : bytes[0];
  foldField(bytes, 8, key);
  foldField(bytes + 8, 3, key + 8);
}

std::string shortNameKey(const std::uint8_t* name) {
  std::uint8_t key[11];
  foldShortName(name, key);
  return std::string(reinterpret_cast<const char*>(key), sizeof key);
}

bool shortNamesMatch(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint8_t x[11];
  std::uint8_t y[11];
  foldShortName(a, x);
  foldShortName(b, y);
  return std::memcmp(x, y, sizeof x) == 0;
}

std::uint8_t longNameChecksum(const std::uint8_t* name) {
  std::uint8_t sum = 0;
  for (std::int32_t i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  }
  return sum;
}

bool utf16ToUtf8(const std::uint16_t* units, std::int32_t length, std::string* out) {
  std::string text;
  for (std::int32_t i = 0; i < length; ++i) {
    std::uint32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 1 >= length || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
        return false;
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return false;
    }
    if (code < 0x80) {
      text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (code >> 12)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (code >> 18)));
      text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  *out = text;
  return true;
}

void LongNameReader::part(const std::uint8_t* entry) {
  const std::int32_t order = entry[0] & 0x1F;
  if ((entry[0] & 0x40) != 0) {
    expected_ = order;
    parts_ = order;
    checksum_ = entry[13];
    for (std::uint16_t& unit : units_) {
      unit = 0xFFFF;
    }
  } else if (expected_ == 0 || order != expected_ || entry[13] != checksum_) {
    reset();
    return;
  }
  if (order < 1 || order > 20) {
    reset();
    return;
  }
  // The 13 characters' places in the entry.
  static const std::int32_t kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (std::int32_t k = 0; k < 13; ++k) {
    units_[(order - 1) * 13 + k] = d88::readLe16(entry + kAt[k]);
  }
  expected_ = order - 1;
}

bool LongNameReader::finish(const std::uint8_t* entry, std::string* name) {
  // expected_ 0 after parts were taken means the last one taken was number 1.
  const bool whole = expected_ == 0 && parts_ > 0 && checksum_ == longNameChecksum(entry);
  const std::int32_t parts = parts_;
  parts_ = 0;
  expected_ = 0;
  if (!whole) {
    return false;
  }
  std::int32_t length = 0;
  while (length < parts * 13 && units_[length] != 0) {
    ++length;
  }
  return length > 0 && utf16ToUtf8(units_, length, name);
}

FileStamp entryStamp(const std::uint8_t* entry) {
  FileStamp stamp;
  const std::uint16_t time = d88::readLe16(entry + 22);
  const std::uint16_t date = d88::readLe16(entry + 24);
  const std::int32_t year = 1980 + (date >> 9);
  const std::int32_t month = (date >> 5) & 0x0F;
  const std::int32_t day = date & 0x1F;
  if (!realDay(year, month, day)) {
    return stamp;
  }
  stamp.hasDate = true;
  stamp.year = year;
  stamp.month = month;
  stamp.day = day;
  const std::int32_t hour = time >> 11;
  const std::int32_t minute = (time >> 5) & 0x3F;
  const std::int32_t second = (time & 0x1F) * 2;
  if (hour < 24 && minute < 60 && second < 60) {
    stamp.hasTime = true;
    stamp.hour = hour;
    stamp.minute = minute;
    stamp.second = second;
  }
  return stamp;
}

void setEntryStamp(const FileStamp& stamp, std::uint8_t* entry) {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  if (stamp.hasDate && stamp.year >= 1980 && stamp.year <= 2107 &&
      realDay(stamp.year, stamp.month, stamp.day)) {
    date = static_cast<std::uint16_t>(((stamp.year - 1980) << 9) | (stamp.month << 5) | stamp.day);
    if (stamp.hasTime && stamp.hour >= 0 && stamp.hour < 24 && stamp.minute >= 0 &&
        stamp.minute < 60 && stamp.second >= 0 && stamp.second < 60) {
      time =
          static_cast<std::uint16_t>((stamp.hour << 11) | (stamp.minute << 5) | (stamp.second / 2));
    }
  }
  d88::writeLe16(entry + 22, time);
  d88::writeLe16(entry + 24, date);
}
