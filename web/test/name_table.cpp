// SPDX-License-Identifier: MIT
// Prints the host name `d88cp -u` gives to every stored name of one Shift_JIS character (every
// byte, and every lead byte with every second byte), one line each: the stored bytes in hex, a
// space, and the host name's bytes in hex, or "-" when the name does not convert and stays as
// stored. With --stored, the name d88put -u stores for every character of Unicode's first plane
// instead: the character's UTF-8 in hex, a space, and the stored bytes in hex, or "-" when it
// does not convert. The browser test holds the page's names against these tables.
#include <cstdio>
#include <cstring>

#include "host/host_name.h"
#include "host/shift_jis.h"

namespace {

void hex(const char* text) {
  for (const char* p = text; *p != 0; ++p) {
    std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(*p)));
  }
}

void storedLine(unsigned c) {
  char utf8[4] = {};
  if (c < 0x80) {
    utf8[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    utf8[0] = static_cast<char>(0xC0 | (c >> 6));
    utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    utf8[0] = static_cast<char>(0xE0 | (c >> 12));
    utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (c & 0x3F));
  }
  char stored[8];
  hex(utf8);
  std::putchar(' ');
  if (utf8ToShiftJis(utf8, stored, sizeof stored)) {
    hex(stored);
  } else {
    std::putchar('-');
  }
  std::putchar('\n');
}

void line(const char* name) {
  char host[kHostNameBytes];
  const bool converted = utf8HostFileName(name, host);
  for (const char* p = name; *p != 0; ++p) {
    std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(*p)));
  }
  std::putchar(' ');
  if (!converted) {
    std::putchar('-');
  }
  for (const char* p = host; converted && *p != 0; ++p) {
    std::printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(*p)));
  }
  std::putchar('\n');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--stored") == 0) {
    for (unsigned c = 1; c < 0x10000; ++c) {
      if (c < 0xD800 || c > 0xDFFF) {
        storedLine(c);
      }
    }
    return 0;
  }
  for (int first = 1; first < 256; ++first) {
    const char one[2] = {static_cast<char>(first), 0};
    line(one);
    const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
    for (int second = 1; lead && second < 256; ++second) {
      const char two[3] = {static_cast<char>(first), static_cast<char>(second), 0};
      line(two);
    }
  }
  return 0;
}
