// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Text for people on Windows (console_text.h): a console takes UTF-16 through its own call.
#include "host/console_text.h"

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "host/escaped_text.h"
#include "host/host_name.h"
#include "host/shift_jis.h"

// After the project's headers: windows.h declares a `byte` that their parameters would shadow.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

HANDLE consoleOf(std::FILE* stream) {
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Writes `length` bytes of Shift_JIS at `text` to the console as UTF-16; false when they are no
// Shift_JIS.
bool writeDecoded(HANDLE console, const char* text, int length) {
  wchar_t wide[256];
  const int count = shiftJisToUtf16(text, length, reinterpret_cast<char16_t*>(wide), 256);
  if (count == 0) {
    return false;
  }
  DWORD written = 0;
  return WriteConsoleW(console, wide, static_cast<DWORD>(count), &written, nullptr) != 0;
}

// The C library reports a write into a pipe whose reader has gone as EINVAL (the system's
// ERROR_NO_DATA); POSIX systems, and so the tools, call that a broken pipe.
}  // namespace

int listingWriteError(int error) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return error == EINVAL && GetFileType(output) == FILE_TYPE_PIPE ? EPIPE : error;
}

void useBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool showsUnicode(std::FILE* stream) {
  return consoleOf(stream) != nullptr;
}

void writeShiftJis(std::FILE* stream, const char* sjis) {
  const std::size_t length = std::strlen(sjis);
  if (showsUnicode(stream)) {
    std::fflush(stream);
    if (writeDecoded(consoleOf(stream), sjis, static_cast<int>(length))) {
      return;
    }
  }
  std::fwrite(sjis, 1, length, stream);
}

int printName(std::FILE* stream, const char* name) {
  if (!showsUnicode(stream)) {
    return printEscaped(stream, name);
  }
  std::fflush(stream);
  const HANDLE console = consoleOf(stream);
  int columns = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
  while (*bytes != 0) {
    const int length = shiftJisLength(bytes);
    const char* text = reinterpret_cast<const char*>(bytes);
    bool shown = false;
    if (!isControlByte(bytes[0])) {
      shown = writeDecoded(console, text, length);
    }
    if (shown) {
      // A character of one byte takes one column, of two bytes two: Shift_JIS was made so.
      columns += length;
      bytes += length;
    } else {
      std::fprintf(stream, "\\x%02X", bytes[0]);
      columns += 4;
      bytes += 1;
    }
  }
  return columns;
}

void printHostName(std::FILE* stream, const char* host) {
  wchar_t wide[kHostNameBytes];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host, -1, wide, kHostNameBytes) <= 0) {
    printEscaped(stream, host);
    return;
  }
  const HANDLE console = consoleOf(stream);
  if (console != nullptr) {
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(console, wide, static_cast<DWORD>(std::wcslen(wide)), &written, nullptr);
    return;
  }
  // Back to the bytes of the disk: a host name is decoded from them, so every character has
  // its Shift_JIS form.
  char sjis[2 * kHostNameBytes];
  BOOL lacking = FALSE;
  const bool back = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, -1, sjis,
                                        static_cast<int>(sizeof sjis), nullptr, &lacking) > 0 &&
                    !lacking;
  printEscaped(stream, back ? sjis : host);
}

void printQuotedPath(std::FILE* stream, const char* path) {
  static wchar_t wide[32768];
  static char sjis[2 * 32768];
  std::fputc('\'', stream);
  const HANDLE console = consoleOf(stream);
  const bool unicode = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide,
                                           static_cast<int>(sizeof wide / sizeof wide[0])) > 0;
  bool control = false;
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(path); *at != 0; ++at) {
    control = control || isControlByte(*at);
  }
  if (unicode && console != nullptr && !control) {
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(console, wide, static_cast<DWORD>(std::wcslen(wide)), &written, nullptr);
  } else if (unicode && utf16ToShiftJis(reinterpret_cast<const char16_t*>(wide), sjis,
                                        static_cast<int>(sizeof sjis))) {
    printEscaped(stream, sjis);
  } else {
    printEscaped(stream, path);
  }
  std::fputc('\'', stream);
}
