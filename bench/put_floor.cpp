// SPDX-License-Identifier: MIT
// The least d88put's job can do with the same safety: the image opened, locked, re-checked and
// read with one read as a writer must (floor_envelope.h); each file looked at (stat) before it
// is opened, its day taken from fstat, and the file read with one read, and one more that finds
// its end, and copied into the sectors that follow one another from track index 2, the last
// sector's rest set to zeros (the blank image's layout is known, so nothing is parsed); each
// directory entry set; and the image written as a new file beside the old one with the old
// one's owner, mode and attributes, flushed to the disk, renamed over it, and the directory
// flushed. Plain system calls and static buffers.
//
// With --hold, every file is read first, each into memory of its own, and held until the image
// is written: what d88put does, so that a file it can't take is refused before the image is
// locked. The difference between the two is what that rule costs.
//
//   put_floor [--hold] IMAGE FILE...       IMAGE a blank 2DD image of d88format's
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floor_envelope.h"

namespace {

unsigned char image[1 << 20];

// Where sector r of track t keeps its data in d88format's image.
long dataAt(long track, long sector) {
  return 688 + (track * 16 + sector - 1) * 272 + 16;
}

unsigned char bcd(int value) {
  return static_cast<unsigned char>(value / 10 * 16 + value % 10);
}

}  // namespace

int main(int argc, char** argv) {
  const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
  const int first = hold ? 2 : 1;
  if (argc - first < 2 || argc - first > 129) {
    std::fprintf(stderr, "usage: put_floor [--hold] IMAGE FILE...\n");
    return 2;
  }
  const char* path = argv[first];
  static unsigned char* data[128];
  static long sizes[128];
  static tm days[128];
  const int files = argc - first - 1;
  if (hold) {
    for (int k = 0; k < files; ++k) {
      sizes[k] = floor_envelope::readHostFile(argv[first + 1 + k], &data[k], 0, &days[k]);
      if (sizes[k] < 0) {
        return 1;
      }
    }
  }
  floor_envelope::Held held;
  const long size = floor_envelope::openAndRead(path, image, sizeof image, &held);
  if (size <= 0) {
    return 1;
  }
  long position = 32;  // track index 2, sector 1
  static unsigned char buffer[65536 + 1];
  for (int k = 0; k < files; ++k) {
    const char* name = argv[first + 1 + k];
    if (!hold) {
      data[k] = buffer;
      sizes[k] = floor_envelope::readHostFile(name, &data[k], sizeof buffer, &days[k]);
      if (sizes[k] < 0) {
        return 1;
      }
    }
    const unsigned char* file = data[k];
    const long got = sizes[k];
    const tm& day = days[k];
    unsigned char* entry = image + dataAt(1, 1 + k / 8) + (k % 8) * 32;
    entry[0] = 1;
    const char* base = std::strrchr(name, '/');
    base = base == nullptr ? name : base + 1;
    const std::size_t length = std::strlen(base) < 16 ? std::strlen(base) : 16;
    std::memcpy(entry + 1, base, length);
    if (length < 16) {
      entry[1 + length] = 0x0D;
    }
    // The modification day, in binary-coded decimal.
    entry[26] = bcd(day.tm_year % 100);
    entry[27] = bcd(day.tm_mon + 1);
    entry[28] = bcd(day.tm_mday);
    entry[20] = static_cast<unsigned char>(got & 0xFF);
    entry[21] = static_cast<unsigned char>(got >> 8);
    entry[30] = static_cast<unsigned char>(position / 16);
    entry[31] = static_cast<unsigned char>(position % 16 + 1);
    for (long done = 0; done < got; done += 256, ++position) {
      const long part = got - done < 256 ? got - done : 256;
      unsigned char* sector = image + dataAt(position / 16, position % 16 + 1);
      std::memcpy(sector, file + done, static_cast<std::size_t>(part));
      std::memset(sector + part, 0, static_cast<std::size_t>(256 - part));
    }
  }
  return floor_envelope::placeFile(path, image, size, &held) ? 0 : 1;
}
