// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Text from a disk image (file and disk names) shown on a terminal.
#ifndef HOST_ESCAPED_TEXT_H
#define HOST_ESCAPED_TEXT_H

#include <cstdio>

/// True for the bytes a terminal may take as a command rather than text: below 0x20, and 0x7F.
inline bool isControlByte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

/// Writes the 0-terminated `text` to `stream` with every control byte (below 0x20, and 0x7F) shown
/// as \xNN, so that bytes from an image can't act on the terminal; all other bytes, Shift_JIS text
/// among them, pass unchanged. Returns the number of bytes written.
int printEscaped(std::FILE* stream, const char* text);

#endif  // HOST_ESCAPED_TEXT_H
