// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Host names on Windows (host_name.h): Unicode decoded from the disk's Shift_JIS, made safe for
// Windows' file systems.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "host/host_name.h"
#include "host/shift_jis.h"
#include "host/wide_path_windows.h"

namespace {

// Decodes one character of Shift_JIS at `bytes` into `*ch`; returns the bytes it took, or 0 when
// the byte there begins no character.
int decode(const unsigned char* bytes, wchar_t* ch) {
  const int length = shiftJisLength(bytes);
  return shiftJisToUtf16(reinterpret_cast<const char*>(bytes), length,
                         reinterpret_cast<char16_t*>(ch), 1) == 1
             ? length
             : 0;
}

// The 0-terminated `wide` (each character one Windows takes in a name) as UTF-8 into `host`, with
// a '_' in front of a device's name, so that nothing is ever written into a device.
void safeHostName(const wchar_t* wide, char* host) {
  char* out = host;
  if (wide_path_windows::isDeviceName(wide)) {
    *out++ = '_';
  }
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, kHostNameBytes - 1, nullptr, nullptr) <= 0) {
    *out = 0;
  }
}

}  // namespace

// The disk's bytes are Shift_JIS, decoded to the Unicode that Windows' names are made of, so that
// Japanese names come out right whatever the system's code page. What does not decode becomes
// '_', byte by byte; so do the characters Windows refuses in a name, and a dot or space at the
// end (Windows would drop it, and two names would become one); a device's name gets a '_' in
// front, so that nothing is ever written into a device. The result is UTF-8, as every host
// name is inside the program.
void hostFileName(const char* name, char* host) {
  wchar_t wide[kMappedNameBytes + 2];
  int count = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
  while (*bytes != 0 && count < kMappedNameBytes) {
    wchar_t ch = L'_';
    const int used = decode(bytes, &ch);
    bytes += used == 0 ? 1 : used;
    if (used == 0 || ch < 32 || std::wcschr(L"/\\:<>\"|?*", ch) != nullptr) {
      ch = L'_';
    }
    wide[count++] = ch;
  }
  if (count > 0 && (wide[count - 1] == L'.' || wide[count - 1] == L' ')) {
    wide[count - 1] = L'_';
  }
  wide[count] = 0;
  safeHostName(wide, host);
}

bool textHostFileName(const char* text, char* host) {
  wchar_t wide[kHostNameBytes];
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, kHostNameBytes - 16);
  if (units <= 0) {
    return false;  // no UTF-8, or longer than a name with room for a "~K"
  }
  const int count = units - 1;
  for (int k = 0; k < count; ++k) {
    if (wide[k] < 32 || std::wcschr(L"/\\:<>\"|?*", wide[k]) != nullptr) {
      wide[k] = L'_';
    }
  }
  if (count > 0 && (wide[count - 1] == L'.' || wide[count - 1] == L' ')) {
    wide[count - 1] = L'_';
  }
  char made[kHostNameBytes];
  safeHostName(wide, made);
  if (made[0] == 0 && count > 0) {
    return false;
  }
  std::memcpy(host, made, std::strlen(made) + 1);
  return true;
}

bool utf8HostFileName(const char* name, char* host) {
  // Host names here are Unicode whatever is asked: they are always decoded from Shift_JIS.
  hostFileName(name, host);
  return true;
}

bool hostNameIsStoredName(const char* host, const char* name) {
  wchar_t wide[kMappedNameBytes + 2];
  char text[kHostNameBytes];
  const int count = shiftJisToUtf16(name, static_cast<int>(std::strlen(name)),
                                    reinterpret_cast<char16_t*>(wide), kMappedNameBytes);
  if (count == 0 && name[0] != 0) {
    return false;  // no Shift_JIS: some byte has become '_'
  }
  wide[count] = 0;
  return WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, kHostNameBytes, nullptr, nullptr) > 0 &&
         std::strcmp(text, host) == 0;
}

bool unusableHostName(const char* host) {
  return host[0] == 0;  // "." and ".." have become "_" and "._"
}

bool sameHostName(const char* a, const char* b) {
  wchar_t wideA[128];
  wchar_t wideB[128];
  if (MultiByteToWideChar(CP_UTF8, 0, a, -1, wideA, 128) <= 0 ||
      MultiByteToWideChar(CP_UTF8, 0, b, -1, wideB, 128) <= 0) {
    return std::strcmp(a, b) == 0;
  }
  // The file systems of Windows tell no case apart.
  return CompareStringOrdinal(wideA, -1, wideB, -1, TRUE) == CSTR_EQUAL;
}

bool sameHostNameButCase(const char* a, const char* b) {
  return sameHostName(a, b);
}
