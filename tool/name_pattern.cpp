// SPDX-License-Identifier: MIT
#include "tool/name_pattern.h"

#ifndef _WIN32
#include <fnmatch.h>
#endif

namespace {

using Byte = unsigned char;

// Whether byte `c` matches the one pattern item at `p` (a byte, `?`, an escaped byte or a
// bracket expression); `*after` is set to where the next item starts. A `[` that no `]` closes
// is an ordinary byte, as in the shell.
bool itemMatches(const Byte* p, Byte c, const Byte** after) {
  if (*p == '?') {
    *after = p + 1;
    return true;
  }
  if (*p == '\\' && p[1] != 0) {
    *after = p + 2;
    return p[1] == c;
  }
  if (*p == '[') {
    const Byte* q = p + 1;
    const bool negate = *q == '!' || *q == '^';
    if (negate) {
      ++q;
    }
    bool found = false;
    for (bool first = true; *q != 0 && (*q != ']' || first); first = false) {
      Byte low = *q;
      if (low == '\\' && q[1] != 0) {
        low = *++q;
      }
      ++q;
      Byte high = low;
      if (*q == '-' && q[1] != 0 && q[1] != ']') {
        high = *++q;
        if (high == '\\' && q[1] != 0) {
          high = *++q;
        }
        ++q;
      }
      found = found || (c >= low && c <= high);
    }
    if (*q == ']') {
      *after = q + 1;
      return found != negate;
    }
  }
  *after = p + 1;
  return *p == c;
}

}  // namespace

bool wildcardMatch(const char* pattern, const char* name) {
  const Byte* p = reinterpret_cast<const Byte*>(pattern);
  const Byte* s = reinterpret_cast<const Byte*>(name);
  // The last `*` seen and the name byte its run reaches so far: a mismatch after it retries with
  // the run one byte longer.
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
    const Byte* after = nullptr;
    if (*p != 0 && itemMatches(p, *s, &after)) {
      p = after;
      ++s;
    } else if (starPattern != nullptr) {
      p = starPattern;
      s = ++starName;
    } else {
      return false;
    }
  }
  while (*p == '*') {
    ++p;
  }
  return *p == 0;
}

bool nameMatches(const char* pattern, const char* name) {
#ifdef _WIN32
  return wildcardMatch(pattern, name);
#else
  return fnmatch(pattern, name, 0) == 0;
#endif
}
