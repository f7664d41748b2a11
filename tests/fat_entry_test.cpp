// SPDX-License-Identifier: MIT
// FAT directory entries: 8.3 names made from a name's bytes (and why not), names as shown,
// long names taken only whole and with their checksum, and the DOS date and time.
#include "filesystem/fat/fat_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diskimage/d88_format.h"

namespace {

std::string stored(const ShortName& name) {
  return std::string(reinterpret_cast<const char*>(name.bytes), 11);
}

TEST(FatEntry, ShortNamesAreMadeOrRefusedWithTheReason) {
  struct Case {
    const char* name;
    const char* bytes;  // the 11 stored bytes, for a name made
    int caseBits;
    ShortNameFault fault;
    char character;
  };
  const Case cases[] = {
      {"README.TXT", "README  TXT", 0, ShortNameFault::kNone, 0},
      {"readme.txt", "README  TXT", 0x18, ShortNameFault::kNone, 0},
      {"README.txt", "README  TXT", 0x10, ShortNameFault::kNone, 0},
      {"a", "A          ", 0x08, ShortNameFault::kNone, 0},
      {"ABCDEFGH.IJK", "ABCDEFGHIJK", 0, ShortNameFault::kNone, 0},
      {"~1_-!.$%", "~1_-!   $% ", 0, ShortNameFault::kNone, 0},
      // テ: its second byte is 'e', which is no letter of the name.
      {"\x83\x65.TXT", "\x83\x65      TXT", 0, ShortNameFault::kNone, 0},
      {"\x83\x65.txt", "\x83\x65      TXT", 0x10, ShortNameFault::kNone, 0},
      // A second byte that is a backslash, and a name that begins with 0xE5 (stored 0x05).
      {"\x81\x5C", "\x81\x5C         ", 0, ShortNameFault::kNone, 0},
      {"\xE5\x40X", "\x05\x40X        ", 0, ShortNameFault::kNone, 0},
      {"\xB1\xB2", "\xB1\xB2         ", 0, ShortNameFault::kNone, 0},
      {"ABCDEFGHI", nullptr, 0, ShortNameFault::kBaseTooLong, 0},
      {"A.IJKL", nullptr, 0, ShortNameFault::kExtensionTooLong, 0},
      {"A.B.C", nullptr, 0, ShortNameFault::kTwoDots, 0},
      {"A B", nullptr, 0, ShortNameFault::kBadCharacter, ' '},
      {"A+B", nullptr, 0, ShortNameFault::kBadCharacter, '+'},
      {"A\\B", nullptr, 0, ShortNameFault::kBadCharacter, '\\'},
      {"A\tB", nullptr, 0, ShortNameFault::kBadCharacter, '\t'},
      {"A.", nullptr, 0, ShortNameFault::kBadCharacter, '.'},
      {"ReadMe", nullptr, 0, ShortNameFault::kMixedCase, 0},
      {"README.Txt", nullptr, 0, ShortNameFault::kMixedCase, 0},
      {"", nullptr, 0, ShortNameFault::kEmpty, 0},
      {".X", nullptr, 0, ShortNameFault::kEmpty, 0},
      {".", nullptr, 0, ShortNameFault::kReservedName, 0},
      {"..", nullptr, 0, ShortNameFault::kReservedName, 0},
      {"AB\x83", nullptr, 0, ShortNameFault::kBrokenDoubleByte, 0},
      {"\x83.TXT", nullptr, 0, ShortNameFault::kBrokenDoubleByte, 0},
      // Nine bytes before the dot, one character being two of them.
      {"\x93\xFA\x96\x7B\x8C\xEA"
       "ABC",
       nullptr, 0, ShortNameFault::kBaseTooLong, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShortName made = makeShortName(c.name);
    EXPECT_EQ(made.fault, c.fault);
    if (c.bytes != nullptr) {
      EXPECT_EQ(stored(made), std::string(c.bytes, 11));
      EXPECT_EQ(made.caseBits, c.caseBits);
    } else {
      EXPECT_EQ(static_cast<char>(made.character), c.character);
      EXPECT_EQ(stored(made), std::string(11, ' '));
    }
  }
}

TEST(FatEntry, NamesAreShownWithTheirCaseBitsAndTheirFirstByteRestored) {
  struct Case {
    const char* bytes;
    int caseBits;
    const char* shown;
  };
  const Case cases[] = {
      {"README  TXT", 0, "README.TXT"},      {"README  TXT", 0x18, "readme.txt"},
      {"README  TXT", 0x08, "readme.TXT"},   {"A          ", 0, "A"},
      {"\x05\x40X        ", 0, "\xE5\x40X"}, {"\x83\x41      TXT", 0x18, "\x83\x41.txt"},
      {"AB C    D  ", 0, "AB C.D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::uint8_t entry[32] = {};
    std::memcpy(entry, c.bytes, 11);
    entry[12] = static_cast<std::uint8_t>(c.caseBits);
    EXPECT_EQ(shownName(entry), c.shown);
  }
}

// The parts of the long name `name` for the entry `shortName`, in the order they lie on the
// disk (the last part first), with the checksum `checksum`.
std::vector<std::vector<std::uint8_t>> longNameParts(const std::u16string& name,
                                                     std::uint8_t checksum) {
  std::u16string units = name;
  if (units.size() % 13 != 0) {
    units.push_back(0);
    while (units.size() % 13 != 0) {
      units.push_back(0xFFFF);
    }
  }
  const std::size_t parts = units.size() / 13;
  static const int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t p = parts; p >= 1; --p) {
    std::vector<std::uint8_t> entry(32, 0);
    entry[0] = static_cast<std::uint8_t>(p | (p == parts ? 0x40 : 0));
    entry[11] = kLongNamePart;
    entry[13] = checksum;
    for (int k = 0; k < 13; ++k) {
      d88::writeLe16(entry.data() + kAt[k], units[(p - 1) * 13 + static_cast<std::size_t>(k)]);
    }
    out.push_back(entry);
  }
  return out;
}

TEST(FatEntry, ALongNameIsTakenOnlyWholeAndWithItsChecksum) {
  std::uint8_t entry[32] = {};
  std::memcpy(entry, "LONGFI~1TEX", 11);
  const std::uint8_t sum = longNameChecksum(entry);
  struct Case {
    const char* what;
    std::u16string name;
    std::function<void(std::vector<std::vector<std::uint8_t>>&)> change;
    const char* expected;  // null: no long name
  };
  auto none = [](std::vector<std::vector<std::uint8_t>>&) {};
  const Case cases[] = {
      {"two parts", u"Long file name.text", none, "Long file name.text"},
      {"exactly one part's 13 characters", u"Thirteen char", none, "Thirteen char"},
      {"Japanese", u"日本語のファイル.txt", none, "日本語のファイル.txt"},
      {"a character outside the 16-bit plane", u"\U0001F600.txt", none, "\xF0\x9F\x98\x80.txt"},
      {"an unpaired surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", none, nullptr},
      {"a checksum of another entry", u"Long file name.text",
       [](std::vector<std::vector<std::uint8_t>>& parts) {
         for (auto& part : parts) {
           part[13] ^= 1;
         }
       },
       nullptr},
      {"the first part missing", u"Long file name.text",
       [](std::vector<std::vector<std::uint8_t>>& parts) { parts.pop_back(); }, nullptr},
      {"the last part missing", u"Long file name.text",
       [](std::vector<std::vector<std::uint8_t>>& parts) { parts.erase(parts.begin()); }, nullptr},
      {"the parts out of order", u"A long name of three parts, this",
       [](std::vector<std::vector<std::uint8_t>>& parts) { std::swap(parts[1], parts[2]); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::uint8_t>> parts = longNameParts(c.name, sum);
    c.change(parts);
    LongNameReader reader;
    for (const auto& part : parts) {
      reader.part(part.data());
    }
    std::string name = "unchanged";
    const bool taken = reader.finish(entry, &name);
    EXPECT_EQ(taken, c.expected != nullptr);
    EXPECT_EQ(name, c.expected != nullptr ? c.expected : "unchanged");
    // Nothing is left for the entry after it.
    EXPECT_FALSE(reader.finish(entry, &name));
  }
}

TEST(FatEntry, StampsAreRealDaysAndTimesOf1980To2107) {
  struct Case {
    int year, month, day, hour, minute, second;
    bool hasDate;
    int storedSecond;  // as read back
  };
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0, true, 0},      {2107, 12, 31, 23, 59, 59, true, 58},
      {2024, 2, 29, 12, 30, 15, true, 14}, {2023, 2, 29, 12, 0, 0, false, 0},
      {1979, 12, 31, 0, 0, 0, false, 0},   {2108, 1, 1, 0, 0, 0, false, 0},
      {2000, 13, 1, 0, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
    FileStamp stamp;
    stamp.hasDate = stamp.hasTime = true;
    stamp.year = c.year;
    stamp.month = c.month;
    stamp.day = c.day;
    stamp.hour = c.hour;
    stamp.minute = c.minute;
    stamp.second = c.second;
    std::uint8_t entry[32] = {};
    setEntryStamp(stamp, entry);
    const FileStamp back = entryStamp(entry);
    EXPECT_EQ(back.hasDate, c.hasDate);
    if (c.hasDate) {
      EXPECT_TRUE(back.hasTime);
      EXPECT_EQ(back.year, c.year);
      EXPECT_EQ(back.month, c.month);
      EXPECT_EQ(back.day, c.day);
      EXPECT_EQ(back.hour, c.hour);
      EXPECT_EQ(back.minute, c.minute);
      EXPECT_EQ(back.second, c.storedSecond);
    } else {
      EXPECT_EQ(d88::readLe32(entry + 22), 0u);
    }
  }
}

}  // namespace
