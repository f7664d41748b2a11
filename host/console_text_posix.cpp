// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Text for people on POSIX systems (console_text.h): a terminal whose locale is UTF-8 is given
// UTF-8.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/shift_jis.h"

int listingWriteError(int error) {
  return error;
}

namespace {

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

}  // namespace

void useBinaryStandardStreams() {
  // The streams are bytes already.
}

bool showsUnicode(std::FILE* stream) {
  return isatty(fileno(stream)) != 0 && utf8Terminal();
}

void writeShiftJis(std::FILE* stream, const char* sjis) {
  const std::size_t length = std::strlen(sjis);
  if (showsUnicode(stream)) {
    char utf8[1024];
    if (shiftJisToUtf8(sjis, length, utf8, sizeof utf8)) {
      std::fputs(utf8, stream);
      return;
    }
  }
  std::fwrite(sjis, 1, length, stream);
}

int printName(std::FILE* stream, const char* name) {
  if (!showsUnicode(stream)) {
    return printEscaped(stream, name);
  }
  int columns = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
  while (*bytes != 0) {
    const int length = shiftJisLength(bytes);
    const char* text = reinterpret_cast<const char*>(bytes);
    bool shown = false;
    if (!isControlByte(bytes[0])) {
      char utf8[8];
      shown = shiftJisToUtf8(text, static_cast<std::size_t>(length), utf8, sizeof utf8);
      if (shown) {
        std::fputs(utf8, stream);
      }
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
  printEscaped(stream, host);
}

void printQuotedPath(std::FILE* stream, const char* path) {
  std::fputc('\'', stream);
  printEscaped(stream, path);
  std::fputc('\'', stream);
}
