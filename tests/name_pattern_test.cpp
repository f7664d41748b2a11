// SPDX-License-Identifier: MIT
// The NAME arguments of d88cp, d88rm and d88mv: a name given exactly selects the entries of that
// name alone; otherwise the shell's wildcard rules, over Shift_JIS characters rather than bytes,
// or with -u over the characters they decode to. The same on every system.
#include "tool/name_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"\xB9\xDE*", "\xB9\xDE\xB0\xD1", true},  // half-width katakana are one byte each
      {"?\xDE*", "\xB9\xDE\xB0\xD1", true},
      {"[\xB0-\xDF]*", "\xB9\xDE", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nameMatches(c.pattern, c.name), c.matches)
        << ::testing::PrintToString(std::string(c.pattern)) << " "
        << ::testing::PrintToString(std::string(c.name));
  }
}

// The second byte of ソ (83 5C), 表 (95 5C) and 能 (94 5C) is the backslash; of ゼ (83 5B) and
// ゾ (83 5D) a bracket. Each is part of its character, never a wildcard or an escape, and `?`,
// `*` and classes take whole characters.
TEST(NamePattern, NamesGivenExactlyAndShiftJisCharactersMatchWhole) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      // A name equal to the stored one selects it, whatever it holds; as a pattern it still
      // selects what it matches.
      {"A[1].TXT", "A[1].TXT", true},
      {"A[1].TXT", "A1.TXT", true},
      {"A\\B", "A\\B", true},
      {"A\\B", "AB", true},
      {"[*]", "[*]", true},
      {"\x83\x5C", "\x83\x5C", true},                                          // ソ
      {"\x83\x5C\x83\x74\x83\x67.TXT", "\x83\x5C\x83\x74\x83\x67.TXT", true},  // ソフト.TXT
      {"\x94\x5C\x97\xCD", "\x94\x5C\x97\xCD", true},                          // 能力
      {"\x83\x5B\x83\x8D", "\x83\x5B\x83\x8D", true},                          // ゼロ
      {"*\x83\x5D", "A\x83\x5D", true},                                        // *ゾ
      // A trail byte is no escape: 表* is 表 and anything, not 表 and a '*'.
      {"\x95\x5C*", "\x95\x5C\x8E\xA6.TXT", true},  // 表示.TXT
      {"\x95\x5C*", "\x95*", false},
      {"\x95\x5C?", "\x95\x5C\x8E\xA6", true},
      // Nor is the byte matched alone: no name ending in ソ ends in a backslash or a bracket.
      {"*\\\\", "A\\", true},
      {"*\\\\", "\x83\x5C", false},
      {"*]", "\x83\x5D", false},
      {"*[[]", "\x83\x5B", false},
      // `?` is one character, of one byte or two.
      {"?.TXT", "\x8A\xBF.TXT", true},  // 漢.TXT
      {"??.TXT", "\x8A\xBF.TXT", false},
      {"???", "\x8A\xBF\xB6\x8E\x9A", true},  // 漢ｶ字
      {"*\x8E\x9A", "\x8A\xBF\x8E\x9A", true},
      {"*A", "\x83\x41", false},  // ア: its 41 is no letter A
      // Classes hold characters; ranges go by the characters' codes.
      {"[\x8A\xBF\x8E\x9A].TXT", "\x8E\x9A.TXT", true},  // [漢字].TXT
      {"[\x8A\xBF\x8E\x9A].TXT", "\x8A\xBF.TXT", true},
      {"[\x8A\xBF\x8E\x9A][\x8A\xBF\x8E\x9A]", "\x8A\x9A", false},
      {"[!\x8A\xBF\x8E\x9A]", "\x8A\x9A", true},
      {"[!\x8A\xBF\x8E\x9A]", "\x8E\x9A", false},
      {"[\x83\x5D\x83\x5C]", "\x83\x5C", true},  // [ゾソ]: 5D does not close it
      {"[\x83\x5D\x83\x5C]", "]", false},
      {"[\x83\x40-\x83\x96]*", "\x83\x5C\x83\x74\x83\x67", true},  // [ァ-ヶ]*
      {"[\x83\x40-\x83\x96]*", "\x82\xBB", false},                 // そ
      {"[A-\x83\x5C]", "\xB6", true},                              // ｶ lies between
      {"[\\\x83\x5D]", "\x83\x5D", true},
      // `\` before a lead byte escapes the whole character.
      {"\\\x83\x5C", "\x83\x5C", true},
      {"\\\x83\x5C*", "\x83\x5C\x83\x74", true},
      {"\\\x83\x5C", "\x83", false},
      // A lead byte that ends the text stands alone.
      {"A?", "A\x83", true},
      {"A\x83", "A\x83\x40", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nameMatches(c.pattern, c.name), c.matches)
        << ::testing::PrintToString(std::string(c.pattern)) << " "
        << ::testing::PrintToString(std::string(c.name));
  }
}

