// SPDX-License-Identifier: MIT
// The least d88format's job can do with the same safety: the blank 2DD image (80 cylinders, two
// heads, 16 sectors of 256 bytes a track, every sector 0xE5 but the directory's zeros) laid out
// in a static buffer, and written as a new file beside its name (0666 & ~umask), flushed, linked
// into place where no file has the name, and the directory flushed (floor_envelope.h). Plain
// system calls and static buffers.
//
//   format_floor IMAGE       IMAGE a name in the directory that no file has
#include <cstdio>
#include <cstring>

#include "floor_envelope.h"

namespace {

unsigned char image[1 << 20];

void le32(unsigned char* at, unsigned long value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
  at[2] = static_cast<unsigned char>(value >> 16);
  at[3] = static_cast<unsigned char>(value >> 24);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: format_floor IMAGE\n");
    return 2;
  }
  if (!floor_envelope::nameIsFree(argv[1])) {
    return 1;
  }
  const long tracks = 160;
  const long size = 688 + tracks * 16 * 272;
  image[0x1B] = 0x10;  // 2DD
  le32(image + 0x1C, static_cast<unsigned long>(size));
  unsigned char* at = image + 688;
  for (long t = 0; t < tracks; ++t) {
    le32(image + 0x20 + 4 * t, static_cast<unsigned long>(at - image));
    for (long r = 1; r <= 16; ++r) {
      at[0] = static_cast<unsigned char>(t / 2);
      at[1] = static_cast<unsigned char>(t % 2);
      at[2] = static_cast<unsigned char>(r);
      at[3] = 1;
      at[4] = 16;
      at[0x0E] = 0x00;
      at[0x0F] = 0x01;  // 256 data bytes
      std::memset(at + 16, t == 1 ? 0x00 : 0xE5, 256);
      at += 272;
    }
  }
  return floor_envelope::placeFile(argv[1], image, size, nullptr) ? 0 : 1;
}
