// SPDX-License-Identifier: MIT
// Text converted to the disks' Shift_JIS, as d88cp -u takes its NAME arguments: with each
// system's own converter, refusing what Shift_JIS can't hold rather than putting something like
// it in its place.
#include "host/shift_jis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ShiftJis, Utf8ConvertsOrIsRefused) {
  struct Case {
    const char* utf8;
    std::size_t room;
    bool converts;
    std::string shiftJis;
  };
  const Case cases[] = {
      {"\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.TXT", 64, true, "\x83\x5C\x83\x74\x83\x67.TXT"},
      {"\xEF\xBD\xB9\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x91", 64, true, "\xB9\xDE\xB0\xD1"},  // ｹﾞｰﾑ
      {"A[1]\\*?.TXT", 64, true, "A[1]\\*?.TXT"},
      {"", 1, true, ""},
      {"\xE8\xA1\xA8", 3, true, "\x95\x5C"},  // 表, exactly fitting
      {"\xE8\xA1\xA8", 2, false, ""},
      {"\xC3\xA9", 64, false, ""},          // é: no Shift_JIS, and not made an e
      {"\xF0\x9F\x98\x80", 64, false, ""},  // an emoji
      {"\xFF", 64, false, ""},              // no UTF-8
      {"\x83\x5C", 64, false, ""},          // Shift_JIS itself is no UTF-8
      // The characters whose codes Windows' converter reads as full-width look-alikes, and so
      // refuses: stored under those codes on every system, as iconv stores them.
      {"\xE3\x80\x9C\xE2\x88\x92\xE2\x80\x96\xE2\x80\x94\xC2\xA2\xC2\xA3\xC2\xAC", 64, true,
       "\x81\x60\x81\x7C\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA"},  // 〜−‖—¢£¬
      {"A\xE3\x80\x9C\xE8\xA1\xA8\xC2\xAC.TXT", 64, true, "A\x81\x60\x95\x5C\x81\xCA.TXT"},
      {"\xE8\xA1\xA8\xE3\x80\x9C", 5, true, "\x95\x5C\x81\x60"},  // exactly fitting
      {"\xE8\xA1\xA8\xE3\x80\x9C", 4, false, ""},
      {"\xE3\x80\x9C\xC3\xA9", 64, false, ""},  // one of them, then é
  };
  for (const Case& c : cases) {
    char out[64] = {};
    ASSERT_LE(c.room, sizeof out);
    EXPECT_EQ(utf8ToShiftJis(c.utf8, out, c.room), c.converts) << c.utf8;
    if (c.converts) {
      EXPECT_EQ(std::string(out), c.shiftJis) << c.utf8;
    }
  }
}

// The other directions, the same on every system: Shift_JIS decoded to UTF-8 and to UTF-16, and
// UTF-16 (as Windows gives names and words) back to Shift_JIS. A byte that begins no character,
// or a character Shift_JIS lacks, is refused, never replaced.
TEST(ShiftJis, DecodesAndEncodesEveryWay) {
  struct Case {
    std::string shiftJis;
    bool decodes;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"\x83\x5C\x83\x74\x83\x67.TXT", true, "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.TXT",
       u"\u30BD\u30D5\u30C8.TXT"},  // ソフト.TXT
      {"\xB9\xDE\xB0\xD1", true, "\xEF\xBD\xB9\xEF\xBE\x9E\xEF\xBD\xB0\xEF\xBE\x91",
       u"\uFF79\uFF9E\uFF70\uFF91"},                  // ｹﾞｰﾑ
      {"\x95\x5C", true, "\xE8\xA1\xA8", u"\u8868"},  // 表
      {"A\\B", true, "A\\B", u"A\\B"},                // ASCII stays
      {"", true, "", u""},
      {"\x81", false, "", u""},      // a lead byte with nothing after it
      {"\x85\x40", false, "", u""},  // a code of two bytes that names no character
  };
  for (const Case& c : cases) {
    const int length = static_cast<int>(c.shiftJis.size());
    char utf8[64] = {};
    EXPECT_EQ(shiftJisToUtf8(c.shiftJis.data(), c.shiftJis.size(), utf8, sizeof utf8), c.decodes)
        << c.shiftJis;
    char16_t utf16[32] = {};
    const int units = shiftJisToUtf16(c.shiftJis.data(), length, utf16, 31);
    if (!c.decodes) {
      EXPECT_EQ(units, 0) << c.shiftJis;
      continue;
    }
    EXPECT_EQ(std::string(utf8), c.utf8) << c.shiftJis;
    EXPECT_EQ(std::u16string(utf16, static_cast<std::size_t>(units)), c.utf16) << c.shiftJis;
    char back[64] = {};
    EXPECT_TRUE(utf16ToShiftJis(c.utf16.c_str(), back, sizeof back)) << c.shiftJis;
    EXPECT_EQ(std::string(back), c.shiftJis);
  }
  // The look-alikes' own characters from UTF-16 too, as Windows gives names.
  char table[32] = {};
  EXPECT_TRUE(utf16ToShiftJis(u"\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC", table, sizeof table));
  EXPECT_EQ(std::string(table), "\x81\x60\x81\x7C\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA");
  // What Shift_JIS lacks, from UTF-16: é is not made an e, and an emoji is refused.
  char out[16] = {};
  EXPECT_FALSE(utf16ToShiftJis(u"\u00E9", out, sizeof out));
  EXPECT_FALSE(utf16ToShiftJis(u"\U0001F600", out, sizeof out));
  // A result that does not fit: 表 needs two bytes and the terminator.
  EXPECT_FALSE(utf16ToShiftJis(u"\u8868", out, 2));
  EXPECT_FALSE(shiftJisToUtf8("\x95\x5C", 2, out, 3));
  char16_t one[1];
  EXPECT_EQ(shiftJisToUtf16("AB", 2, one, 1), 0);
}

}  // namespace
