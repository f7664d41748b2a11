// SPDX-License-Identifier: MIT
#include "tool/name_pattern.h"

#include <cstring>

#include "host/shift_jis.h"

namespace {

using Byte = unsigned char;

// One Shift_JIS character: its code (the byte, or lead byte * 256 + trail byte), which orders
// the characters of a range, and the bytes it takes.
struct Character {
  unsigned code;
  int length;
};

Character characterAt(const Byte* p) {
  const int length = shiftJisLength(p);
  return {length == 2 ? p[0] * 256u + p[1] : p[0], length};
}

// Reads one member of a bracket expression at `*q` (a character, or `\` and the character it
// escapes) and moves `*q` past it.
unsigned setMember(const Byte** q) {
  if (**q == '\\' && (*q)[1] != 0) {
    ++*q;
  }
  const Character member = characterAt(*q);
  *q += member.length;
  return member.code;
}

// Whether the character `c` matches the one pattern item at `p` (a character, `?`, an escaped
// character or a bracket expression); `*after` is set to where the next item starts. A `[` that
// no `]` closes is an ordinary character, as in the shell.
bool itemMatches(const Byte* p, unsigned c, const Byte** after) {
  if (*p == '?') {
    *after = p + 1;
    return true;
  }
  if (*p == '\\' && p[1] != 0) {
    const Character escaped = characterAt(p + 1);
    *after = p + 1 + escaped.length;
    return escaped.code == c;
  }
  if (*p == '[') {
    const Byte* q = p + 1;
    const bool negate = *q == '!' || *q == '^';
    if (negate) {
      ++q;
    }
    bool found = false;
    for (bool first = true; *q != 0 && (*q != ']' || first); first = false) {
      const unsigned low = setMember(&q);
      unsigned high = low;
      if (*q == '-' && q[1] != 0 && q[1] != ']') {
        ++q;
        high = setMember(&q);
      }
      found = found || (c >= low && c <= high);
    }
    if (*q == ']') {
      *after = q + 1;
      return found != negate;
    }
  }
  const Character literal = characterAt(p);
  *after = p + literal.length;
  return literal.code == c;
}

bool patternMatches(const Byte* p, const Byte* s) {
  // The last `*` seen and the name character its run reaches so far: a mismatch after it
  // retries with the run one character longer.
  const Byte* starPattern = nullptr;
  const Byte* starName = nullptr;
  while (*s != 0) {
    if (*p == '*') {
      while (*p == '*') {
        ++p;
      }
      starPattern = p;
      starName = s;
      continue;
    }
    const Character c = characterAt(s);
    const Byte* after = nullptr;
    if (*p != 0 && itemMatches(p, c.code, &after)) {
      p = after;
      s += c.length;
    } else if (starPattern != nullptr) {
      p = starPattern;
      starName += characterAt(starName).length;
      s = starName;
    } else {
      return false;
    }
  }
  while (*p == '*') {
    ++p;
  }
  return *p == 0;
}

}  // namespace

bool nameMatches(const char* pattern, const char* name) {
  return std::strcmp(pattern, name) == 0 || patternMatches(reinterpret_cast<const Byte*>(pattern),
                                                           reinterpret_cast<const Byte*>(name));
}
