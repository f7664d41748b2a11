// SPDX-License-Identifier: MIT
// The edits of the disk's file system, in memory: where files go, what is refused, and that the
// bytes given back differ from the image's only where an edit said.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/runs/disk_edit.h"
#include "filesystem/runs/disk_format.h"
#include "filesystem/runs/file_put.h"
#include "filesystem/runs/file_remove.h"
#include "filesystem/runs/file_rename.h"
#include "imagebuilder/image_builder.h"

namespace {

using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::Sector;

// A 2D disk of standard tracks whose sectors hold 0xE5, the directory's zeros, with `change`
// applied to each track's records before it is laid out.
Bytes disk(const std::function<void(int, std::vector<Sector>&)>& change = nullptr) {
  ImageBuilder image;
  for (int t = 0; t < 80; ++t) {
    std::vector<Sector> sectors = d88build::standardTrack(t, -1);
    for (Sector& s : sectors) {
      s.data.assign(256, t == 1 ? 0x00 : 0xE5);
    }
    if (change) {
      change(t, sectors);
    }
    image.track(t, sectors);
  }
  return image.build();
}

d88::MemoryImage held(const Bytes& bytes, int index = 0) {
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(bytes, index);
  EXPECT_TRUE(image.ok());
  return std::move(image.value);
}

PutFile file(const std::string& name, const Bytes& data) {
  PutFile f;
  f.name = name;
  f.data = data.data();
  f.size = static_cast<std::int64_t>(data.size());
  f.year = 2024;
  f.month = 2;
  f.day = 29;
  return f;
}

// The positions (track * 16 + sector - 1) of the 256-byte blocks in which two images' bytes
// differ, read through the first image's records; -1 for a difference outside every sector.
std::vector<int> changedSectors(const d88::MemoryImage& image, const Bytes& after) {
  std::vector<int> changed;
  const Bytes& before = image.bytes();
  EXPECT_EQ(before.size(), after.size());
  std::vector<bool> explained(before.size(), false);
  for (int t = 0; t < 164; ++t) {
    for (const d88::TrackRecord& record : image.trackRecords(t)) {
      const std::size_t at = static_cast<std::size_t>(record.dataAt());
      if (std::memcmp(before.data() + at, after.data() + at, record.dataSize) != 0) {
        changed.push_back(t * 16 + record.r - 1);
      }
      for (std::size_t k = at; k < at + record.dataSize; ++k) {
        explained[k] = true;
      }
    }
  }
  for (std::size_t k = 0; k < before.size() && k < after.size(); ++k) {
    if (!explained[k] && before[k] != after[k]) {
      changed.push_back(-1);
      break;
    }
  }
  return changed;
}

TEST(DiskFormat, MakesTheBlankDiskOfEachKind) {
  struct Case {
    DiskKind kind;
    int tracks;
    std::uint8_t media;
  };
  for (const Case& c : {Case{DiskKind::k2D, 80, 0x00}, Case{DiskKind::k2DD, 160, 0x10}}) {
    const d88::ImageResult<d88::MemoryImage> made = formatDisk(c.kind, "MYDISK", true);
    ASSERT_TRUE(made.ok());
    const d88::MemoryImage& image = made.value;
    const Bytes& bytes = image.bytes();
    EXPECT_EQ(bytes.size(), 688u + static_cast<std::size_t>(c.tracks) * 16 * (16 + 256));
    EXPECT_EQ(image.mediaType(), c.media);
    EXPECT_EQ(image.diskName(), "MYDISK");
    EXPECT_EQ(bytes[26], 0x10);  // write-protected
    for (int t = 0; t < 164; ++t) {
      ASSERT_EQ(image.trackPresent(t), t < c.tracks) << t;
      const std::vector<d88::TrackRecord> records = image.trackRecords(t);
      ASSERT_EQ(records.size(), t < c.tracks ? 16u : 0u);
      for (std::size_t k = 0; k < records.size(); ++k) {
        const d88::TrackRecord& r = records[k];
        EXPECT_EQ(r.c, t / 2);
        EXPECT_EQ(r.h, t % 2);
        EXPECT_EQ(r.r, k + 1);
        EXPECT_EQ(r.n, 1);
        EXPECT_EQ(r.sectorCount, 16);
        EXPECT_EQ(r.density, 0);
        EXPECT_EQ(r.deleted, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.dataSize, 256);
        const std::uint8_t fill = t == 1 ? 0x00 : 0xE5;
        EXPECT_EQ(Bytes(bytes.begin() + r.dataAt(), bytes.begin() + r.dataAt() + 256),
                  Bytes(256, fill))
            << "track " << t;
      }
    }
    DiskEdit edit;
    EXPECT_TRUE(DiskEdit::load(image, &edit).ok());
    EXPECT_EQ(edit.used(), 0);
    EXPECT_EQ(edit.largestFreeRun(), (c.tracks - 2) * 16);
  }
  EXPECT_EQ(formatDisk(DiskKind::k2D, "SEVENTEEN-BYTES!!", false).error, d88::ImageError::kBadName);
}

// A directory sector that isn't a sound standard record refuses every edit, naming the record;
// so does a sector of a file's run, which is then no free space but is passed over.
TEST(DiskEdit, OnlySoundStandardRecordsAreWritten) {
  struct Case {
    const char* what;
    std::function<void(std::vector<Sector>&)> spoil;
    std::int32_t record;  // the first record of the track that is not sound
  };
  const std::vector<Case> cases = {
      {"a status byte", [](std::vector<Sector>& s) { s[4].status = 0x10; }, 5},
      {"size code 2", [](std::vector<Sector>& s) { s[4].n = 2; }, 5},
      {"128 data bytes", [](std::vector<Sector>& s) { s[4].data.resize(128); }, 5},
      {"the wrong cylinder",
       [](std::vector<Sector>& s) { s[4].c = static_cast<std::uint8_t>(s[4].c + 1); }, 5},
      {"its ID twice", [](std::vector<Sector>& s) { s[6].r = 5; }, 5},
      {"a search that stops before it", [](std::vector<Sector>& s) { s[4].count = 0; }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the directory: refused, naming track 1 record 5.
    const d88::MemoryImage bad = held(disk([&](int t, std::vector<Sector>& s) {
      if (t == 1)
        c.spoil(s);
    }));
    DiskEdit edit;
    const EditRefusal refusal = DiskEdit::load(bad, &edit);
    EXPECT_EQ(refusal.what, Refusal::kUnsoundDirectory);
    EXPECT_EQ(refusal.track, 1);
    EXPECT_EQ(refusal.record, c.record);
    // In track 2: sector 5 is no free space, so a 12-sector file goes after it.
    const d88::MemoryImage spoiled = held(disk([&](int t, std::vector<Sector>& s) {
      if (t == 2)
        c.spoil(s);
    }));
    ASSERT_TRUE(DiskEdit::load(spoiled, &edit).ok());
    const Bytes data = d88build::pattern(12 * 256, 1);
    std::vector<Placement> placed;
    ASSERT_TRUE(putFiles(&edit, {file("F", data)}, PutOptions(), &placed).ok());
    EXPECT_FALSE(edit.isFree(2 * 16 + 4));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_GT(placed[0].track * 16 + placed[0].sector - 1, 2 * 16 + 4);
    for (int p : changedSectors(spoiled, edit.bytes())) {
      EXPECT_TRUE(p == 16 || p >= placed[0].track * 16 + placed[0].sector - 1) << p;
    }
  }
}

// Tracks that share their records with another (one offset for two tracks, or one track's
// records running into another's) are never written: a write would land in both.
TEST(DiskEdit, TracksThatOtherTracksReachAreNotWritten) {
  const Bytes base = disk();
  const d88::MemoryImage plain = held(base);
  // Track 3's entry pointed at track 2's records: both tracks are the same bytes.
  Bytes aliased = base;
  d88::writeLe32(aliased.data() + 32 + 4 * 3, plain.trackOffset(2));
  // Track 3's entry pointed into the middle of track 2: its walk reaches track 2's sectors 9 on.
  Bytes overlapping = base;
  d88::writeLe32(overlapping.data() + 32 + 4 * 3, plain.trackOffset(2) + 8 * 272);
  // The directory's track aliased to track 0.
  Bytes directory = base;
  d88::writeLe32(directory.data() + 32 + 4 * 1, plain.trackOffset(0));
  DiskEdit edit;
  for (const Bytes* bytes : {&aliased, &overlapping}) {
    const d88::MemoryImage image = held(*bytes);
    ASSERT_TRUE(DiskEdit::load(image, &edit).ok());
    EXPECT_FALSE(edit.isFree(2 * 16 + 8));
    EXPECT_FALSE(edit.isFree(2 * 16 + 15));
    EXPECT_EQ(edit.firstFit(1), bytes == &aliased ? 4 * 16 : 2 * 16);
  }
  const d88::MemoryImage image = held(directory);
  EXPECT_EQ(DiskEdit::load(image, &edit).what, Refusal::kUnsoundDirectory);
}

TEST(FilePut, PlacesFilesFirstFitAndEntriesAfterTheLast) {
  const d88::MemoryImage image = held(disk());
  DiskEdit edit;
  ASSERT_TRUE(DiskEdit::load(image, &edit).ok());
  const Bytes a = d88build::pattern(600, 1);
  const Bytes b = d88build::pattern(256, 2);
  const Bytes empty;
  std::vector<Placement> placed;
  ASSERT_TRUE(
      putFiles(&edit, {file("A.BAS", a), file("B", b), file("EMPTY", empty)}, PutOptions(), &placed)
          .ok());
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].track, 2);
  EXPECT_EQ(placed[0].sector, 1);
  EXPECT_EQ(placed[1].track, 2);
  EXPECT_EQ(placed[1].sector, 4);
  EXPECT_EQ(placed[2].sectors, 0);
  const Bytes after = edit.bytes();
  // The entry: mode 1, the name ended by a carriage return and zeros, the size, the stamp of
  // 2024-02-29, the start; every other byte 0.
  const std::uint8_t expected[32] = {1, 'A', '.', 'B', 'A',  'S',  0x0D, 0, 0, 0,    0,
                                     0, 0,   0,   0,   0,    0,    0,    0, 0, 0x58, 0x02,
                                     0, 0,   0,   0,   0x24, 0x02, 0x29, 0, 2, 1};
  const std::size_t directory = static_cast<std::size_t>(image.trackRecords(1)[0].dataAt());
  EXPECT_EQ(Bytes(after.begin() + static_cast<long>(directory),
                  after.begin() + static_cast<long>(directory) + 32),
            Bytes(expected, expected + 32));
  EXPECT_EQ(after[directory + 32 * 3], 0);  // the directory ends after the three
  EXPECT_EQ(changedSectors(image, after), (std::vector<int>{16, 32, 33, 34, 35}));
  // The last sector's rest is zeros.
  const std::size_t third = static_cast<std::size_t>(image.trackRecords(2)[2].dataAt());
  EXPECT_EQ(Bytes(after.begin() + static_cast<long>(third) + 88,
                  after.begin() + static_cast<long>(third) + 256),
            Bytes(168, 0));
}

