// SPDX-License-Identifier: MIT
// The conversions of diskimage/raw_image: raw images into D88 images and back for every usual
// geometry, irregular images refused at the first track and record that break the pattern, the
// marks a raw image loses, and files of several images taken apart and put together byte for
// byte, with only the header fields asked for changed.
#include "diskimage/raw_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"

namespace {

using d88::Irregular;
using d88::MemoryImage;
using d88::RawGeometry;
using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::pattern;
using d88build::Sector;
using d88build::standardTrack;

MemoryImage load(const Bytes& bytes) {
  d88::ImageResult<MemoryImage> loaded = MemoryImage::fromBytes(bytes, 0);
  EXPECT_TRUE(loaded.ok());
  return loaded.value;
}

bool sameGeometry(const RawGeometry& a, const RawGeometry& b) {
  return a.cylinders == b.cylinders && a.heads == b.heads && a.sectors == b.sectors &&
         a.sectorSize == b.sectorSize;
}

// Every usual size names its geometry; the raw bytes become a D88 image whose records are the
// formatted disk's, holding the bytes in track and sector order, and come back the same.
TEST(RawImage, EveryUsualGeometryGoesToD88AndBack) {
  struct Case {
    std::int64_t size;
    RawGeometry geometry;
    std::uint8_t media;
  };
  const Case cases[] = {
      {327680, {40, 2, 16, 256}, 0x00},  {655360, {80, 2, 16, 256}, 0x10},
      {737280, {80, 2, 9, 512}, 0x10},   {1261568, {77, 2, 8, 1024}, 0x20},
      {1474560, {80, 2, 18, 512}, 0x20},
  };
  for (const Case& c : cases) {
    const d88::KnownGeometry* known = d88::geometryForSize(c.size);
    ASSERT_NE(known, nullptr) << c.size;
    EXPECT_TRUE(sameGeometry(known->geometry, c.geometry)) << c.size;
    EXPECT_EQ(known->mediaType, c.media) << c.size;
    EXPECT_EQ(d88::mediaTypeFor(c.geometry), c.media) << c.size;
    const Bytes raw = pattern(static_cast<std::size_t>(c.size), static_cast<int>(c.size % 97));
    const auto made = d88::fromRaw(raw.data(), raw.size(), c.geometry, c.media, "NAME", true);
    ASSERT_TRUE(made.ok()) << c.size;
    const MemoryImage image = load(made.value);
    EXPECT_EQ(image.mediaType(), c.media);
    EXPECT_EQ(image.diskName(), "NAME");
    EXPECT_TRUE(image.writeProtected());
    const std::int32_t tracks = c.geometry.cylinders * c.geometry.heads;
    for (std::int32_t t = 0; t < 164; ++t) {
      EXPECT_EQ(image.trackPresent(t), t < tracks) << c.size << " track " << t;
    }
    // A sector in the middle holds the bytes of its place in the raw image.
    const std::int32_t t = tracks / 2 + 1;
    const std::int32_t r = c.geometry.sectors;
    const auto sector = image.sector(t, t / 2, t % 2, r, made.value[688 + 3]);
    ASSERT_TRUE(sector.ok());
    const std::size_t from =
        (static_cast<std::size_t>(t) * static_cast<std::size_t>(c.geometry.sectors) +
         static_cast<std::size_t>(r - 1)) *
        static_cast<std::size_t>(c.geometry.sectorSize);
    EXPECT_EQ(Bytes(sector.value.data, sector.value.data + sector.value.size),
              Bytes(raw.begin() + static_cast<std::ptrdiff_t>(from),
                    raw.begin() + static_cast<std::ptrdiff_t>(from) + c.geometry.sectorSize));
    for (const d88::TrackRecord& record : image.trackRecords(t)) {
      EXPECT_EQ(record.density, 0);
      EXPECT_EQ(record.status, 0);
      EXPECT_EQ(record.deleted, 0);
      EXPECT_EQ(record.sectorCount, c.geometry.sectors);
    }
    const d88::RawConversion back = d88::toRaw(image);
    ASSERT_TRUE(back.ok()) << c.size;
    EXPECT_TRUE(back.bytes == raw) << c.size;
    EXPECT_TRUE(back.lost.empty());
    EXPECT_TRUE(sameGeometry(back.geometry, c.geometry)) << c.size;
  }
  EXPECT_EQ(d88::geometryForSize(327681), nullptr);
}

// A disk of one head (C = index, H = 0) is as plain as one of two.
TEST(RawImage, OneHeadGeometryGoesToD88AndBack) {
  const RawGeometry geometry{35, 1, 10, 128};
  const Bytes raw = pattern(static_cast<std::size_t>(d88::rawSize(geometry)), 5);
  const auto made = d88::fromRaw(raw.data(), raw.size(), geometry, 0x00, "", false);
  ASSERT_TRUE(made.ok());
  const d88::RawConversion back = d88::toRaw(load(made.value));
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back.bytes == raw);
  EXPECT_TRUE(sameGeometry(back.geometry, geometry));
  // Sizes and geometries that don't fit are refused.
  EXPECT_EQ(d88::fromRaw(raw.data(), raw.size() - 1, geometry, 0, "", false).error,
            d88::ImageError::kSizeMismatch);
  EXPECT_EQ(d88::fromRaw(raw.data(), raw.size(), {35, 1, 10, 100}, 0, "", false).error,
            d88::ImageError::kBadFormat);
  EXPECT_FALSE(d88::validGeometry({83, 2, 16, 256}));  // 166 tracks
}

