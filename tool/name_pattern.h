// SPDX-License-Identifier: MIT
// Choosing files by name: the NAME arguments of d88cp, d88rm and d88mv, matched against the names
// stored on the disk. Both are Shift_JIS, and are matched as its characters, never as loose
// bytes: the second byte of a two-byte character is often a byte that means something in a
// pattern (0x5C, the backslash, in ソ 83 5C and 表 95 5C; '[' and ']' in ゼ and ゾ).
//
// A NAME given as UTF-8 (-u) names characters, not codes, and code page 932 has two codes for
// some characters (≒ is 81 E0 and, among NEC's special characters, 87 90; the IBM extensions sit
// both at ED 40.. and FA 40..). Such a NAME is matched with the characters the stored names decode
// to, so that each code of the character is found.
#ifndef TOOL_NAME_PATTERN_H
#define TOOL_NAME_PATTERN_H

#include <cstdint>
#include <string>
#include <vector>

/// How a NAME's characters and a stored name's are compared.
enum class NameMatching : std::uint8_t {
  kBytes,    ///< by their Shift_JIS codes: the byte, or the two bytes of a two-byte character
  kDecoded,  ///< by the characters the codes decode to in code page 932 (host/shift_jis.h): the
             ///< two codes of one character are equal, and a range goes by Unicode's order. A
             ///< code that decodes to nothing equals only itself.
  kUnicode,  ///< both texts are UTF-8 (a NAME as typed, and a FAT long name, which may hold
             ///< characters Shift_JIS lacks), compared by their characters: a range goes by
             ///< Unicode's order, and a byte that begins no character equals only itself.
};

/// True when the stored name `name` equals `pattern` byte for byte, or matches it as a shell
/// wildcard pattern, both read as Shift_JIS characters (a lead byte, 0x81 to 0x9F or 0xE0 to
/// 0xFC, and the byte after it are one character): `*` any characters (none included), `?` any
/// one character, `[...]` one character of a set (`[!...]` or `[^...]` one outside it; `a-z` a
/// range, in the order of the characters' codes), `\` the next character itself, and every
/// other character itself. A byte that is the second of a character is never a wildcard or an
/// escape. The same on every system; the caller converts a NAME given in another encoding to
/// Shift_JIS first. `how` says how two characters compare.
bool nameMatches(const char* pattern, const char* name, NameMatching how = NameMatching::kBytes);

/// Which of the stored names `stored` (the directory's, in its order) the NAMEs `names` (each
/// Shift_JIS) select: a NAME equal to a stored name (byte for byte, or with kDecoded character
/// for character) selects the entries of that name alone, though it reads as a pattern too; any
/// other NAME selects the names it matches as a pattern. Returns one flag a stored name, true
/// for those selected; `matched` gets one flag a NAME, true for those that selected any. With
/// `caseBlind` (FAT's names, as DOS takes them) an ASCII letter equals and matches itself in
/// either case, in the NAME, its sets and ranges, and the stored names alike.
std::vector<bool> selectNames(const std::vector<std::string>& names,
                              const std::vector<std::string>& stored, NameMatching how,
                              std::vector<bool>* matched, bool caseBlind = false);

/// The position in `stored` of the entry the one name `name` (no pattern) names: the last stored
/// name equal to it byte for byte, which is the file d88extract leaves standing where names
/// repeat; with kDecoded (or `caseBlind`, ASCII letters of either case alike), when none is,
/// the last equal to it character for character (kDecoded, kUnicode). -1 when none is.
std::int32_t findName(const std::string& name, const std::vector<std::string>& stored,
                      NameMatching how, bool caseBlind = false);

/// Writes "PROGRAM: no file on the disk matches 'NAME'" to standard error, for the NAME argument
/// `name` as it was given (its control bytes escaped), which selected nothing.
void reportUnmatchedName(const char* program, const char* name);

/// Writes "PROGRAM: cannot convert 'NAME' from UTF-8 to Shift_JIS" to standard error for the NAME
/// argument `name` (its control bytes escaped), given to find a file on the disk, that has no
/// Shift_JIS form; where the system gives its arguments as Unicode, "... 'NAME' to Shift_JIS: it
/// has a character Shift_JIS lacks".
void reportUnconvertibleName(const char* program, const char* name);

#endif  // TOOL_NAME_PATTERN_H
