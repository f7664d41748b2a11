// SPDX-License-Identifier: MIT
// d88info's track listing: the sector IDs of one track, in the order of its records.
#ifndef VIEW_TRACK_LISTING_H
#define VIEW_TRACK_LISTING_H

#include <cstdint>

#include "diskimage/disk_image.h"

class TrackListing {
 public:
  /// Prints the IDs of track `track` of the image selected in `image`, or that it is not there.
  void print(d88::DiskImage& image, std::int32_t track);

 private:
  // Room for the IDs of 65,536 records: more than any track's sector count can name.
  static constexpr std::int32_t kMaxRecords = 65536;
  std::uint8_t ids_[4 * kMaxRecords] = {};
};

#endif  // VIEW_TRACK_LISTING_H
