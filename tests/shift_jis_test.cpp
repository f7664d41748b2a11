// SPDX-License-Identifier: MIT
// Text converted to the disks' Shift_JIS, as d88cp -u takes its NAME arguments: with each
// system's own converter, refusing what Shift_JIS can't hold rather than putting something like
// it in its place.
#include "tool/shift_jis.h"

#include <gtest/gtest.h>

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

}  // namespace
