// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Shift_JIS converted with iconv, as code page 932 (shift_jis.h).
#include <iconv.h>

#include <cstdint>
#include <cstring>

#include "host/shift_jis.h"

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
// UTF-16 goes through iconv as little-endian bytes, put together and taken apart byte by byte, so
// that the units are the same on every machine.
Converter toUtf16 = {"UTF-16LE", "CP932", false, nullptr};
Converter fromUtf16 = {"CP932", "UTF-16LE", false, nullptr};

// Converts the `length` bytes at `text` with `converter` into `out` (room for `room` bytes) and
// ends them with a 0 byte, which `*produced` (when given) leaves out; false when any of it does
// not convert or fit.
bool convert(Converter& converter, const char* text, std::size_t length, char* out,
             std::size_t room, std::size_t* produced = nullptr) {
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
  if (produced != nullptr) {
    *produced = room - 1 - outLeft;
  }
  return true;
}

// Room for any one name or word in UTF-16, as bytes.
constexpr std::size_t kUtf16Bytes = 2 * 32768;
char utf16Bytes[kUtf16Bytes + 1];

}  // namespace

bool shiftJisToUtf8(const char* text, std::size_t length, char* out, std::size_t room) {
  return convert(toUtf8, text, length, out, room);
}

bool utf8ToShiftJis(const char* text, char* out, std::size_t room) {
  return convert(toShiftJis, text, std::strlen(text), out, room);
}

int shiftJisToUtf16(const char* text, int length, char16_t* out, int room) {
  if (length < 0 || room <= 0) {
    return 0;
  }
  std::size_t limit = 2 * static_cast<std::size_t>(room);
  if (limit > kUtf16Bytes) {
    limit = kUtf16Bytes;
  }
  std::size_t produced = 0;
  if (!convert(toUtf16, text, static_cast<std::size_t>(length), utf16Bytes, limit + 1, &produced)) {
    return 0;
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf16Bytes);
  for (std::size_t i = 0; i + 1 < produced; i += 2) {
    out[i / 2] = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
  return static_cast<int>(produced / 2);
}

bool utf16ToShiftJis(const char16_t* text, char* out, int room) {
  std::size_t length = 0;
  for (; text[length] != 0; ++length) {
    if (2 * length + 2 > kUtf16Bytes) {
      return false;
    }
    utf16Bytes[2 * length] = static_cast<char>(text[length] & 0xFF);
    utf16Bytes[2 * length + 1] = static_cast<char>(text[length] >> 8);
  }
  return room > 0 &&
         convert(fromUtf16, utf16Bytes, 2 * length, out, static_cast<std::size_t>(room));
}
