// SPDX-License-Identifier: MIT
#include "view/track_listing.h"

#include <cstdio>

void TrackListing::print(d88::DiskImage& image, std::int32_t track) {
  const std::int32_t stored = image.readTrackIds(track, ids_, sizeof ids_);
  if (stored == 0) {
    std::printf("track %d: not in the image\n", track);
    return;
  }
  std::printf("track %d: %d sectors\n", track, stored / 4);
  std::printf("     C   H   R   N\n");
  for (std::int32_t i = 0; i < stored; i += 4) {
    std::printf("    %02X  %02X  %02X  %02X\n", ids_[i], ids_[i + 1], ids_[i + 2], ids_[i + 3]);
  }
}
