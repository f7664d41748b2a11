// SPDX-License-Identifier: MIT
#include "diskimage/real_images.h"

#include <climits>

#include "diskimage/d88_format.h"

namespace d88 {

namespace {

constexpr std::uint32_t kHeader = static_cast<std::uint32_t>(ImageHeader::kSize);

// What follows image `start` of size field `size` in a file of `length` bytes.
std::int64_t bytesAfter(std::int64_t start, std::uint32_t size, std::int64_t length) {
  if (length < 0 || size < kHeader) {
    return 0;
  }
  const std::int64_t end = start + size;
  return end < length ? length - end : 0;
}

}  // namespace

RealImages realImages(DiskImage& image, std::int64_t length) {
  RealImages out;
  std::int64_t lastStart = 0;
  std::uint32_t lastSize = 0;
  for (std::int32_t k = 0; k < image.imageCount() && image.selectImage(k); ++k) {
    const std::uint32_t size = image.imageSize();
    if (k > 0 && size < kHeader) {
      break;
    }
    out.count = k + 1;
    lastStart = image.imageStart();
    lastSize = size;
    if (size < kHeader) {
      break;  // the first image: the ones after it start inside it
    }
  }
  image.selectImage(-1);
  if (out.count == 0) {
    return out;
  }
  out.trailing = bytesAfter(lastStart, lastSize, length);
  // The cap is reached only when every image the reader found is one, so the header it read
  // past them follows an image of a real size.
  out.pastLimit = out.count == DiskImage::kMaxImages && image.imagesPastLimit();
  return out;
}

RealImages realImages(const std::uint8_t* bytes, std::size_t size) {
  RealImages out;
  const auto length = static_cast<std::int64_t>(size);
  std::int64_t position = 0;
  std::int64_t lastStart = 0;
  std::uint32_t lastSize = 0;
  while (out.count < DiskImage::kMaxImages && length - position >= ImageHeader::kSize) {
    const std::uint32_t imageSize = readLe32(bytes + position + ImageHeader::kImageSizeOffset);
    if (out.count > 0 && imageSize < kHeader) {
      break;
    }
    out.count += 1;
    lastStart = position;
    lastSize = imageSize;
    position += imageSize;
    if (imageSize < kHeader || position > INT32_MAX) {
      break;
    }
  }
  if (out.count == 0) {
    return out;
  }
  out.trailing = bytesAfter(lastStart, lastSize, length);
  out.pastLimit = out.count == DiskImage::kMaxImages && length - position >= ImageHeader::kSize;
  return out;
}

}  // namespace d88
