// SPDX-License-Identifier: MIT
#include "tool/shift_jis.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cstring>
#endif

int shiftJisLength(const unsigned char* bytes) {
  const unsigned char first = bytes[0];
  const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
  return lead && bytes[1] != 0 ? 2 : 1;
}

#ifdef _WIN32

namespace {

constexpr UINT kShiftJis = 932;

// Room for any one word of a command line, which Windows limits to 32,767 units.
wchar_t wideText[32768];

}  // namespace

int shiftJisToWide(const char* text, int length, wchar_t* out, int room) {
  const int units = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, text, length, out, room);
  return units > 0 ? units : 0;
}

bool wideToShiftJis(const wchar_t* text, char* out, int room) {
  // Without WC_NO_BEST_FIT_CHARS, a character Shift_JIS lacks would become a similar one (an
  // accented letter its plain letter), and a NAME would select files it does not name.
  BOOL replaced = FALSE;
  const int bytes =
      WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text, -1, out, room, nullptr, &replaced);
  return bytes > 0 && !replaced;
}

bool utf8ToShiftJis(const char* text, char* out, std::size_t room) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wideText,
                                        static_cast<int>(sizeof wideText / sizeof wideText[0]));
  const int limit = room > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(room);
  return units > 0 && wideToShiftJis(wideText, out, limit);
}

#else

namespace {

// One direction of conversion, opened on first use; the C library keeps it for the life of the
// program.
struct Converter {
  const char* to;
  const char* from;
  bool opened;
  iconv_t handle;
};

Converter toUtf8 = {"UTF-8", "CP932", false, nullptr};
Converter toShiftJis = {"CP932", "UTF-8", false, nullptr};

// Converts the `length` bytes at `text` with `converter` into `out` (room for `room` bytes) and
// ends them with a 0 byte; false when any of it does not convert or fit.
bool convert(Converter& converter, const char* text, std::size_t length, char* out,
             std::size_t room) {
  if (!converter.opened) {
    converter.opened = true;
    converter.handle = iconv_open(converter.to, converter.from);
  }
  if (converter.handle == reinterpret_cast<iconv_t>(-1) || room == 0) {
    return false;
  }
  char* in = const_cast<char*>(text);
  std::size_t inLeft = length;
  std::size_t outLeft = room - 1;
  const std::size_t failed = static_cast<std::size_t>(-1);
  if (iconv(converter.handle, nullptr, nullptr, nullptr, nullptr) == failed ||
      iconv(converter.handle, &in, &inLeft, &out, &outLeft) == failed ||
      iconv(converter.handle, nullptr, nullptr, &out, &outLeft) == failed) {
    return false;
  }
  *out = 0;
  return true;
}

}  // namespace

bool shiftJisToUtf8(const char* text, std::size_t length, char* out, std::size_t room) {
  return convert(toUtf8, text, length, out, room);
}

bool utf8ToShiftJis(const char* text, char* out, std::size_t room) {
  return convert(toShiftJis, text, std::strlen(text), out, room);
}

#endif
