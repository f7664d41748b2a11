// SPDX-License-Identifier: MIT
// The container's soundness check, as findings: each case damages one thing of a small image
// and lists every finding it must give, in order, with its numbers.
#include "diskimage/image_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/opened_image.h"

namespace {

using d88::Finding;
using d88::FindingKind;
using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::Sector;

// Where track 0 begins, and the step from one of its 256-byte records to the next.
constexpr std::uint32_t kTrack0 = 688;
constexpr std::uint32_t kRecord = 16 + 256;

struct Expected {
  FindingKind kind;
  std::int32_t track;
  std::int32_t record;
  std::int64_t n0, n1, n2;
};

std::string describe(const Finding& f) {
  return std::to_string(static_cast<int>(f.kind)) + " t" + std::to_string(f.track) + " r" +
         std::to_string(f.record) + " " + std::to_string(f.numbers[0]) + "/" +
         std::to_string(f.numbers[1]) + "/" + std::to_string(f.numbers[2]);
}

std::string describe(const Expected& e) {
  Finding f;
  f.kind = e.kind;
  f.track = e.track;
  f.record = e.record;
  f.numbers[0] = e.n0;
  f.numbers[1] = e.n1;
  f.numbers[2] = e.n2;
  return describe(f);
}

// Two standard tracks, 0 and 1, with `change` made to track 0's records.
ImageBuilder twoTracks(const std::function<void(std::vector<Sector>&)>& change) {
  std::vector<Sector> track0 = d88build::standardTrack(0, 0x10);
  change(track0);
  return ImageBuilder().track(0, track0).track(1, d88build::standardTrack(1, 0x20));
}

const std::uint32_t kTwoTracksSize = 688 + 2 * 16 * kRecord;

TEST(ImageCheck, EachDamageGivesItsFindingsInOrder) {
  auto same = [](std::vector<Sector>&) {};
  struct Case {
    const char* what;
    ImageBuilder image;
    std::vector<Expected> findings;
  };
  const Case cases[] = {
      {"a sound image", twoTracks(same), {}},
      {"a size code that is not the data's",
       twoTracks([](std::vector<Sector>& t) { t[3].n = 2; }),
       {{FindingKind::kDataSizeMismatch, 0, 3, 256, 2, 512}}},
      {"a size code too large for any record",
       twoTracks([](std::vector<Sector>& t) { t[3].n = 9; }),
       {{FindingKind::kSizeCodeTooLarge, 0, 3, 9, 0, 0}}},
      {"an ID twice: the second is never read",
       twoTracks([](std::vector<Sector>& t) { t[5].r = t[4].r; }),
       {{FindingKind::kSameId, 0, 5, 4, 0x00000501, 0}}},
      {"a sector count of 0",
       twoTracks([](std::vector<Sector>& t) { t[2].count = 0; }),
       {{FindingKind::kSectorCountZero, 0, 2, 0, 0, 0}}},
      {"a sector count that differs from record 0's",
       twoTracks([](std::vector<Sector>& t) { t[7].count = 17; }),
       {{FindingKind::kSectorCountDiffers, 0, 7, 17, 16, 0}}},
      {"more findings on a track than are shown",
       twoTracks([](std::vector<Sector>& t) {
         for (Sector& s : t) {
           s.n = 2;
           s.r = 1;
         }
       }),
       {}},  // checked below
      {"a size field of 0",
       twoTracks(same).sizeField(0),
       {{FindingKind::kSizeBelowHeader, -1, -1, 0, 0, 0},
        {FindingKind::kOffsetPastSize, 0, -1, kTrack0, 0, 0},
        {FindingKind::kOffsetPastSize, 1, -1, kTrack0 + 16 * kRecord, 0, 0}}},
      {"a size field past the end of the file",
       twoTracks(same).sizeField(kTwoTracksSize + 50),
       {{FindingKind::kSizePastEnd, -1, -1, kTwoTracksSize + 50, 50, 0}}},
      {"an entry past the size field",
       twoTracks(same).trackOffset(5, kTwoTracksSize + 1),
       {{FindingKind::kOffsetPastSize, 5, -1, kTwoTracksSize + 1, kTwoTracksSize, 0}}},
      {"an entry past the end of the file",
       twoTracks(same).sizeField(kTwoTracksSize + 100).trackOffset(5, kTwoTracksSize + 10),
       {{FindingKind::kSizePastEnd, -1, -1, kTwoTracksSize + 100, 100, 0},
        {FindingKind::kOffsetPastEnd, 5, -1, kTwoTracksSize + 10, 0, 0}}},
      {"two entries of one offset",
       twoTracks(same).trackOffset(1, kTrack0),
       {{FindingKind::kSameOffset, 1, -1, 0, 0, 0}}},
      {"an entry into another track's records",
       twoTracks(same).trackOffset(1, kTrack0 + 8 * kRecord),
       {{FindingKind::kStartsInRecord, 1, -1, 8, 0, 0}}},
      {"a track shorter than its count runs on into the next",
       twoTracks([](std::vector<Sector>& t) { t.resize(10); }),
       {{FindingKind::kStartsInRecord, 1, -1, 10, 0, 0}}},
  };
  for (const Case& c : cases) {
    const Bytes bytes = c.image.build();
    auto opened = std::make_unique<d88test::Opened>(bytes);
    ASSERT_TRUE(opened->selected) << c.what;
    auto check = std::make_unique<d88::ImageCheck>();
    check->begin();
    check->checkImage(opened->image, 0, static_cast<std::int64_t>(bytes.size()));
    std::vector<std::string> got;
    for (std::int32_t i = 0; i < check->findingCount(); ++i) {
      EXPECT_EQ(check->findings()[i].image, 0);
      got.push_back(describe(check->findings()[i]));
    }
    if (std::string(c.what) == "more findings on a track than are shown") {
      // Record 0 has one finding, records 1 to 15 two each: 16 shown, then the 15 more.
      ASSERT_EQ(got.size(), 17u);
      EXPECT_EQ(got.back(), describe(Expected{FindingKind::kMoreFindings, 0, -1, 15, 0, 0}));
      std::int64_t weight = 0;
      for (std::int32_t i = 0; i < check->findingCount(); ++i) {
        weight += check->findings()[i].weight();
      }
      EXPECT_EQ(weight, 31);
      continue;
    }
    std::vector<std::string> expected;
    for (const Expected& e : c.findings) {
      expected.push_back(describe(e));
    }
    EXPECT_EQ(got, expected) << c.what;
  }
}

TEST(ImageCheck, WhatFollowsTheLastImage) {
  const Bytes image = twoTracks([](std::vector<Sector>&) {}).build();
  struct Case {
    Bytes bytes;
    std::vector<std::string> findings;
  };
  Bytes after = image;
  after.insert(after.end(), 100, 0xE5);
  Finding bytesAfter;
  bytesAfter.kind = FindingKind::kBytesAfter;
  bytesAfter.track = -1;
  bytesAfter.record = -1;
  bytesAfter.numbers[0] = 100;
  const Case cases[] = {
      {image, {}},
      {after, {describe(bytesAfter)}},
  };
  for (const Case& c : cases) {
    auto opened = std::make_unique<d88test::Opened>(c.bytes);
    ASSERT_TRUE(opened->selected);
    auto check = std::make_unique<d88::ImageCheck>();
    check->begin();
    check->checkEnd(opened->image, static_cast<std::int64_t>(c.bytes.size()));
    std::vector<std::string> got;
    for (std::int32_t i = 0; i < check->findingCount(); ++i) {
      got.push_back(describe(check->findings()[i]));
    }
    EXPECT_EQ(got, c.findings);
  }
}

// Both sides of the line: files given by mistake are not D88 images, with every test they fail;
// a damaged image whose header looks right, or that still has one track starting as a track
// does, is one. The reader's judgement and the one of the bytes in memory agree.
TEST(JudgeD88, FilesThatAreNoImageAndDamagedImagesThatAre) {
  using d88::NotD88;
  const auto bits = [](std::initializer_list<NotD88> reasons) {
    std::uint8_t out = 0;
    for (NotD88 r : reasons) {
      out = static_cast<std::uint8_t>(out | static_cast<std::uint8_t>(r));
    }
    return out;
  };
  Bytes text(2000, 'x');
  Bytes random(50 * 1024);
  std::mt19937 generator(24);
  for (std::uint8_t& byte : random) {
    byte = static_cast<std::uint8_t>(generator());
  }
  // A damaged image: its size field far past the file, a media byte no drive has, its tracks out
  // of order and one pointing into the header; track 3 starts as a track does.
  ImageBuilder damaged = twoTracks([](std::vector<Sector>& s) { s[0].data.resize(100); });
  damaged.track(3, d88build::standardTrack(3)).trackOffset(0, 40).sizeField(0xFFFFFFF0u);
  damaged.mediaType(0x42);
  // Only records whose first header is no record's: a size code and data size that disagree.
  std::vector<Sector> odd = d88build::standardTrack(0);
  odd[0].data.resize(100);
  const struct {
    const char* what;
    Bytes bytes;
    bool d88;
    std::uint8_t reasons;
  } cases[] = {
      {"an image", twoTracks([](std::vector<Sector>&) {}).build(), true, 0},
      {"an unformatted disk", ImageBuilder().build(), true, 0},
      {"an unformatted disk whose size field is below the header",
       ImageBuilder().sizeField(100).build(), false, bits({NotD88::kSizeBelowHeader})},
      {"an unformatted disk whose size field is far past the file",
       ImageBuilder().sizeField(1377).build(), false, bits({NotD88::kSizeFarPastEnd})},
      {"a damaged image", damaged.build(), true,
       bits({NotD88::kSizeFarPastEnd, NotD88::kUnknownMedia, NotD88::kTableNotAscending})},
      {"a damaged image whose size field is 0, its tracks past it",
       ImageBuilder().track(0, d88build::standardTrack(0)).sizeField(0).build(), true,
       bits({NotD88::kSizeBelowHeader, NotD88::kNoSoundFirstRecord})},
      {"a header that looks right, its one track's first record no record's",
       ImageBuilder().track(0, odd).build(), true, bits({NotD88::kNoSoundFirstRecord})},
      {"tracks whose first records are no record's, a media byte no drive has",
       ImageBuilder().track(0, odd).mediaType(0x42).build(), false,
       bits({NotD88::kUnknownMedia, NotD88::kNoSoundFirstRecord})},
      {"text", text, false,
       bits({NotD88::kSizeFarPastEnd, NotD88::kUnknownMedia, NotD88::kTableNotAscending,
             NotD88::kNoSoundFirstRecord})},
      {"50 KB of random bytes", random, false,
       bits({NotD88::kSizeFarPastEnd, NotD88::kUnknownMedia, NotD88::kTableNotAscending,
             NotD88::kNoSoundFirstRecord})},
  };
  for (const auto& c : cases) {
    auto opened = std::make_unique<d88test::Opened>(c.bytes);
    ASSERT_TRUE(opened->opened) << c.what;
    const d88::D88Likeness read =
        d88::judgeD88(opened->image, static_cast<std::int64_t>(c.bytes.size()));
    const d88::D88Likeness held = d88::judgeD88(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(read.d88, c.d88) << c.what;
    EXPECT_EQ(static_cast<int>(read.reasons), static_cast<int>(c.reasons)) << c.what;
    EXPECT_EQ(held.d88, read.d88) << c.what;
    EXPECT_EQ(static_cast<int>(held.reasons), static_cast<int>(read.reasons)) << c.what;
  }
}

}  // namespace
