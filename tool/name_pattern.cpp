// SPDX-License-Identifier: MIT
#include "tool/name_pattern.h"

#include <cstdio>

#include "host/escaped_text.h"
#include "host/program_arguments.h"
#include "host/shift_jis.h"

namespace {

using Byte = unsigned char;
// A text as its characters, one code each, ended by 0 (no name holds a 0 byte).
using Characters = std::vector<std::uint32_t>;

// Where a code that decodes to nothing goes, with kDecoded: past every Unicode character, so that
// it equals only itself.
constexpr std::uint32_t kUndecoded = 0x200000;

// The characters of the Shift_JIS text `text`, each as `how` compares it: its code (the byte, or
// lead byte * 256 + trail byte), or the character it decodes to. An ASCII byte is itself either
// way, so the pattern's own characters (* ? [ ] \ ! ^ -) are always found by their bytes, and no
// other character can be taken for one: every code above 0x7F decodes to a character above it.
// With `caseBlind` an ASCII lower-case letter is taken as its upper case: a letter alone, never
// a byte of a two-byte character.
// The characters of the UTF-8 text `text`; a byte that begins none stands for itself, past every
// character.
Characters unicodeCharacters(const char* text, bool caseBlind) {
  Characters characters;
  for (const Byte* p = reinterpret_cast<const Byte*>(text); *p != 0;) {
    const int length = *p < 0x80                 ? 1
                       : *p >= 0xC2 && *p < 0xE0 ? 2
                       : *p >= 0xE0 && *p < 0xF0 ? 3
                       : *p >= 0xF0 && *p < 0xF5 ? 4
                                                 : 0;
    std::uint32_t code = length == 1 ? *p : length == 0 ? 0 : *p & (0x7Fu >> length);
    for (int k = 1; k < length; ++k) {
      if ((p[k] & 0xC0) != 0x80) {
        code = 0;
        break;
      }
      code = code << 6 | (p[k] & 0x3Fu);
    }
    if (length == 0 || code == 0) {
      characters.push_back(kUndecoded + *p);
      ++p;
      continue;
    }
    if (caseBlind && code >= 'a' && code <= 'z') {
      code = code - 'a' + 'A';
    }
    characters.push_back(code);
    p += length;
  }
  characters.push_back(0);
  return characters;
}

Characters charactersOf(const char* text, NameMatching how, bool caseBlind = false) {
  if (how == NameMatching::kUnicode) {
    return unicodeCharacters(text, caseBlind);
  }
  Characters characters;
  for (const Byte* p = reinterpret_cast<const Byte*>(text); *p != 0;) {
    const int length = shiftJisLength(p);
    std::uint32_t code = length == 2 ? p[0] * 256u + p[1] : p[0];
    if (caseBlind && length == 1 && code >= 'a' && code <= 'z') {
      code = code - 'a' + 'A';
    }
    if (how == NameMatching::kDecoded && p[0] >= 0x80) {
      char16_t unit[2] = {};
      code = shiftJisToUtf16(reinterpret_cast<const char*>(p), length, unit, 2) == 1
                 ? unit[0]
                 : kUndecoded + code;
    }
    characters.push_back(code);
    p += length;
  }
  characters.push_back(0);
  return characters;
}

// Reads one member of a bracket expression at `*q` (a character, or `\` and the character it
// escapes) and moves `*q` past it.
std::uint32_t setMember(const std::uint32_t** q) {
  if (**q == '\\' && (*q)[1] != 0) {
    ++*q;
  }
  const std::uint32_t member = **q;
  ++*q;
  return member;
}

// Whether the character `c` matches the one pattern item at `p` (a character, `?`, an escaped
// character or a bracket expression); `*after` is set to where the next item starts. A `[` that
// no `]` closes is an ordinary character, as in the shell.
bool itemMatches(const std::uint32_t* p, std::uint32_t c, const std::uint32_t** after) {
  if (*p == '?') {
    *after = p + 1;
    return true;
  }
  if (*p == '\\' && p[1] != 0) {
    *after = p + 2;
    return p[1] == c;
  }
  if (*p == '[') {
    const std::uint32_t* q = p + 1;
    const bool negate = *q == '!' || *q == '^';
    if (negate) {
      ++q;
    }
    bool found = false;
    for (bool first = true; *q != 0 && (*q != ']' || first); first = false) {
      const std::uint32_t low = setMember(&q);
      std::uint32_t high = low;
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
  *after = p + 1;
  return *p == c;
}

bool patternMatches(const std::uint32_t* p, const std::uint32_t* s) {
  // The last `*` seen and the name character its run reaches so far: a mismatch after it
  // retries with the run one character longer.
  const std::uint32_t* starPattern = nullptr;
  const std::uint32_t* starName = nullptr;
  while (*s != 0) {
    if (*p == '*') {
      while (*p == '*') {
        ++p;
      }
      starPattern = p;
      starName = s;
      continue;
    }
    const std::uint32_t* after = nullptr;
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

std::vector<Characters> allCharacters(const std::vector<std::string>& texts, NameMatching how,
                                      bool caseBlind) {
  std::vector<Characters> all;
  all.reserve(texts.size());
  for (const std::string& text : texts) {
    all.push_back(charactersOf(text.c_str(), how, caseBlind));
  }
  return all;
}

}  // namespace

bool nameMatches(const char* pattern, const char* name, NameMatching how) {
  const Characters p = charactersOf(pattern, how);
  const Characters s = charactersOf(name, how);
  return p == s || patternMatches(p.data(), s.data());
}

std::vector<bool> selectNames(const std::vector<std::string>& names,
                              const std::vector<std::string>& stored, NameMatching how,
                              std::vector<bool>* matched, bool caseBlind) {
  // Each text is taken apart once: a directory of 128 names meets every NAME.
  const std::vector<Characters> patterns = allCharacters(names, how, caseBlind);
  const std::vector<Characters> storedCharacters = allCharacters(stored, how, caseBlind);
  std::vector<bool> chosen(stored.size(), false);
  matched->assign(names.size(), false);
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    bool exact = false;
    for (const Characters& s : storedCharacters) {
      exact = exact || s == patterns[k];
    }
    for (std::size_t i = 0; i < storedCharacters.size(); ++i) {
      const Characters& s = storedCharacters[i];
      if (exact ? s == patterns[k] : patternMatches(patterns[k].data(), s.data())) {
        chosen[i] = true;
        (*matched)[k] = true;
      }
    }
  }
  return chosen;
}

std::int32_t findName(const std::string& name, const std::vector<std::string>& stored,
                      NameMatching how, bool caseBlind) {
  for (std::size_t i = stored.size(); i > 0; --i) {
    if (stored[i - 1] == name) {
      return static_cast<std::int32_t>(i - 1);
    }
  }
  if (how != NameMatching::kBytes || caseBlind) {
    const Characters wanted = charactersOf(name.c_str(), how, caseBlind);
    for (std::size_t i = stored.size(); i > 0; --i) {
      if (charactersOf(stored[i - 1].c_str(), how, caseBlind) == wanted) {
        return static_cast<std::int32_t>(i - 1);
      }
    }
  }
  return -1;
}

void reportUnmatchedName(const char* program, const char* name) {
  std::fprintf(stderr, "%s: no file on the disk matches '", program);
  printEscaped(stderr, name);
  std::fputs("'\n", stderr);
}

void reportUnconvertibleName(const char* program, const char* name) {
  std::fprintf(stderr, "%s: cannot convert '", program);
  printEscaped(stderr, name);
  // Where the words came as Unicode (Windows) there is no UTF-8 the user could have got wrong.
  std::fputs(argumentsAreUtf8() ? "' to Shift_JIS: it has a character Shift_JIS lacks\n"
                                : "' from UTF-8 to Shift_JIS\n",
             stderr);
}
