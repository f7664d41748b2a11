// SPDX-License-Identifier: MIT
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstring>

#include "tool/program_arguments.h"

namespace {

// A command line holds at most 32767 UTF-16 units, and each word takes at least two of them
// (itself and the space after it); a unit becomes at most three bytes of UTF-8.
constexpr int kLineUnits = 32768;
constexpr int kMaxWords = kLineUnits / 2;
char* words[kMaxWords + 1];
char text[3 * kLineUnits + kMaxWords];

constexpr UINT kShiftJis = 932;

}  // namespace

void takeUnicodeArguments(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return;
  }
  bool ok = count <= kMaxWords;
  int used = 0;
  for (int i = 0; ok && i < count; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text + used,
                                           static_cast<int>(sizeof text) - used, nullptr, nullptr);
    words[i] = text + used;
    used += length;
    ok = length > 0;
  }
  LocalFree(wide);
  if (ok) {
    words[count] = nullptr;
    *argc = count;
    *argv = words;
  }
}

void nameArgumentToShiftJis(char* word) {
  static wchar_t wide[kLineUnits];
  static char converted[2 * kLineUnits];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, word, -1, wide, kLineUnits) <= 0) {
    return;
  }
  // No "best fit": a character Shift_JIS lacks must not become a different one that it has.
  BOOL lacking = FALSE;
  const int length = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide, -1, converted,
                                         static_cast<int>(sizeof converted), nullptr, &lacking);
  // A character takes no more bytes in Shift_JIS than in UTF-8, so the word has room for it.
  if (length > 0 && !lacking && static_cast<std::size_t>(length) <= std::strlen(word) + 1) {
    std::memcpy(word, converted, static_cast<std::size_t>(length));
  }
}
