// SPDX-License-Identifier: MIT
// The least d88put's job can do with the same safety: read the blank image with one read, read
// each file with one read into the sectors that follow one another from track index 2 (the
// blank image's layout is known, so nothing is parsed), set each directory entry, and write the
// image as a new file beside the old one, flushed to the disk, renamed over it, and the
// directory flushed. Plain system calls and static buffers.
//
//   put_floor IMAGE FILE...       IMAGE a blank 2DD image of d88format's
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

unsigned char image[1 << 20];

// Where sector r of track t keeps its data in d88format's image.
long dataAt(long track, long sector) {
  return 688 + (track * 16 + sector - 1) * 272 + 16;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: put_floor IMAGE FILE...\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY);
  const long size = in < 0 ? -1 : read(in, image, sizeof image);
  if (in < 0 || size <= 0) {
    return 1;
  }
  close(in);
  long position = 32;  // track index 2, sector 1
  static unsigned char file[65536];
  for (int k = 2; k < argc; ++k) {
    const int fd = open(argv[k], O_RDONLY);
    const long got = fd < 0 ? -1 : read(fd, file, sizeof file);
    if (fd < 0 || got < 0) {
      return 1;
    }
    close(fd);
    unsigned char* entry = image + dataAt(1, 1 + (k - 2) / 8) + ((k - 2) % 8) * 32;
    entry[0] = 1;
    const char* base = std::strrchr(argv[k], '/');
    base = base == nullptr ? argv[k] : base + 1;
    const std::size_t length = std::strlen(base) < 16 ? std::strlen(base) : 16;
    std::memcpy(entry + 1, base, length);
    if (length < 16) {
      entry[1 + length] = 0x0D;
    }
    entry[20] = static_cast<unsigned char>(got & 0xFF);
    entry[21] = static_cast<unsigned char>(got >> 8);
    entry[30] = static_cast<unsigned char>(position / 16);
    entry[31] = static_cast<unsigned char>(position % 16 + 1);
    for (long done = 0; done < got; done += 256, ++position) {
      const long part = got - done < 256 ? got - done : 256;
      std::memcpy(image + dataAt(position / 16, position % 16 + 1), file + done,
                  static_cast<std::size_t>(part));
    }
  }
  const int out = open(".put_floor.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || write(out, image, static_cast<std::size_t>(size)) != size || fsync(out) != 0 ||
      close(out) != 0 || rename(".put_floor.tmp", argv[1]) != 0) {
    return 1;
  }
  const int dir = open(".", O_RDONLY | O_DIRECTORY);
  fsync(dir);
  close(dir);
  return 0;
}
