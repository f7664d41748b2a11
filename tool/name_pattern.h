// SPDX-License-Identifier: MIT
// Choosing files by name: the NAME arguments of d88cp, matched against the names stored on the
// disk, byte for byte.
#ifndef TOOL_NAME_PATTERN_H
#define TOOL_NAME_PATTERN_H

/// True when the stored name `name` matches `pattern` as a shell wildcard pattern: `*` any bytes
/// (none included), `?` any one byte, `[...]` one byte of a set (`[!...]` or `[^...]` one outside
/// it; `a-z` a range), `\` the next byte itself, and every other byte itself. A name without any
/// of these matches only itself. On POSIX systems this is the C library's fnmatch; elsewhere
/// wildcardMatch.
bool nameMatches(const char* pattern, const char* name);

/// The same matching, done here rather than by the C library.
bool wildcardMatch(const char* pattern, const char* name);

#endif  // TOOL_NAME_PATTERN_H
