// SPDX-License-Identifier: MIT
// Opening the image file: the reader seeks to each image's header and to each track, so only a
// file that can be read from any place will do.
#ifndef DISKIMAGE_SEEKABLE_FILE_H
#define DISKIMAGE_SEEKABLE_FILE_H

#include <cstdio>

namespace d88 {

/// Opens `path` (bytes on POSIX systems, UTF-8 on Windows) for binary reading when it is a regular
/// file or a block device, without waiting for anything (a FIFO without a writer is refused, not
/// waited on). Returns the stream, or null with errno set: EISDIR for a directory, ESPIPE for
/// anything else that can't be read from any place (a FIFO, a terminal, a character device), else
/// the reason the system gave.
std::FILE* openSeekableFile(const char* path);

}  // namespace d88

#endif  // DISKIMAGE_SEEKABLE_FILE_H
