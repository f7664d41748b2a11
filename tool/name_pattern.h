// SPDX-License-Identifier: MIT
// Choosing files by name: the NAME arguments of d88cp, matched against the names stored on the
// disk. Both are Shift_JIS, and are matched as its characters, never as loose bytes: the second
// byte of a two-byte character is often a byte that means something in a pattern (0x5C, the
// backslash, in ソ 83 5C and 表 95 5C; '[' and ']' in ゼ and ゾ).
#ifndef TOOL_NAME_PATTERN_H
#define TOOL_NAME_PATTERN_H

/// True when the stored name `name` equals `pattern` byte for byte, or matches it as a shell
/// wildcard pattern, both read as Shift_JIS characters (a lead byte, 0x81 to 0x9F or 0xE0 to
/// 0xFC, and the byte after it are one character): `*` any characters (none included), `?` any
/// one character, `[...]` one character of a set (`[!...]` or `[^...]` one outside it; `a-z` a
/// range, in the order of the characters' codes), `\` the next character itself, and every
/// other character itself. A byte that is the second of a character is never a wildcard or an
/// escape. The same on every system; the caller converts a NAME given in another encoding to
/// Shift_JIS first.
bool nameMatches(const char* pattern, const char* name);

#endif  // TOOL_NAME_PATTERN_H