// Records taken in ascending R whatever their order in the file; a status or a deleted mark is
// converted and named, since the bytes can't carry it.
TEST(RawImage, SectorsComeInOrderOfRAndLostMarksAreNamed) {
  std::vector<Sector> track0 = standardTrack(0, 0, 1, 4);
  std::vector<Sector> track1 = standardTrack(1, 0x40, 1, 4);
  std::swap(track1[0], track1[3]);
  track1[2].status = 0xB0;
  track1[1].deleted = 0x10;
  ImageBuilder builder;
  builder.track(0, track0).track(1, track1);
  const d88::RawConversion raw = d88::toRaw(load(builder.build()));
  ASSERT_TRUE(raw.ok());
  Bytes expected;
  for (const std::vector<Sector>* track : {&track0, &track1}) {
    for (int r = 1; r <= 4; ++r) {
      for (const Sector& s : *track) {
        if (s.r == r) {
          expected.insert(expected.end(), s.data.begin(), s.data.end());
        }
      }
    }
  }
  EXPECT_TRUE(raw.bytes == expected);
  ASSERT_EQ(raw.lost.size(), 2u);
  EXPECT_EQ(raw.lost[0].track, 1);
  EXPECT_EQ(raw.lost[0].r, track1[1].r);
  EXPECT_EQ(raw.lost[0].deleted, 0x10);
  EXPECT_EQ(raw.lost[1].r, track1[2].r);
  EXPECT_EQ(raw.lost[1].status, 0xB0);
}

// Each way of breaking the pattern is refused at the track and record that break it.
TEST(RawImage, IrregularImagesAreRefusedAtTheFirstBreak) {
  using Change = std::function<void(int track, std::vector<Sector>&)>;
  struct Case {
    const char* what;
    int track;  // the one changed
    Change change;
    Irregular reason;
    int record;
  };
  const Case cases[] = {
      {"a missing sector", 2,
       [](int, std::vector<Sector>& s) {
         s.erase(s.begin() + 5);
         for (Sector& one : s) {
           one.count = 15;
         }
       },
       Irregular::kRecordCount, -1},
      {"a duplicate ID", 1, [](int, std::vector<Sector>& s) { s[3].r = 2; },
       Irregular::kDuplicateId, 3},
      {"a track of other N", 3,
       [](int, std::vector<Sector>& s) {
         for (Sector& one : s) {
           one.n = 2;
           one.data.resize(512);
         }
       },
       Irregular::kSizeCode, 0},
      {"a sector number past the count", 1, [](int, std::vector<Sector>& s) { s[7].r = 17; },
       Irregular::kSectorNumber, 7},
      {"another track's ID", 2, [](int, std::vector<Sector>& s) { s[4].c = 0; },
       Irregular::kWrongId, 4},
      {"a data size other than the size code's", 3,
       [](int, std::vector<Sector>& s) { s[9].data.resize(128); }, Irregular::kDataSize, 9},
      {"a sector count other than the track's", 1,
       [](int, std::vector<Sector>& s) { s[0].count = 15; }, Irregular::kSectorCount, 0},
  };
  for (const Case& c : cases) {
    ImageBuilder builder;
    for (int t = 0; t < 4; ++t) {
      std::vector<Sector> sectors = standardTrack(t);
      if (t == c.track) {
        c.change(t, sectors);
      }
      builder.track(t, sectors);
    }
    const d88::RawConversion raw = d88::toRaw(load(builder.build()));
    EXPECT_FALSE(raw.ok()) << c.what;
    EXPECT_TRUE(raw.bytes.empty()) << c.what;
    EXPECT_EQ(raw.irregular.reason, c.reason) << c.what;
    EXPECT_EQ(raw.irregular.track, c.track) << c.what;
    EXPECT_EQ(raw.irregular.record, c.record) << c.what;
  }
  // An absent track before the last present one.
  ImageBuilder gap;
  gap.track(0, standardTrack(0)).track(1, standardTrack(1)).track(3, standardTrack(3));
  const d88::RawConversion raw = d88::toRaw(load(gap.build()));
  EXPECT_EQ(raw.irregular.reason, Irregular::kTrackAbsent);
  EXPECT_EQ(raw.irregular.track, 2);
  EXPECT_EQ(raw.irregular.other, 3);
  EXPECT_EQ(d88::toRaw(load(ImageBuilder().build())).irregular.reason, Irregular::kNoTracks);
}

