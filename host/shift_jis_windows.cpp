// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Shift_JIS converted with Windows' own converter for code page 932 (shift_jis.h).
#include <windows.h>

#include "host/shift_jis.h"

namespace {

constexpr UINT kShiftJis = 932;

// Room for any one word of a command line, which Windows limits to 32,767 units.
wchar_t wideText[32768];

// Windows' UTF-16 units are its wchar_t, which the system's calls take.
const wchar_t* asWide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

int clampedRoom(std::size_t room) {
  return room > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(room);
}

int shiftJisToWide(const char* text, int length, wchar_t* out, int room) {
  const int units = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, text, length, out, room);
  return units > 0 ? units : 0;
}

// Converts the `length` units at `text` (none of them a look-alike of the table) to `*out`,
// room for `*room` bytes, and moves both on; false when a character has no Shift_JIS or the
// bytes don't fit.
bool convertRun(const wchar_t* text, int length, char** out, int* room) {
  if (length == 0) {
    return true;
  }
  // Without WC_NO_BEST_FIT_CHARS, a character Shift_JIS lacks would become a similar one (an
  // accented letter its plain letter), and a NAME would select files it does not name.
  BOOL replaced = FALSE;
  const int bytes = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text, length, *out, *room,
                                        nullptr, &replaced);
  if (bytes <= 0 || replaced) {
    return false;
  }
  *out += bytes;
  *room -= bytes;
  return true;
}

bool wideToShiftJis(const wchar_t* text, char* out, int room) {
  // The system's converter refuses the characters whose codes it reads as their full-width
  // look-alikes; those are stored through the project's own table (shiftJisOfLookAlike), the
  // rest run by run through the converter.
  int start = 0;
  int k = 0;
  for (;; ++k) {
    const unsigned code = text[k] == 0 ? 0 : shiftJisOfLookAlike(static_cast<char16_t>(text[k]));
    if (text[k] != 0 && code == 0) {
      continue;
    }
    if (!convertRun(text + start, k - start, &out, &room)) {
      return false;
    }
    if (text[k] == 0) {
      break;
    }
    if (room < 2) {
      return false;
    }
    *out++ = static_cast<char>(code >> 8);
    *out++ = static_cast<char>(code & 0xFF);
    room -= 2;
    start = k + 1;
  }
  if (room < 1) {
    return false;
  }
  *out = 0;
  return true;
}

}  // namespace

int shiftJisToUtf16(const char* text, int length, char16_t* out, int room) {
  return shiftJisToWide(text, length, reinterpret_cast<wchar_t*>(out), room);
}

bool utf16ToShiftJis(const char16_t* text, char* out, int room) {
  return wideToShiftJis(asWide(text), out, room);
}

bool shiftJisToUtf8(const char* text, std::size_t length, char* out, std::size_t room) {
  if (room == 0 || length > 0x3FFFFFFF) {
    return false;
  }
  int units = 0;
  if (length > 0) {
    units = shiftJisToWide(text, static_cast<int>(length), wideText,
                           static_cast<int>(sizeof wideText / sizeof wideText[0]) - 1);
    if (units == 0) {
      return false;
    }
  }
  wideText[units] = 0;
  return WideCharToMultiByte(CP_UTF8, 0, wideText, -1, out, clampedRoom(room), nullptr, nullptr) >
         0;
}

bool utf8ToShiftJis(const char* text, char* out, std::size_t room) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wideText,
                                        static_cast<int>(sizeof wideText / sizeof wideText[0]));
  return units > 0 && wideToShiftJis(wideText, out, clampedRoom(room));
}