// With kDecoded the two codes of one character are one character (≒ is 81 E0 and 87 90; 纊 is
// ED 40 among NEC's selection of the IBM extensions and FA 5C among IBM's own), and ranges go by
// Unicode's order; a code that decodes to nothing (a lone 80) is only itself.
TEST(NamePattern, DecodedNamesCompareByCharacter) {
  struct Case {
    const char* pattern;
    const char* name;
    bool bytes;    // as kBytes matches
    bool decoded;  // as kDecoded matches
  };
  const Case cases[] = {
      {"\x81\xE0", "\x87\x90", false, true},
      {"\x87\x90.TXT", "\x81\xE0.TXT", false, true},
      {"[\x81\xE0]*", "\x87\x90X", false, true},
      {"\xED\x40", "\xFA\x5C", false, true},
      {"?", "\x87\x90", true, true},
      {"\x80", "\x80", true, true},
      {"\x80", "\x81\x80", false, false},
      {"?", "\x80", true, true},
      {"\x83\x5C*", "\x83\x5C\x83\x74", true, true},  // ソ*: 5C is still no escape
      {"*\\\\", "\x83\x5C", false, false},
      {"[\xB1-\xB3]", "\xB2", true, true},              // ｱ-ｳ, half-width, in both orders
      {"[\x82\xA0-\x82\xA4]", "\x82\xA2", true, true},  // [あ-う] い
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(std::string(c.pattern)) + " " +
                              ::testing::PrintToString(std::string(c.name));
    EXPECT_EQ(nameMatches(c.pattern, c.name, NameMatching::kBytes), c.bytes) << shown;
    EXPECT_EQ(nameMatches(c.pattern, c.name, NameMatching::kDecoded), c.decoded) << shown;
  }
}

// With kUnicode both texts are UTF-8 (a NAME typed with -u and a FAT long name) and compare by
// their characters: a character of several bytes is one for '?' and a set, ranges go by Unicode's
// order, and a byte that begins no character is only itself.
TEST(NamePattern, Utf8TextsCompareByCharacter) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"Caf\xC3\xA9 Menu.txt", "Caf\xC3\xA9 Menu.txt", true},
      {"Caf? Menu.txt", "Caf\xC3\xA9 Menu.txt", true},
      {"Caf?? Menu.txt", "Caf\xC3\xA9 Menu.txt", false},
      {"Caf[\xC3\xA8-\xC3\xAA]*", "Caf\xC3\xA9 Menu.txt", true},  // [è-ê]
      {"Caf[\xC3\xA0-\xC3\xA8]*", "Caf\xC3\xA9 Menu.txt", false},
      {"?", "\xF0\x9F\x98\x80", true},  // one character of four bytes
      {"?", "\xC3", true},              // a lone lead byte: one byte, itself
      {"\xC3", "\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nameMatches(c.pattern, c.name, NameMatching::kUnicode), c.matches)
        << c.pattern << " " << c.name;
  }
  std::vector<bool> matched;
  EXPECT_EQ(selectNames({"caf\xC3\xA9*"}, {"README.TXT", "Caf\xC3\xA9 Menu.txt"},
                        NameMatching::kUnicode, &matched, true),
            (std::vector<bool>{false, true}));
  EXPECT_EQ(
      findName("CAF\xC3\xA9 MENU.TXT", {"Caf\xC3\xA9 Menu.txt", "X"}, NameMatching::kUnicode, true),
      0);
}