// A file's images taken apart and put back together are the file; changes touch their fields
// only.
TEST(RawImage, ImagesOfAFileSplitAndJoinByteForByte) {
  ImageBuilder first;
  first.name("ONE").headerByte(20, 0x77).track(0, standardTrack(0, 1));
  ImageBuilder second;
  second.name("TWO").mediaType(0x10).writeProtected(true).track(1, standardTrack(1, 2));
  const Bytes one = first.build();
  const Bytes two = second.build();
  const Bytes file = d88build::concat({one, two, one});
  const d88::FileImages found = d88::findImages(file);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found.images.size(), 3u);
  EXPECT_EQ(found.trailing, 0);
  Bytes joined;
  for (const d88::ImageSpan& span : found.images) {
    Bytes alone;
    ASSERT_TRUE(d88::appendImage(file.data() + span.start, span.size, {}, &alone).ok());
    EXPECT_TRUE(alone == one || alone == two);
    joined.insert(joined.end(), alone.begin(), alone.end());
  }
  EXPECT_TRUE(joined == file);

  d88::HeaderChanges changes;
  changes.setName = true;
  changes.name = "A NEW NAME";
  changes.setWriteProtect = true;
  changes.writeProtected = false;
  changes.setMediaType = true;
  changes.mediaType = 0x20;
  Bytes changed;
  ASSERT_TRUE(d88::appendImage(two.data(), two.size(), changes, &changed).ok());
  ASSERT_EQ(changed.size(), two.size());
  Bytes expected = two;
  const std::string name = "A NEW NAME";
  for (std::size_t i = 0; i < 16; ++i) {
    expected[i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0;
  }
  expected[26] = 0;
  expected[27] = 0x20;
  EXPECT_TRUE(changed == expected);
  changes.name = "SEVENTEEN BYTES!!";
  Bytes refused;
  EXPECT_EQ(d88::appendImage(two.data(), two.size(), changes, &refused).error,
            d88::ImageError::kBadName);
  EXPECT_TRUE(refused.empty());
}

// Images without bytes of their own are refused, naming the image; bytes after the last (and a
// later image whose size field is below the header's, which is no image) are counted.
TEST(RawImage, FilesWhoseImagesCantBeTakenApartAreRefused) {
  const Bytes one = ImageBuilder().track(0, standardTrack(0)).build();
  struct Case {
    const char* what;
    Bytes file;
    d88::SpanProblem problem;
    std::int32_t image;
    std::int64_t trailing;
    std::uint32_t sizeField;  // the refused image's, which its message names
  };
  const Case cases[] = {
      {"bytes after the last image", d88build::concat({one, Bytes(100, 0xE5)}),
       d88::SpanProblem::kNone, -1, 100, 0},
      // A later image's size field below the header ends the images: it is bytes after them.
      {"a second image's size field below the header",
       d88build::concat({one, ImageBuilder().sizeField(600).build()}), d88::SpanProblem::kNone, -1,
       688, 0},
      {"the first image's size field below the header", ImageBuilder().sizeField(600).build(),
       d88::SpanProblem::kTooSmall, 0, 0, 600},
      {"an image cut off", Bytes(one.begin(), one.end() - 1), d88::SpanProblem::kCut, 0, 0,
       static_cast<std::uint32_t>(one.size())},
      {"a second image cut off",
       d88build::concat({one, ImageBuilder().sizeField(60000).track(0, standardTrack(0)).build()}),
       d88::SpanProblem::kCut, 1, 0, 60000},
      {"no whole header", Bytes(687, 0), d88::SpanProblem::kNoImage, -1, 0, 0},
  };
  for (const Case& c : cases) {
    const d88::FileImages found = d88::findImages(c.file);
    EXPECT_EQ(found.problem, c.problem) << c.what;
    EXPECT_EQ(found.image, c.image) << c.what;
    EXPECT_EQ(found.trailing, c.trailing) << c.what;
    EXPECT_EQ(found.sizeField, c.sizeField) << c.what;
  }
}

}  // namespace
