// SPDX-License-Identifier: MIT
// A sector's data in a disk model (diskimage/sector_bytes): seen where it lies in the bytes a
// model was read from, or held as its own. A seen sector is copied before anything changes it,
// so the bytes it was read from are never written through it; a model made to be laid out at
// once sees its file and equals the one that copies; a model that is kept holds copies.
#include "diskimage/sector_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk_models.h"
#include "diskimage/disk_model.h"
#include "diskimage/imd_image.h"
#include "diskimage/memory_image.h"
#include "diskimage/nfd_image.h"
#include "imagebuilder/image_builder.h"

namespace {

using d88::DiskModel;
using d88::SectorBytes;
using d88::SectorHolding;
using d88build::Bytes;

// True when every sector's data of `disk` that has any lies within `bytes` (seen there), or,
// for `inside` false, none does.
bool dataWithin(const DiskModel& disk, const Bytes& bytes, bool inside) {
  const std::uint8_t* first = bytes.data();
  const std::uint8_t* last = bytes.data() + bytes.size();
  for (const d88::DiskTrack& track : disk.tracks) {
    for (const d88::DiskSector& sector : track.sectors) {
      const std::uint8_t* at = sector.data.data();
      if (!sector.data.empty() && (at >= first && at < last) != inside) {
        return false;
      }
    }
  }
  return true;
}

// Each change, made to a sector seen in the bytes, leaves those bytes as they were, gives the
// object the bytes the change makes, and leaves a copy taken before it seeing the bytes still.
TEST(SectorBytes, ASeenSectorIsCopiedBeforeItIsChanged) {
  struct Change {
    const char* what;
    std::function<void(SectorBytes&)> make;
    std::vector<std::uint8_t> after;
  };
  const std::vector<Change> changes = {
      {"a byte set by index", [](SectorBytes& b) { b[1] = 9; }, {1, 9, 3, 4}},
      {"a byte set through begin()", [](SectorBytes& b) { *b.begin() = 7; }, {7, 2, 3, 4}},
      {"a byte set through data()", [](SectorBytes& b) { b.data()[3] = 8; }, {1, 2, 3, 8}},
      {"resized shorter", [](SectorBytes& b) { b.resize(2); }, {1, 2}},
      {"resized longer with a fill", [](SectorBytes& b) { b.resize(6, 5); }, {1, 2, 3, 4, 5, 5}},
      {"a byte appended", [](SectorBytes& b) { b.push_back(6); }, {1, 2, 3, 4, 6}},
      {"assigned a fill", [](SectorBytes& b) { b.assign(3, 0xE5); }, {0xE5, 0xE5, 0xE5}},
      {"cleared", [](SectorBytes& b) { b.clear(); }, {}},
      {"assigned a vector",
       [](SectorBytes& b) {
         b = std::vector<std::uint8_t>{4, 4};
       },
       {4, 4}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const std::vector<std::uint8_t> source = {1, 2, 3, 4};
    SectorBytes seen = SectorBytes::seeing(source.data(), source.size());
    ASSERT_TRUE(seen.seen());
    // Only a read through a const object leaves the bytes seen: one that may write copies them.
    ASSERT_EQ(static_cast<const SectorBytes&>(seen).data(), source.data());
    const SectorBytes before = seen;
    change.make(seen);
    EXPECT_EQ(source, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(seen.seen());
    EXPECT_EQ(seen.toVector(), change.after);
    EXPECT_TRUE(before.seen());
    EXPECT_EQ(before.data(), source.data());
    EXPECT_EQ(before, SectorBytes(source));
  }
}

// A model made to be laid out sees the image's bytes and is the model that copies them; the
// model that copies holds its data apart from the image, so it stays whole once the image is
// gone, and changing a seen model's sector leaves the image as it was.
TEST(SectorBytes, AModelSeesItsImageOnlyWhereItIsMadeToBeLaidOut) {
  const DiskModel written = d88test::regularDisk(2, 2, 4, 1, 0x10);
  Bytes file;
  std::vector<d88::FormatNote> notes;
  ASSERT_TRUE(d88::d88FromModel(written, &file, &notes).ok());
  DiskModel kept;
  {
    d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(file, 0);
    ASSERT_TRUE(image.ok());
    const Bytes& held = image.value.bytes();
    DiskModel seen = d88::modelSeeing(image.value);
    kept = d88::modelFromImage(image.value);
    EXPECT_TRUE(dataWithin(seen, held, true));
    EXPECT_TRUE(dataWithin(kept, held, false));
    EXPECT_EQ(d88test::firstDifference(seen, kept), "");
    seen.tracks[1].sectors[2].data[0] ^= 0xFF;
    EXPECT_EQ(held, file);
  }
  EXPECT_EQ(d88test::firstDifference(kept, written), "");
}

// The readers of NFD r0 and IMD read a file into a model that sees it when told to, and into one
// that copies it otherwise: the same disk either way. An IMD sector compressed to one byte is
// always held whole, there being no place where its bytes lie.
TEST(SectorBytes, TheReadersSeeTheFileOnlyWhenTold) {
  DiskModel disk = d88test::regularDisk(2, 2, 8, 2, 0x10);
  disk.tracks[2].sectors[5].data.assign(512, 0xE5);
  using Reader = d88::FormatStatus (*)(const std::uint8_t*, std::size_t, DiskModel*,
                                       std::vector<d88::FormatNote>*, SectorHolding);
  struct Case {
    const char* format;
    std::function<bool(Bytes*)> write;
    Reader read;
  };
  const std::vector<Case> cases = {
      {"NFD r0",
       [&](Bytes* out) {
         std::vector<d88::FormatNote> notes;
         return d88::nfdR0FromModel(disk, out, &notes).ok();
       },
       d88::nfdR0ToModel},
      {"IMD",
       [&](Bytes* out) {
         std::vector<d88::FormatNote> notes;
         return d88::imdFromModel(disk, "01/01/2000 00:00:00", out, &notes).ok();
       },
       d88::imdToModel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Bytes file;
    ASSERT_TRUE(c.write(&file));
    DiskModel seen;
    DiskModel copied;
    std::vector<d88::FormatNote> notes;
    ASSERT_TRUE(c.read(file.data(), file.size(), &seen, &notes, SectorHolding::kSeen).ok());
    ASSERT_TRUE(c.read(file.data(), file.size(), &copied, &notes, SectorHolding::kCopied).ok());
    EXPECT_EQ(d88test::firstDifference(seen, copied, false), "");
    EXPECT_EQ(d88test::firstDifference(copied, disk, false), "");
    EXPECT_TRUE(dataWithin(copied, file, false));
    const d88::DiskSector& compressed = seen.tracks[2].sectors[5];
    EXPECT_EQ(compressed.data.seen(), c.read != Reader{d88::imdToModel});
    DiskModel others = seen;
    others.tracks[2].sectors[5].data.clear();
    EXPECT_TRUE(dataWithin(others, file, true));
  }
}

}  // namespace
