// SPDX-License-Identifier: MIT
// Prints the number of images in a D88 file and the first image's disk name and media type, and
// the size of a blank 2D image made in memory: both headers of the library, as installed.
#include <cstdio>

#include "diskimage/disk_image.h"
#include "diskimage/memory_image.h"

int main(int argc, char** argv) {
  static d88::DiskImage image;
  if (argc != 2 || !image.open(argv[1]) || !image.selectImage(0)) {
    return 1;
  }
  std::uint8_t sector[256];
  const std::int32_t got = image.readSectors(1, 0, 1, 1, 1, sector, 256);
  const d88::ImageResult<d88::MemoryImage> blank = d88::MemoryImage::blank(d88::BlankFormat());
  std::printf("%d image(s); '%s', media type %02X; %d bytes of track 1; blank 2D of %zu bytes\n",
              image.imageCount(), image.diskName(), static_cast<unsigned>(image.mediaType()), got,
              blank.value.bytes().size());
  return 0;
}
