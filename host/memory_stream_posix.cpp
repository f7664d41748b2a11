// SPDX-License-Identifier: MIT
#include "host/memory_stream.h"

#include <cerrno>

std::FILE* openMemoryStream(const void* bytes, std::size_t size) {
  // fmemopen refuses a buffer of no bytes; an empty stream is an empty temporary file's.
  if (size == 0) {
    return std::tmpfile();
  }
  return fmemopen(const_cast<void*>(bytes), size, "rb");
}
