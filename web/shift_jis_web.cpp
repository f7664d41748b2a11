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

// The other way the browser has no converter, so the page builds one from its decoder: every code
// of the code page, decoded, gives the character's bytes. Some characters have two or three codes
// (a maker's row and IBM's rows both hold the Roman numerals; JIS's own row and those both hold
// some signs): as code page 932 writes them, JIS's code wins, then the maker's row 13 (lead byte
// 0x87), then IBM's (0xFA to 0xFC), and last the maker's copy of IBM's (0xED, 0xEE). The C
// library the programs use on POSIX systems also takes a few characters that other tables give
// these codes (the cent sign for the full-width one, the yen sign for 0x5C, the wave dash for
// 0x8160 and so on) to the code they decode from elsewhere; so does the page.
// clang-format off
EM_JS(int, encodeShiftJis, (const char* text, char* out, int room), {
  if (!Module.shiftJisCodes) {
    const codes = new Map();
    const decoder = new TextDecoder("shift_jis", {fatal: true});
    const add = (bytes) => {
      let text;
      try {
        text = decoder.decode(new Uint8Array(bytes));
      } catch (e) {
        return;
      }
      if (text.length > 0 && !codes.has(text)) codes.set(text, bytes);
    };
    for (let b = 0; b < 0x80; ++b) add([b]);
    for (let b = 0xA1; b <= 0xDF; ++b) add([b]);
    const range = (from, to) => Array.from({length: to - from + 1}, (_, i) => from + i);
    const leads = [...range(0x81, 0x86), ...range(0x88, 0x9F), ...range(0xE0, 0xEC),
      ...range(0xEF, 0xF9), 0x87, 0xFA, 0xFB, 0xFC, 0xED, 0xEE];
    for (const lead of leads) {
      for (let trail = 0x40; trail <= 0xFC; ++trail) if (trail !== 0x7F) add([lead, trail]);
    }
    // (Emscripten's optimiser does not take destructuring in a loop's head.)
    const extra = [[0xA2, [0x81, 0x91]], [0xA3, [0x81, 0x92]], [0xA5, [0x5C]], [0xAC, [0x81, 0xCA]],
      [0x2014, [0x81, 0x5C]], [0x2016, [0x81, 0x61]], [0x203E, [0x7E]], [0x2212, [0x81, 0x7C]],
      [0x301C, [0x81, 0x60]]];
    for (const pair of extra) {
      const c = String.fromCodePoint(pair[0]);
      if (!codes.has(c)) codes.set(c, pair[1]);
    }
    Module.shiftJisCodes = codes;
  }
  const codes = Module.shiftJisCodes;
  let at = out;
  for (const c of UTF8ToString(text)) {
    const bytes = codes.get(c);
    if (!bytes || at + bytes.length >= out + room) return 0;
    for (const b of bytes) HEAPU8[at++] = b;
  }
  HEAPU8[at] = 0;
  return 1;
});
// clang-format on

bool utf8ToShiftJis(const char* text, char* out, std::size_t room) {
  if (room == 0 || room > 0x7FFFFFFF) {
    return false;
  }
  return encodeShiftJis(text, out, static_cast<int>(room)) != 0;
}

// Nor in UTF-16, which only Windows' own calls take.
int shiftJisToUtf16(const char*, int, char16_t*, int) {
  return 0;
}

bool utf16ToShiftJis(const char16_t*, char*, int) {
  return false;
}
