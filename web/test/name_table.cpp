// SPDX-License-Identifier: MIT
// Prints the host name `d88cp -u` gives to every stored name of one Shift_JIS character (every
// byte, and every lead byte with every second byte), one line each: the stored bytes in hex, a
// space, and the host name's bytes in hex, or "-" when the name does not convert and stays as
// stored. The browser test holds the page's names against this table.
#include <cstdio>

#include "host/host_name.h"

namespace {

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

int main() {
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
