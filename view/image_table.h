// SPDX-License-Identifier: MIT
// d88info's image table: one line for each disk image of the file.
#ifndef VIEW_IMAGE_TABLE_H
#define VIEW_IMAGE_TABLE_H

#include <cstdint>

#include "diskimage/disk_image.h"

/// The tracks of the image selected in `image` that the reader uses (trackPresent): the table's
/// TRACKS column. 0 when none is, or no image is selected.
std::int32_t tracksPresent(const d88::DiskImage& image);

/// Prints the table of the images of the file open in `image`, of `length` bytes (-1 when that
/// can't be known): the file's images (realImages), selecting each in turn, each with the file
/// system chooseFileSystem finds on it ("runs", "fat", "-"), and a note when the file holds more
/// images than can be read.
void printImageTable(d88::DiskImage& image, std::int64_t length);

#endif  // VIEW_IMAGE_TABLE_H
