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
//   put_floor IMAGE FILE...       IMAGE a blank 2DD image of d88format's, in the directory
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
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
  if (argc < 3) {
    std::fprintf(stderr, "usage: put_floor IMAGE FILE...\n");
    return 2;
  }
  floor_envelope::Held held;
  const long size = floor_envelope::openAndRead(argv[1], image, sizeof image, &held);
  if (size <= 0) {
    return 1;
  }
  long position = 32;  // track index 2, sector 1
  static unsigned char file[65536 + 1];
  for (int k = 2; k < argc; ++k) {
    // As a writer must take a host file: looked at before it is opened (a FIFO or a device is
    // never opened), and read to its end, whatever size it says.
    struct stat status {};
    if (stat(argv[k], &status) != 0 || !S_ISREG(status.st_mode)) {
      return 1;
    }
    const int fd = open(argv[k], O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    long got = fd < 0 || fstat(fd, &status) != 0 ? -1 : read(fd, file, sizeof file);
    const long end =
        got < 0 ? -1 : read(fd, file + got, sizeof file - static_cast<unsigned long>(got));
    if (fd < 0 || got < 0 || end != 0) {
      return 1;
    }
    close(fd);
    tm day{};
    localtime_r(&status.st_mtime, &day);
    unsigned char* entry = image + dataAt(1, 1 + (k - 2) / 8) + ((k - 2) % 8) * 32;
    entry[0] = 1;
    const char* base = std::strrchr(argv[k], '/');
    base = base == nullptr ? argv[k] : base + 1;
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
  return floor_envelope::placeFile(argv[1], image, size, &held) ? 0 : 1;
}
