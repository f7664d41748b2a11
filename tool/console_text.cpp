// SPDX-License-Identifier: MIT
#include "tool/console_text.h"

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "tool/escaped_text.h"
#include "tool/host_name.h"
#include "tool/shift_jis.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#endif

namespace {

// The errno of the first failed write to standard output, for finishListing's message.
int listingError = 0;

#ifdef _WIN32

HANDLE consoleOf(std::FILE* stream) {
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Writes `length` bytes of Shift_JIS at `text` to the console as UTF-16; false when they are no
// Shift_JIS.
bool writeDecoded(HANDLE console, const char* text, int length) {
  wchar_t wide[256];
  const int count = shiftJisToWide(text, length, wide, 256);
  if (count == 0) {
    return false;
  }
  DWORD written = 0;
  return WriteConsoleW(console, wide, static_cast<DWORD>(count), &written, nullptr) != 0;
}

// The C library reports a write into a pipe whose reader has gone as EINVAL (the system's
// ERROR_NO_DATA); POSIX systems, and so the tools, call that a broken pipe.
int writeError(int error) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return error == EINVAL && GetFileType(output) == FILE_TYPE_PIPE ? EPIPE : error;
}

#else

int writeError(int error) {
  return error;
}

// Whether the terminal's locale is UTF-8: asked once, then the program goes back to the C
// locale, so that everything else it does stays byte for byte.
bool localeChecked = false;
bool utf8Locale = false;
bool utf8Terminal() {
  if (!localeChecked) {
    localeChecked = true;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
      utf8Locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    }
    std::setlocale(LC_CTYPE, "C");
  }
  return utf8Locale;
}

#endif

}  // namespace

void useBinaryStandardStreams() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

void noteListingFailure() {
  if (listingError == 0) {
    listingError = errno != 0 ? writeError(errno) : EIO;
  }
}

bool finishListing(const char* program) {
  if (std::fflush(stdout) != 0) {
    noteListingFailure();
  }
  if (std::ferror(stdout) == 0) {
    return true;
  }
  std::fprintf(stderr, "%s: cannot write the listing: %s\n", program,
               std::strerror(listingError != 0 ? listingError : EIO));
  return false;
}

bool showsUnicode(std::FILE* stream) {
#ifdef _WIN32
  return consoleOf(stream) != nullptr;
#else
  return isatty(fileno(stream)) != 0 && utf8Terminal();
#endif
}

void writeShiftJis(std::FILE* stream, const char* sjis) {
  const std::size_t length = std::strlen(sjis);
  if (showsUnicode(stream)) {
#ifdef _WIN32
    std::fflush(stream);
    if (writeDecoded(consoleOf(stream), sjis, static_cast<int>(length))) {
      return;
    }
#else
    char utf8[1024];
    if (shiftJisToUtf8(sjis, length, utf8, sizeof utf8)) {
      std::fputs(utf8, stream);
      return;
    }
#endif
  }
  std::fwrite(sjis, 1, length, stream);
}

int printName(std::FILE* stream, const char* name) {
  if (!showsUnicode(stream)) {
    return printEscaped(stream, name);
  }
#ifdef _WIN32
  std::fflush(stream);
  const HANDLE console = consoleOf(stream);
#endif
  int columns = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
  while (*bytes != 0) {
    const int length = shiftJisLength(bytes);
    const char* text = reinterpret_cast<const char*>(bytes);
    bool shown = false;
    if (!isControlByte(bytes[0])) {
#ifdef _WIN32
      shown = writeDecoded(console, text, length);
#else
      char utf8[8];
      shown = shiftJisToUtf8(text, static_cast<std::size_t>(length), utf8, sizeof utf8);
      if (shown) {
        std::fputs(utf8, stream);
      }
#endif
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

#ifdef _WIN32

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

#else

void printHostName(std::FILE* stream, const char* host) {
  printEscaped(stream, host);
}

#endif
