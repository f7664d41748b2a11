// SPDX-License-Identifier: MIT
// The images of a file as the programs count them: up to the first whose size field is below the
// header's, with what follows as bytes after the last; the reader's view and the bytes' agree.
#include "diskimage/real_images.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/opened_image.h"

namespace {

using d88build::Bytes;
using d88build::ImageBuilder;

TEST(RealImages, PaddingAndJunkAfterTheLastImageAreNoImages) {
  const Bytes disk = ImageBuilder().track(0, d88build::standardTrack(0)).build();
  const auto size = static_cast<std::int64_t>(disk.size());
  Bytes junk = ImageBuilder().sizeField(5).build();  // a header whose size field is 5
  std::vector<Bytes> many(65, disk);
  const struct {
    const char* what;
    Bytes bytes;
    std::int32_t count;
    std::int64_t trailing;
    bool pastLimit;
  } cases[] = {
      {"one image", disk, 1, 0, false},
      {"zero padding of a header and more", d88build::concat({disk, Bytes(1000, 0)}), 1, 1000,
       false},
      {"zero padding shorter than a header", d88build::concat({disk, Bytes(100, 0)}), 1, 100,
       false},
      {"two images and junk", d88build::concat({disk, disk, junk}), 2, 688, false},
      {"a first image whose size field is 0", ImageBuilder().sizeField(0).build(), 1, 0, false},
      {"more images than the reader reaches", d88build::concat(many), 64, size, true},
  };
  for (const auto& c : cases) {
    auto opened = std::make_unique<d88test::Opened>(c.bytes);
    ASSERT_TRUE(opened->opened) << c.what;
    const d88::RealImages read =
        d88::realImages(opened->image, static_cast<std::int64_t>(c.bytes.size()));
    const d88::RealImages held = d88::realImages(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(read.count, c.count) << c.what;
    EXPECT_EQ(read.trailing, c.trailing) << c.what;
    EXPECT_EQ(read.pastLimit, c.pastLimit) << c.what;
    EXPECT_EQ(held.count, read.count) << c.what;
    EXPECT_EQ(held.trailing, read.trailing) << c.what;
    EXPECT_EQ(held.pastLimit, read.pastLimit) << c.what;
    EXPECT_EQ(opened->image.currentImage(), -1) << c.what;
  }
}

}  // namespace
