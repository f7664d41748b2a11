// SPDX-License-Identifier: MIT
#include "tool/shift_jis.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

int shiftJisLength(const unsigned char* bytes) {
  const unsigned char first = bytes[0];
  const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
  return lead && bytes[1] != 0 ? 2 : 1;
}

#ifdef _WIN32

namespace {

constexpr UINT kShiftJis = 932;

}  // namespace

int shiftJisToWide(const char* text, int length, wchar_t* out, int room) {
  const int units = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, text, length, out, room);
  return units > 0 ? units : 0;
}

#else

namespace {

// Opened on first use; the C library keeps it for the life of the program.
bool converterOpened = false;
iconv_t converter = nullptr;

}  // namespace

bool shiftJisToUtf8(const char* text, std::size_t length, char* out, std::size_t room) {
  if (!converterOpened) {
    converterOpened = true;
    converter = iconv_open("UTF-8", "CP932");
  }
  if (converter == reinterpret_cast<iconv_t>(-1) || room == 0) {
    return false;
  }
  char* in = const_cast<char*>(text);
  std::size_t inLeft = length;
  std::size_t outLeft = room - 1;
  const std::size_t failed = static_cast<std::size_t>(-1);
  if (iconv(converter, nullptr, nullptr, nullptr, nullptr) == failed ||
      iconv(converter, &in, &inLeft, &out, &outLeft) == failed ||
      iconv(converter, nullptr, nullptr, &out, &outLeft) == failed) {
    return false;
  }
  *out = 0;
  return true;
}

#endif
