// SPDX-License-Identifier: MIT
// The least d88mv's job can do with the same safety: the image opened, locked, re-checked and
// read with one read as a writer must (floor_envelope.h), the entry of OLD found among the 128
// of the directory (track index 1, whose place in d88format's layout is known) and its name
// field set to NEW, and the image written as a new file beside the old one with the old one's
// owner, mode and attributes, flushed, renamed over it, and the directory flushed. Plain system
// calls and static buffers.
//
//   mv_floor IMAGE OLD NEW       IMAGE a 2DD image of d88format's layout, in the directory
#include <cstdio>
#include <cstring>

#include "floor_envelope.h"

namespace {

unsigned char image[1 << 20];

// Where sector r of track t keeps its data in d88format's image.
long dataAt(long track, long sector) {
  return 688 + (track * 16 + sector - 1) * 272 + 16;
}

// The 16 bytes of a name field holding `name` as d88put stores it: the name, a carriage return
// when it is shorter than the field, and zeros.
void nameField(const char* name, unsigned char* field) {
  std::memset(field, 0, 16);
  const std::size_t length = std::strlen(name) < 16 ? std::strlen(name) : 16;
  std::memcpy(field, name, length);
  if (length < 16) {
    field[length] = 0x0D;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mv_floor IMAGE OLD NEW\n");
    return 2;
  }
  floor_envelope::Held held;
  const long size = floor_envelope::openAndRead(argv[1], image, sizeof image, &held);
  if (size <= 0) {
    return 1;
  }
  unsigned char old[16];
  unsigned char renamed[16];
  nameField(argv[2], old);
  nameField(argv[3], renamed);
  for (long slot = 0; slot < 128; ++slot) {
    unsigned char* entry = image + dataAt(1, 1 + slot / 8) + (slot % 8) * 32;
    if (entry[0] == 0) {
      break;
    }
    if (std::memcmp(entry + 1, old, 16) == 0) {
      std::memcpy(entry + 1, renamed, 16);
      return floor_envelope::placeFile(argv[1], image, size, &held) ? 0 : 1;
    }
  }
  return 1;
}
