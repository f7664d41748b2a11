// SPDX-License-Identifier: MIT
// d88cp's NAME arguments: the shell's wildcard rules, byte for byte. The same table holds for the
// C library's fnmatch (POSIX) and for the matcher Windows builds use in its place.
#include "tool/name_pattern.h"

#include <gtest/gtest.h>

namespace {

TEST(NamePattern, WildcardsMatchAsInTheShell) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"GAME.BAS", "GAME.BAS", true},
      {"GAME.BAS", "GAME.BA", false},
      {"GAME.BAS", "game.bas", false},
      {"*.BAS", "GAME.BAS", true},
      {"*.BAS", ".BAS", true},
      {"*.BAS", "GAME.BAS.BAK", false},
      {"*", "", true},
      {"*", "ANY/THING", true},
      {"S*/*", "SAVE/GAME", true},
      {"*A*A*", "BANANA", true},
      {"*A*A*A*A", "BANANA", false},
      {"G?ME", "GAME", true},
      {"G?ME", "GME", false},
      {"????", "ABCD", true},
      {"????", "ABC", false},
      {"[GT]*", "TITLE", true},
      {"[GT]*", "SAVE", false},
      {"[!GT]*", "SAVE", true},
      {"[^GT]*", "GAME", false},
      {"[A-C]X", "BX", true},
      {"[A-C]X", "DX", false},
      {"[]]", "]", true},
      {"[!]]", "A", true},
      {"[a-]", "-", true},
      {"\\*", "*", true},
      {"\\*", "A", false},
      {"A\\?", "A?", true},
      {"[", "[", true},
      {"[AB", "[AB", true},
      {"\xB9\xDE*", "\xB9\xDE\xB0\xD1", true},  // Shift_JIS bytes are bytes
      {"?\xDE*", "\xB9\xDE\xB0\xD1", true},
      {"[\xB0-\xDF]*", "\xB9\xDE", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

}  // namespace
