// SPDX-License-Identifier: MIT
// RealImages: which of the images the reader finds in a D88 file are images, and how many bytes
// follow the last of them.
//
// The reader finds an image wherever a whole header lies where the one before it says the next
// starts, and a size field below the header's 688 bytes makes it find one inside the image before
// (a size of 0 finds the same header again, up to its cap of 64). So zero padding or junk after
// the last image reads as up to 63 more of them, none with a byte of its own. The programs count
// the images up to the first one whose size field is below 688: that one and everything after it
// are bytes after the last image. The first image is always one, whatever its size field says:
// it is the disk every reader reads. The reader's own count (DiskImage::imageCount) is left as it
// is; this is the programs' view of it.
#ifndef DISKIMAGE_REAL_IMAGES_H
#define DISKIMAGE_REAL_IMAGES_H

#include <cstddef>
#include <cstdint>

#include "diskimage/disk_image.h"

namespace d88 {

/// The images of a file that are images, and what follows them.
struct RealImages {
  /// Images 0 to count - 1 are images: 0 when the file holds no whole header, else 1 to 64.
  std::int32_t count = 0;
  /// Bytes after the last image's end (its start plus its size field), which belong to no image;
  /// 0 when the last image's size field runs to or past the end of the file, is below 688 (only
  /// the first image's can be), or the file's length can't be known.
  std::int64_t trailing = 0;
  /// The file goes on with more images than the 64 the reader reaches: all 64 are images, and a
  /// whole header lies where a 65th would start.
  bool pastLimit = false;
};

/// The images of the file open in `image` (of `length` bytes, -1 when that can't be known), from
/// those its scan found. Selects each image in turn and leaves none selected. A header that can't
/// be read again (the file shrank) ends the images there.
RealImages realImages(DiskImage& image, std::int64_t length);

/// The images of the D88 file `bytes[0..size)`, found as DiskImage's scan finds them.
RealImages realImages(const std::uint8_t* bytes, std::size_t size);

}  // namespace d88

#endif  // DISKIMAGE_REAL_IMAGES_H
