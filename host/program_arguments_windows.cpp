// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstring>

#include "host/program_arguments.h"

namespace {

// A command line holds at most 32767 UTF-16 units, and each word takes at least two of them
// (itself and the space after it); a unit becomes at most three bytes of UTF-8.
constexpr int kLineUnits = 32768;
constexpr int kMaxWords = kLineUnits / 2;
char* words[kMaxWords + 1];
char text[3 * kLineUnits + kMaxWords];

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

bool argumentsAreUtf8() {
  return true;
}