// Refusals leave the edit to be thrown away; the image itself is never touched by one.
TEST(FilePut, RefusesWhatCantBeStored) {
  // 127 files of one sector from track 2 on; a 2D disk has 1,248 sectors for files.
  d88build::DiskBuilder files127(80);
  for (int k = 0; k < 127; ++k) {
    files127.addFile("F" + std::to_string(k), d88build::pattern(256, k));
  }
  // Four files of 256 sectors, which leave 224 free sectors: 57,344 bytes.
  d88build::DiskBuilder fourBig(80);
  for (int k = 0; k < 4; ++k) {
    fourBig.addFile("BIG" + std::to_string(k), d88build::pattern(65535, k));
  }
  const d88::MemoryImage nearlyFull = held(files127.build());
  const d88::MemoryImage roomFor224 = held(fourBig.build());
  struct Case {
    const char* what;
    const d88::MemoryImage* image;
    std::vector<std::pair<std::string, std::size_t>> files;
    Refusal refusal;
    std::int32_t needed;
    std::int32_t largest;
  };
  const std::vector<Case> cases = {
      {"a name on the disk", &nearlyFull, {{"F3", 10}}, Refusal::kNameOnDisk, 0, 0},
      {"two files of one name", &nearlyFull, {{"X", 1}, {"X", 2}}, Refusal::kSameName, 0, 0},
      {"17 bytes", &nearlyFull, {{"ABCDEFGHIJKLMNOPQ", 1}}, Refusal::kBadName, 0, 0},
      {"an empty name", &nearlyFull, {{"", 1}}, Refusal::kBadName, 0, 0},
      {"a carriage return", &nearlyFull, {{"A\rB", 1}}, Refusal::kBadName, 0, 0},
      {"65,536 bytes", &nearlyFull, {{"BIG", 65536}}, Refusal::kTooLarge, 0, 0},
      {"the 129th file", &nearlyFull, {{"X", 1}, {"Y", 1}}, Refusal::kDirectoryFull, 0, 0},
      {"one byte too many", &roomFor224, {{"X", 57345}}, Refusal::kDiskFull, 225, 224},
      {"just enough", &roomFor224, {{"X", 57344}}, Refusal::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskEdit edit;
    ASSERT_TRUE(DiskEdit::load(*c.image, &edit).ok());
    std::vector<Bytes> data;
    std::vector<PutFile> files;
    for (const auto& f : c.files) {
      data.push_back(Bytes(f.second, 0x41));
    }
    for (std::size_t k = 0; k < c.files.size(); ++k) {
      files.push_back(file(c.files[k].first, data[k]));
    }
    std::vector<Placement> placed;
    const EditRefusal refusal = putFiles(&edit, files, PutOptions(), &placed);
    EXPECT_EQ(refusal.what, c.refusal);
    EXPECT_EQ(refusal.needed, c.needed);
    EXPECT_EQ(refusal.largest, c.largest);
  }
}

// -r writes over the old run when the new file fits in it and no other entry's run shares it;
// otherwise it takes a new run, and the entry keeps its slot, mode and uninterpreted bytes.
TEST(FilePut, ReplacesInPlaceOnlyWhereTheRunIsTheEntrysOwn) {
  d88build::DiskBuilder builder(80);
  builder.addFile("A", d88build::pattern(700, 1));                      // track 2 sectors 1 to 3
  builder.addFile("B", d88build::pattern(300, 2));                      // sectors 4 and 5
  d88build::DirectoryEntry shared = d88build::entryAt("C", 2, 5, 256);  // B's sector 5
  shared.mode = 0x42;
  builder.entry(2, shared);
  const d88::MemoryImage image = held(builder.build());
  struct Case {
    const char* name;
    std::size_t size;
    Placement::How how;
    std::int32_t sector;
  };
  const std::vector<Case> cases = {
      {"A", 768, Placement::How::kReplacedInPlace, 1},
      {"A", 10, Placement::How::kReplacedInPlace, 1},
      {"A", 769, Placement::How::kReplacedMoved, 6},
      {"B", 100, Placement::How::kReplacedMoved, 4},  // its sector 5 is C's too: not in place
      {"C", 256, Placement::How::kReplacedMoved, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    DiskEdit edit;
    ASSERT_TRUE(DiskEdit::load(image, &edit).ok());
    const std::int32_t slot = edit.find(c.name);
    const Bytes oldEntry(edit.slot(slot), edit.slot(slot) + 32);
    const Bytes data = d88build::pattern(c.size, 9);
    PutOptions options;
    options.replace = true;
    options.mode = 7;
    std::vector<Placement> placed;
    ASSERT_TRUE(putFiles(&edit, {file(c.name, data)}, options, &placed).ok());
    EXPECT_EQ(placed[0].how, c.how);
    EXPECT_EQ(placed[0].slot, slot);
    EXPECT_EQ(edit.used(), 3);
    const std::uint8_t* entry = edit.slot(slot);
    EXPECT_EQ(entry[31], c.sector);
    EXPECT_EQ(d88::readLe16(entry + 20), c.size);
    // Mode, name field and the uninterpreted bytes 17-19, 22-25 and 29 are the old entry's.
    for (int k : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                  13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 29}) {
      EXPECT_EQ(entry[k], oldEntry[static_cast<std::size_t>(k)]) << k;
    }
  }
}

TEST(FileRemove, LaterEntriesMoveUpAndTheSectorsStay) {
  d88build::DiskBuilder builder(80);
  for (const char* name : {"A", "B", "C", "D"}) {
    builder.addFile(name, d88build::pattern(300, name[0]));
  }
  const d88::MemoryImage image = held(builder.build());
  DiskEdit edit;
  ASSERT_TRUE(DiskEdit::load(image, &edit).ok());
  const Bytes c(edit.slot(2), edit.slot(2) + 32);
  const Bytes d(edit.slot(3), edit.slot(3) + 32);
  bool remove[128] = {};
  remove[0] = true;
  remove[1] = true;
  removeFiles(&edit, remove);
  EXPECT_EQ(edit.used(), 2);
  EXPECT_EQ(Bytes(edit.slot(0), edit.slot(0) + 32), c);
  EXPECT_EQ(Bytes(edit.slot(1), edit.slot(1) + 32), d);
  EXPECT_EQ(Bytes(edit.slot(2), edit.slot(2) + 64), Bytes(64, 0));
  EXPECT_EQ(changedSectors(image, edit.bytes()), std::vector<int>{16});
  // A's and B's sectors are free again, for the next file.
  EXPECT_EQ(edit.firstFit(4), 32);
}

TEST(FileRename, ChangesOnlyTheNameField) {
  d88build::DiskBuilder builder(80);
  builder.addFile("OLD.TXT", d88build::pattern(30, 1));
  builder.addFile("OTHER", d88build::pattern(30, 2));
  const d88::MemoryImage image = held(builder.build());
  DiskEdit edit;
  ASSERT_TRUE(DiskEdit::load(image, &edit).ok());
  Bytes expected(edit.slot(0), edit.slot(0) + 32);
  const std::uint8_t field[16] = {'S', 'I', 'X', 'T', 'E', 'E', 'N', '-',
                                  'B', 'Y', 'T', 'E', 'S', '.', 'X', 'Y'};
  std::memcpy(expected.data() + 1, field, 16);
  EXPECT_EQ(renameFile(&edit, 0, "OTHER").what, Refusal::kNameOnDisk);
  EXPECT_EQ(renameFile(&edit, 0, "OLD.TXT").what, Refusal::kNameOnDisk);
  EXPECT_EQ(renameFile(&edit, 0, "SEVENTEEN-BYTES.X").what, Refusal::kBadName);
  EXPECT_FALSE(edit.changed());
  ASSERT_TRUE(renameFile(&edit, 0, "SIXTEEN-BYTES.XY").ok());
  EXPECT_EQ(Bytes(edit.slot(0), edit.slot(0) + 32), expected);
  ASSERT_TRUE(renameFile(&edit, 0, "AB").ok());
  EXPECT_EQ(Bytes(edit.slot(0) + 1, edit.slot(0) + 17),
            Bytes({'A', 'B', 0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Only the chosen image changes: the others, and bytes after the last, are copied exactly.
TEST(DiskEdit, OnlyTheChosenImageChanges) {
  const Bytes first = disk();
  const Bytes second = disk();
  const Bytes tail = {1, 2, 3, 4, 5};
  const Bytes whole = d88build::concat({first, second, tail});
  const d88::MemoryImage image = held(whole, 1);
  DiskEdit edit;
  ASSERT_TRUE(DiskEdit::load(image, &edit).ok());
  const Bytes data = d88build::pattern(1000, 3);
  std::vector<Placement> placed;
  ASSERT_TRUE(putFiles(&edit, {file("X", data)}, PutOptions(), &placed).ok());
  const Bytes after = edit.bytes();
  EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<long>(first.size())), first);
  EXPECT_EQ(Bytes(after.end() - 5, after.end()), tail);
  EXPECT_EQ(changedSectors(image, after), (std::vector<int>{16, 32, 33, 34, 35}));
}

}  // namespace
