// SPDX-License-Identifier: MIT
// The disks' text in the browser. Emscripten's C library has no converter for code page 932,
// but every browser has one: TextDecoder's "shift_jis" is the same code page, with one byte
// read differently. It takes a lone 0x80 as U+0080, where the C library the programs use on
// POSIX systems takes it as no character; so that the page names every file as `d88cp -u` does,
// a character that begins with 0x80 is refused here before the browser sees it.
#include <emscripten.h>

#include "host/shift_jis.h"

// clang-format off
EM_JS(int, decodeShiftJis, (const char* text, int length, char* out, int room), {
  const bytes = HEAPU8.subarray(text, text + length);
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (b === 0x80) return 0;
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ++i;
  }
  let decoded;
  try {
    decoded = new TextDecoder("shift_jis", {fatal: true}).decode(bytes);
  } catch (e) {
    return 0;
  }
  if (lengthBytesUTF8(decoded) + 1 > room) return 0;
  stringToUTF8(decoded, out, room);
  return 1;
});
// clang-format on

bool shiftJisToUtf8(const char* text, std::size_t length, char* out, std::size_t room) {
  if (length > 0x7FFFFFFF || room == 0 || room > 0x7FFFFFFF) {
    return false;
  }
  return decodeShiftJis(text, static_cast<int>(length), out, static_cast<int>(room)) != 0;
}

// Only the writers convert this way; the page does not write yet.
bool utf8ToShiftJis(const char*, char*, std::size_t) {
  return false;
}

// Nor in UTF-16, which only Windows' own calls take.
int shiftJisToUtf16(const char*, int, char16_t*, int) {
  return 0;
}

bool utf16ToShiftJis(const char16_t*, char*, int) {
  return false;
}
