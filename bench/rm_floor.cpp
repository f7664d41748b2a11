// SPDX-License-Identifier: MIT
// The least d88rm's job can do with the same safety, for the removal of every file: the image
// opened, locked, re-checked and read with one read as a writer must (floor_envelope.h), the 16
// sectors of the directory (track index 1, whose place in d88format's layout is known, so
// nothing is parsed) set to zeros, and the image written as a new file beside the old one with
// the old one's owner, mode and attributes, flushed, renamed over it, and the directory flushed.
// Plain system calls and static buffers.
//
//   rm_floor IMAGE       IMAGE a 2DD image of d88format's layout, in the directory
#include <cstdio>
#include <cstring>

#include "floor_envelope.h"

namespace {

unsigned char image[1 << 20];

// Where sector r of track t keeps its data in d88format's image.
long dataAt(long track, long sector) {
  return 688 + (track * 16 + sector - 1) * 272 + 16;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rm_floor IMAGE\n");
    return 2;
  }
  floor_envelope::Held held;
  const long size = floor_envelope::openAndRead(argv[1], image, sizeof image, &held);
  if (size <= 0) {
    return 1;
  }
  for (long r = 1; r <= 16; ++r) {
    std::memset(image + dataAt(1, r), 0, 256);
  }
  return floor_envelope::placeFile(argv[1], image, size, &held) ? 0 : 1;
}
