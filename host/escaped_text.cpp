// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include "host/escaped_text.h"

int printEscaped(std::FILE* stream, const char* text) {
  int written = 0;
  for (const char* p = text; *p != 0; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (isControlByte(byte)) {
      written += std::fprintf(stream, "\\x%02X", byte);
    } else {
      std::fputc(byte, stream);
      written += 1;
    }
  }
  return written;
}
