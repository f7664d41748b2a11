// SPDX-License-Identifier: MIT
#include "tool/image_table.h"

#include <cstdio>

#include "diskimage/real_images.h"

#include "tool/media_name.h"
#include "tool/padded_name.h"

std::int32_t tracksPresent(const d88::DiskImage& image) {
  std::int32_t present = 0;
  for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
    if (image.trackPresent(t)) {
      ++present;
    }
  }
  return present;
}

void printImageTable(d88::DiskImage& image, std::int64_t length) {
  const d88::RealImages real = d88::realImages(image, length);
  std::printf("IMAGE  NAME              MEDIA   WP        SIZE  TRACKS\n");
  for (std::int32_t i = 0; i < real.count; ++i) {
    if (!image.selectImage(i)) {
      continue;  // the file shrank since it was opened
    }
    std::printf("%5d  ", i);
    printPadded(image.diskName(), 16);
    std::printf("  %02X %-3s  %02X  %10lu  %6d\n", static_cast<unsigned>(image.mediaType()),
                mediaName(image.mediaType()), static_cast<unsigned>(image.writeProtect()),
                static_cast<unsigned long>(image.imageSize()), tracksPresent(image));
  }
  if (real.pastLimit) {
    std::printf("(the file goes on with more images: only the first %d can be read)\n", real.count);
  }
}
