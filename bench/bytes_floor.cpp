// SPDX-License-Identifier: MIT
// The least a conversion into any of d88conv's formats can do with the same safety: IN read with
// one read, SIZE bytes laid out in a static buffer (IN's bytes one after another, from its start
// again where IN is shorter: one pass over the output, the least any layout costs), and written as
// a new file beside OUT's name (0666 & ~umask), flushed, linked into place where no file has the
// name, and the directory flushed (floor_envelope.h). SIZE is the size of the file d88conv writes
// for the same IN, so that the floor writes and flushes as many bytes; what the bytes are does not
// change what writing them costs. Plain system calls and static buffers.
//
//   bytes_floor IN OUT SIZE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floor_envelope.h"

namespace {

unsigned char in[8 << 20];
unsigned char out[8 << 20];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bytes_floor IN OUT SIZE\n");
    return 2;
  }
  const long size = std::strtol(argv[3], nullptr, 10);
  if (size <= 0 || size > static_cast<long>(sizeof out)) {
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  const long got = fd < 0 ? -1 : read(fd, in, sizeof in);
  if (fd < 0 || got <= 0 || close(fd) != 0 || !floor_envelope::nameIsFree(argv[2])) {
    return 1;
  }
  for (long done = 0; done < size;) {
    const long part = size - done < got ? size - done : got;
    std::memcpy(out + done, in, static_cast<std::size_t>(part));
    done += part;
  }
  return floor_envelope::placeFile(argv[2], out, size, nullptr) ? 0 : 1;
}
