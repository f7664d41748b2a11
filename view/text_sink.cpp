// SPDX-License-Identifier: MIT
#include "view/text_sink.h"

#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/shift_jis.h"

namespace {

// The writers' -u, set once before anything is printed.
bool storedNamesInUtf8 = false;

}  // namespace

void showStoredNamesInUtf8(bool utf8) {
  storedNamesInUtf8 = utf8;
}

bool storedNamesShownInUtf8() {
  return storedNamesInUtf8;
}

int printStoredName(std::FILE* stream, const char* name) {
  if (!storedNamesInUtf8) {
    return printEscaped(stream, name);
  }
  if (showsUnicode(stream)) {
    // On a Windows console only the console's own call shows Unicode.
    return printName(stream, name);
  }
  int columns = 0;
  for (const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name); *bytes != 0;) {
    const int length = shiftJisLength(bytes);
    char utf8[8];
    if (!isControlByte(bytes[0]) &&
        shiftJisToUtf8(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length), utf8,
                       sizeof utf8)) {
      std::fputs(utf8, stream);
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

void StreamSink::text(const char* text) {
  std::fputs(text, stream_);
}

void StreamSink::diskName(const char* name) {
  printName(stream_, name);
}

void StreamSink::hostName(const char* host) {
  printHostName(stream_, host);
}

void StreamSink::storedName(const char* name) {
  printStoredName(stream_, name);
}

void StreamSink::given(const char* text) {
  printEscaped(stream_, text);
}

void StreamSink::quotedPath(const char* path) {
  printQuotedPath(stream_, path);
}
