// SPDX-License-Identifier: MIT
// A stream that reads bytes held in memory as a file is read: what a reader of streams is given
// for a file converted in memory, which is never written where the user's files are.
#ifndef HOST_MEMORY_STREAM_H
#define HOST_MEMORY_STREAM_H

#include <cstddef>
#include <cstdio>

/// Opens `bytes[0..size)` for binary reading, from any place (fseek, ftell and fread work as on
/// a file). The bytes must stay in place, unchanged, until the stream is closed (POSIX systems
/// read them where they are; Windows, which has no stream over memory, reads a copy in a
/// temporary file that the system deletes when the stream is closed or the program ends).
/// Returns the stream, or null with errno set.
std::FILE* openMemoryStream(const void* bytes, std::size_t size);

#endif  // HOST_MEMORY_STREAM_H
