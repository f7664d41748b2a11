// SPDX-License-Identifier: MIT
// What the reader's tests share, those of both systems and those of one.
#ifndef TESTS_DISK_IMAGE_TEST_H
#define TESTS_DISK_IMAGE_TEST_H

#include "imagebuilder/image_builder.h"

namespace d88test {

/// A two-sided disk whose sector r of track t is filled with (t * 16 + r) & 0xFF.
inline d88build::Bytes numberedDisk(int tracks) {
  using d88build::ImageBuilder;
  using d88build::standardTrack;
  ImageBuilder builder;
  for (int t = 0; t < tracks; ++t) {
    builder.track(t, standardTrack(t, t * 16));
  }
  return builder.build();
}

}  // namespace d88test

#endif  // TESTS_DISK_IMAGE_TEST_H
