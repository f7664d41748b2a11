// SPDX-License-Identifier: MIT
// The least d88conv's job can do with the same safety, in either direction, for a 2HD disk (77
// cylinders, two heads, 8 sectors of 1,024 bytes a track): IN read with one read, OUT laid out
// in a static buffer, and written as a new file beside its name (0666 & ~umask), flushed, linked
// into place where no file has the name, and the directory flushed (floor_envelope.h). To D88:
// the header, then for each sector a record header and its data copied from the raw image. To
// raw: each track of the table walked, as many records as its first one says, their data copied
// one after another (the D88 file's layout, tracks and sectors in order, is d88conv's own, so
// nothing else is checked). Plain system calls and static buffers.
//
//   conv_floor to-d88 IN OUT       IN a raw 2HD image
//   conv_floor to-raw IN OUT       IN a D88 file of one such image
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "floor_envelope.h"

namespace {

unsigned char in[4 << 20];
unsigned char out[4 << 20];

void le32(unsigned char* at, unsigned long value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
  at[2] = static_cast<unsigned char>(value >> 16);
  at[3] = static_cast<unsigned char>(value >> 24);
}

unsigned long readLe(const unsigned char* at, int bytes) {
  unsigned long value = 0;
  for (int k = bytes - 1; k >= 0; --k) {
    value = value << 8 | at[k];
  }
  return value;
}

long toD88(long size) {
  const long cylinders = 77;
  const long heads = 2;
  const long sectors = 8;
  const long bytes = 1024;
  if (size != cylinders * heads * sectors * bytes) {
    return -1;
  }
  const long total = 688 + cylinders * heads * sectors * (16 + bytes);
  out[0x1B] = 0x20;  // 2HD
  le32(out + 0x1C, static_cast<unsigned long>(total));
  unsigned char* at = out + 688;
  const unsigned char* data = in;
  for (long t = 0; t < cylinders * heads; ++t) {
    le32(out + 0x20 + 4 * t, static_cast<unsigned long>(at - out));
    for (long r = 1; r <= sectors; ++r) {
      at[0] = static_cast<unsigned char>(t / heads);
      at[1] = static_cast<unsigned char>(t % heads);
      at[2] = static_cast<unsigned char>(r);
      at[3] = 3;  // 1,024 bytes
      at[4] = static_cast<unsigned char>(sectors);
      at[0x0E] = static_cast<unsigned char>(bytes & 0xFF);
      at[0x0F] = static_cast<unsigned char>(bytes >> 8);
      std::memcpy(at + 16, data, static_cast<std::size_t>(bytes));
      at += 16 + bytes;
      data += bytes;
    }
  }
  return total;
}

long toRaw(long size) {
  long made = 0;
  for (long t = 0; t < 164; ++t) {
    long at = static_cast<long>(readLe(in + 0x20 + 4 * t, 4));
    if (at == 0 || at + 16 > size) {
      continue;
    }
    const long records = static_cast<long>(readLe(in + at + 4, 2));
    for (long k = 0; k < records && at + 16 <= size; ++k) {
      const long bytes = static_cast<long>(readLe(in + at + 0x0E, 2));
      std::memcpy(out + made, in + at + 16, static_cast<std::size_t>(bytes));
      made += bytes;
      at += 16 + bytes;
    }
  }
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  const bool d88 = argc == 4 && std::strcmp(argv[1], "to-d88") == 0;
  if (argc != 4 || (!d88 && std::strcmp(argv[1], "to-raw") != 0)) {
    std::fprintf(stderr, "usage: conv_floor to-d88|to-raw IN OUT\n");
    return 2;
  }
  const int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
  const long size = fd < 0 ? -1 : read(fd, in, sizeof in);
  if (fd < 0 || size <= 0 || close(fd) != 0 || !floor_envelope::nameIsFree(argv[3])) {
    return 1;
  }
  const long made = d88 ? toD88(size) : toRaw(size);
  return made > 0 && floor_envelope::placeFile(argv[3], out, made, nullptr) ? 0 : 1;
}