// Over a directory: a NAME equal to a stored name selects that name's entries alone; another is a
// pattern; and the flags say which NAMEs selected something.
TEST(NamePattern, ANameEqualToAStoredNameSelectsThatNameAlone) {
  const std::vector<std::string> stored = {"A[1].TXT", "A1.TXT", "TWICE", "[*]", "TWICE", "*"};
  struct Case {
    std::vector<std::string> names;
    std::vector<bool> chosen;
    std::vector<bool> matched;
  };
  const Case cases[] = {
      {{"A[1].TXT"}, {true, false, false, false, false, false}, {true}},
      {{"A[12].TXT"}, {false, true, false, false, false, false}, {true}},
      {{"TWICE"}, {false, false, true, false, true, false}, {true}},
      {{"[*]"}, {false, false, false, true, false, false}, {true}},
      {{"*"}, {false, false, false, false, false, true}, {true}},
      {{"?WICE", "NOPE"}, {false, false, true, false, true, false}, {true, false}},
  };
  for (const Case& c : cases) {
    std::vector<bool> matched;
    EXPECT_EQ(selectNames(c.names, stored, NameMatching::kBytes, &matched), c.chosen) << c.names[0];
    EXPECT_EQ(matched, c.matched) << c.names[0];
  }
  // One name: the last entry of it, which d88extract leaves standing; with kDecoded the bytes
  // first, then the characters.
  const std::vector<std::string> codes = {"\x87\x90", "X", "\x81\xE0", "\x87\x90", "X"};
  EXPECT_EQ(findName("X", codes, NameMatching::kBytes), 4);
  EXPECT_EQ(findName("\x81\xE0", codes, NameMatching::kDecoded), 2);
  EXPECT_EQ(findName("\x81\xE0", {"\x87\x90", "\x87\x90", "Y"}, NameMatching::kDecoded), 1);
  EXPECT_EQ(findName("\x81\xE0", {"\x87\x90"}, NameMatching::kBytes), -1);
  EXPECT_EQ(findName("Z", codes, NameMatching::kDecoded), -1);
}

// FAT's names are case-blind: an ASCII letter in either case, in the NAME, its sets and ranges,
// and the stored name. A byte that is the second of a Shift_JIS character is no letter: 82 61
// (a full-width letter) is not 82 41.
TEST(NamePattern, CaseBlindNamesFoldAsciiLettersOnly) {
  const std::vector<std::string> stored = {"sub/deep/two.bin", "README.TXT", "\x82\x61"};
  struct Case {
    std::string name;
    std::vector<bool> chosen;
  };
  const Case cases[] = {
      {"SUB/DEEP/TWO.BIN", {true, false, false}},
      {"readme.txt", {false, true, false}},
      {"*.Txt", {false, true, false}},
      {"[q-t]UB/*", {true, false, false}},
      {"\x82\x41", {false, false, false}},
      {"\x82?", {false, false, false}},
  };
  for (const Case& c : cases) {
    std::vector<bool> matched;
    EXPECT_EQ(selectNames({c.name}, stored, NameMatching::kBytes, &matched, true), c.chosen)
        << c.name;
    // Without it, only a name of the same case is the stored one.
    EXPECT_EQ(selectNames({c.name}, stored, NameMatching::kBytes, &matched)[1], false) << c.name;
  }
  EXPECT_EQ(findName("SUB/DEEP/TWO.BIN", stored, NameMatching::kBytes, true), 0);
  EXPECT_EQ(findName("readme.txt", stored, NameMatching::kDecoded, true), 1);
  EXPECT_EQ(findName("readme.txt", stored, NameMatching::kBytes), -1);
}

}  // namespace
