// SPDX-License-Identifier: MIT
// A reader test's image: the bytes in a temporary file, opened by a reader with image 0 selected.
#ifndef TESTS_OPENED_IMAGE_H
#define TESTS_OPENED_IMAGE_H

#include "diskimage/disk_image.h"
#include "imagebuilder/image_builder.h"

namespace d88test {

struct Opened {
  explicit Opened(const d88build::Bytes& bytes) : file(bytes) {
    opened = image.open(file.path());
    selected = image.selectImage(0);
  }
  d88build::TempFile file;
  d88::DiskImage image;
  bool opened = false;
  bool selected = false;
};

}  // namespace d88test

#endif  // TESTS_OPENED_IMAGE_H
