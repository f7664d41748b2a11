// SPDX-License-Identifier: MIT
// Opening the image file by its path, as each system names files.
#ifndef DISKIMAGE_OPEN_FILE_H
#define DISKIMAGE_OPEN_FILE_H

#include <cstdio>

namespace d88 {

/// Opens the file `path` for binary reading. On POSIX systems the path is bytes, as the system
/// takes them. On Windows it is UTF-8 (the system's names are UTF-16, which a code page can't
/// all express); a path that is no UTF-8 is taken in the ANSI code page instead. Returns the
/// stream, or null with errno set.
std::FILE* openForReading(const char* path);

}  // namespace d88

#endif  // DISKIMAGE_OPEN_FILE_H
