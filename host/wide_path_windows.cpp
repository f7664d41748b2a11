// SPDX-License-Identifier: MIT
#include "host/wide_path_windows.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>

namespace wide_path_windows {

bool widenPath(const char* path, wchar_t* wide) {
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kPathUnits) > 0 ||
      MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathUnits) > 0) {
    return true;
  }
  errno = ENAMETOOLONG;
  return false;
}

// Microsoft's list: CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM and LPT each with a digit 0 to 9
// or a superscript one, two or three.
bool isDeviceName(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* at = path; *at != 0; ++at) {
    if (*at == L'\\' || *at == L'/' || *at == L':') {
      name = at + 1;
    }
  }
  std::size_t base = 0;
  while (name[base] != 0 && name[base] != L'.') {
    ++base;
  }
  while (base > 0 && name[base - 1] == L' ') {
    --base;  // "NUL .TXT" is the device too
  }
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    const int length = static_cast<int>(std::wcslen(device));
    if (base == static_cast<std::size_t>(length) &&
        CompareStringOrdinal(name, length, device, length, TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  // (wcschr would find the terminator of the list for a 0.)
  const wchar_t number = base == 4 ? name[3] : L'x';
  if ((number >= L'0' && number <= L'9') || std::wcschr(L"\u00B9\u00B2\u00B3", number) != nullptr) {
    return CompareStringOrdinal(name, 3, L"COM", 3, TRUE) == CSTR_EQUAL ||
           CompareStringOrdinal(name, 3, L"LPT", 3, TRUE) == CSTR_EQUAL;
  }
  return false;
}

}  // namespace wide_path_windows
