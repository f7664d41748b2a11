// SPDX-License-Identifier: MIT
// Fuzzes d88conv's conversions: the input is a D88 file. Each of its first images goes to a raw
// image, which is either refused with the track and record that break the pattern, or holds
// exactly the image's sectors and converts back to a D88 image with the same sectors; and the
// file's images are taken apart and joined, with and without header changes, which either is
// refused or gives the file's images back byte for byte, changed in the fields asked only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diskimage/memory_image.h"
#include "diskimage/raw_image.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// The raw image holds the image's sectors track by track in ascending R; the D88 image made
// from it has the same sectors.
void checkRaw(const d88::MemoryImage& image) {
  const d88::RawConversion raw = d88::toRaw(image);
  if (!raw.ok()) {
    check(raw.bytes.empty(), "a refused conversion has no bytes");
    check(raw.irregular.track >= -1 && raw.irregular.track < 164, "the track named is a track");
    return;
  }
  const d88::RawGeometry& g = raw.geometry;
  const std::size_t sectorSize = static_cast<std::size_t>(g.sectorSize);
  check(raw.bytes.size() % (sectorSize * static_cast<std::size_t>(g.sectors)) == 0,
        "raw bytes are whole tracks");
  const std::int32_t tracks = static_cast<std::int32_t>(
      raw.bytes.size() / (sectorSize * static_cast<std::size_t>(g.sectors)));
  const std::int32_t n = static_cast<std::int32_t>(image.trackRecords(0).front().n);
  std::size_t at = 0;
  for (std::int32_t t = 0; t < tracks; ++t) {
    for (std::int32_t r = 1; r <= g.sectors; ++r) {
      const std::int32_t c = g.heads == 2 ? t / 2 : t;
      const std::int32_t h = g.heads == 2 ? t % 2 : 0;
      const auto sector = image.sector(t, c, h, r, n);
      check(sector.ok() && static_cast<std::size_t>(sector.value.size) == sectorSize &&
                std::memcmp(sector.value.data, raw.bytes.data() + at, sectorSize) == 0,
            "raw bytes are the image's sectors");
      at += sectorSize;
    }
  }
  if (d88::rawSize(g) != static_cast<std::int64_t>(raw.bytes.size())) {
    return;  // an odd number of tracks on two heads: no D88 geometry of whole cylinders
  }
  const auto made = d88::fromRaw(raw.bytes.data(), raw.bytes.size(), g, image.mediaType(), "",
                                 image.writeProtected());
  check(made.ok(), "a raw image of a valid geometry converts back");
  const auto again = d88::MemoryImage::fromBytes(made.value, 0);
  check(again.ok(), "the D88 image made is an image");
  const d88::RawConversion back = d88::toRaw(again.value);
  check(back.ok() && back.bytes == raw.bytes, "raw to D88 to raw gives the same bytes");
  check(again.value.mediaType() == image.mediaType(), "the media byte is kept");
}

void checkJoin(const std::vector<std::uint8_t>& file, const std::uint8_t* data, std::size_t size) {
  const d88::FileImages found = d88::findImages(file);
  if (!found.ok()) {
    return;
  }
  d88::HeaderChanges changes;
  changes.setName = size > 0 && (data[0] & 1) != 0;
  for (std::size_t i = 1; i < size && i < 17 && data[i] != 0; ++i) {
    changes.name.push_back(static_cast<char>(data[i]));
  }
  changes.setWriteProtect = size > 1 && (data[1] & 2) != 0;
  changes.writeProtected = size > 2 && (data[2] & 4) != 0;
  changes.setMediaType = size > 3 && (data[3] & 8) != 0;
  changes.mediaType = size > 4 ? data[4] : 0;
  std::vector<std::uint8_t> joined;
  std::vector<std::uint8_t> changed;
  bool refused = false;
  for (const d88::ImageSpan& span : found.images) {
    check(d88::appendImage(file.data() + span.start, span.size, d88::HeaderChanges(), &joined).ok(),
          "an image found is appended");
    const std::size_t before = changed.size();
    const d88::ImageStatus status =
        d88::appendImage(file.data() + span.start, span.size, changes, &changed);
    if (!status.ok()) {
      check(status.error == d88::ImageError::kBadName && changed.size() == before,
            "only a bad name refuses, appending nothing");
      refused = true;
      break;
    }
    for (std::size_t i = 0; i < span.size; ++i) {
      const bool asked = (i < 16 && changes.setName) || (i == 26 && changes.setWriteProtect) ||
                         (i == 27 && changes.setMediaType);
      check(asked || changed[before + i] == file[static_cast<std::size_t>(span.start) + i],
            "a byte no change asks for is kept");
    }
  }
  check(joined.size() + static_cast<std::size_t>(found.trailing) == file.size() &&
            std::memcmp(joined.data(), file.data(), joined.size()) == 0,
        "the images joined are the file but for its trailing bytes");
  if (!refused) {
    const d88::FileImages again = d88::findImages(changed);
    check(again.ok() && again.images.size() == found.images.size() && again.trailing == 0,
          "the changed images are found as they were");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  for (std::int32_t index = 0; index < 3; ++index) {
    const auto image = d88::MemoryImage::fromBytes(file, index);
    if (!image.ok()) {
      break;
    }
    checkRaw(image.value);
  }
  checkJoin(file, data, size);
  return 0;
}
