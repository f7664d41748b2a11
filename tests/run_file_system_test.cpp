// SPDX-License-Identifier: MIT
// The run file system behind the FileSystem interface gives the answers its own free functions
// give: on each disk of a table (whole, damaged, full), the listing, every file's bytes and fate,
// the findings, the free space, and every edit's bytes once committed, a refusal leaving them as
// they were.
#include "filesystem/runs/run_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/disk_image_access.h"
#include "filesystem/memory_image_access.h"
#include "filesystem/runs/date_stamp.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/disk_edit.h"
#include "filesystem/runs/file_put.h"
#include "filesystem/runs/file_read.h"
#include "filesystem/runs/file_remove.h"
#include "filesystem/runs/file_rename.h"
#include "filesystem/runs/free_space.h"
#include "imagebuilder/image_builder.h"
#include "tests/opened_image.h"

namespace {

using d88build::Bytes;
using d88build::DiskBuilder;
using d88build::pattern;

// EXPECT_TRUE is used because gtest's ASSERT macros return from a void function only. A failed
// load is therefore recorded, but the value is still moved out. Each call gives a fresh image, so
// one case's edits never reach another.
d88::MemoryImage held(const Bytes& bytes) {
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(bytes, 0);
  EXPECT_TRUE(image.ok());
  return std::move(image.value);
}

// The builder is kept as a function, not as bytes, so each test makes its own disk from the row.
// The findings are compared as a whole list, so their order counts as well as their words.
struct Disk {
  const char* what;
  std::function<Bytes()> build;
  std::vector<std::string> findings;  // as findingWords says them
};

// Findings become strings so that a whole list can be compared at once and a mismatch can be read
// in the test's output. A run of SHORT that stops after 512 of 1000 bytes becomes "1 SHORT broken
// 512/1000", where the leading 1 is the entry's index.
std::string findingWords(const CheckFinding& f) {
  switch (f.problem) {
    case Problem::kEntryPastEnd:
      return "slot " + std::to_string(f.value) + " past end " + std::to_string(f.expected);
    case Problem::kRunBroken:
      return std::to_string(f.entry) + " " + f.path + " broken " + std::to_string(f.value) + "/" +
             std::to_string(f.expected);
    case Problem::kUnreadableSector:
      return "directory sector " + std::to_string(f.track) + "/" + std::to_string(f.sector);
    // A problem no row expects still yields text, so it makes the comparison fail instead of being
    // passed over.
    default:
      return "other finding " + std::to_string(static_cast<int>(f.problem));
  }
}

const std::vector<Disk>& disks() {
  static const std::vector<Disk> table = {
      {"whole, names repeating, a stamp that is no day",
       [] {
         DiskBuilder disk(40);
         disk.addFile("ONE", pattern(300, 1));
         disk.addFile("EMPTY", {});
         disk.addFile("TWO.BAS", pattern(4096, 2));
         disk.addFile("ONE", pattern(700, 3));
         d88build::DirectoryEntry e = disk.addFile("A/B", pattern(20, 4));
         e.date[0] = 0x00;
         e.date[1] = 0x13;  // month 13
         // The returned entry is a copy, so its changed date must be written back. Slots count
         // from 0, which puts the fifth file added in slot 4.
         disk.entry(4, e);
         return disk.build();
       },
       {}},
      {"damaged: a run breaks off, one can't be read at all",
       [] {
         DiskBuilder disk(40);
         disk.addFile("FINE", pattern(600, 1));
         disk.addFile("SHORT", pattern(1000, 2));  // track 2, sectors 4 to 7
         disk.addFile("GONE", pattern(300, 3));    // track 2, sectors 8 and 9
         // With 256 bytes to a sector, SHORT has sectors 4 and 5 before the gap, so 512 of its
         // 1000 bytes arrive although sector 7 is still there.
         disk.dropSector(2, 6);
         // This is GONE's first sector, so none of its 300 bytes arrive, even with sector 9
         // present.
         disk.dropSector(2, 8);
         return disk.build();
       },
       {"1 SHORT broken 512/1000", "2 GONE broken 0/300"}},
      {"an entry past the directory's end",
       [] {
         DiskBuilder disk(40);
         disk.addFile("SEEN", pattern(100, 1));
         // Slot 0 is the only one filled by addFile, so the directory ends at 1, and an entry in
         // slot 3 lies beyond the end with unused slots between.
         disk.entry(3, d88build::entryAt("HIDDEN", 5, 1, 10));
         return disk.build();
       },
       {"slot 3 past end 1"}},
      {"the directory's track short",
       [] {
         DiskBuilder disk(40);
         disk.addFile("LOST", pattern(100, 1));
         // A sector of the directory itself goes missing here, not one of a file. LOST's data is
         // intact, yet the listing is expected to be empty because the directory can't be read
         // whole.
         disk.dropSector(1, 9);
         return disk.build();
       },
       {"directory sector 1/9"}},
      {"full: the largest free run less than a sector",
       [] {
         DiskBuilder disk(20);  // tracks 2 to 19: 288 sectors of files
         // 65535 bytes take 256 sectors and BIG2's 8192 take 32, which together are exactly the
         // 288 sectors of tracks 2 to 19.
         disk.addFile("BIG1", pattern(65535, 1));
         disk.addFile("BIG2", pattern(8192, 2));
         return disk.build();
       },
       {}},
      {"full: all 128 slots in use",
       [] {
         DiskBuilder disk(40);
         for (int k = 0; k < 128; ++k) {
           // Every third file, from F0 on, is empty and the others hold 10 bytes. The slots run
           // out while sectors remain, so a refusal here comes from the directory and not from the
           // space.
           disk.addFile("F" + std::to_string(k), pattern(k % 3 == 0 ? 0 : 10, k));
         }
         return disk.build();
       },
       {}},
  };
  return table;
}

// One edit, made through the interface and through the free functions.
struct Edit {
  // The text only labels a failure. Rows made by the same helper share it, so the trace tells the
  // kind of edit and not which name was edited.
  const char* what;
  std::function<EditResult(FileSystem&)> viaInterface;
  // The free functions' edit of `edit`; false when they refuse it.
  std::function<bool(DiskEdit&)> viaFunctions;
};

// Only the date is filled in. The time fields keep their defaults, and the listing test expects
// that no entry has a time.
FileStamp day(int year, int month, int d) {
  FileStamp stamp;
  stamp.hasDate = true;
  stamp.year = year;
  stamp.month = month;
  stamp.day = d;
  return stamp;
}

// The result points into `data` and does not copy it, so the bytes must outlive every use of the
// PutFile. The name is copied.
PutFile putFile(const std::string& name, const Bytes& data, int year, int month, int d) {
  PutFile file;
  file.name = name;
  file.data = data.data();
  file.size = static_cast<std::int64_t>(data.size());
  file.year = year;
  file.month = month;
  file.day = d;
  return file;
}

// The byte arrays are static because the edits keep pointers to them and run long after this
// function has returned. Locals would leave those pointers dangling.
const std::vector<Edit>& edits() {
  static const Bytes small = pattern(777, 9);
  static const Bytes large = pattern(3000, 8);
  // One byte more than 65535, the size BIG1 is built with, so this is the smallest size that must
  // be refused for being too large.
  static const Bytes tooLarge = pattern(65536, 7);
  // This needs 40 sectors. On the full disk, replacing BIG2 gives back only its 32, so even with
  // the old run let go there is no room.
  static const Bytes longer = pattern(10240, 6);
  auto put = [](const std::string& name, const Bytes* data, bool replace) {
    // Both lambdas capture by value, so the name, the pointer and the flag are copied into the
    // Edit, and both sides are handed the same name, bytes and date.
    return Edit{
        "put",
        [=](FileSystem& fs) {
          return fs.put("", name, data->data(), static_cast<std::int64_t>(data->size()),
                        day(1999, 12, 31), replace);
        },
        [=](DiskEdit& edit) {
          PutOptions options;
          options.replace = replace;
          // putFiles fills this in, but only success matters here; the test of several files
          // compares the placements.
          std::vector<Placement> placed;
          return putFiles(&edit, {putFile(name, *data, 1999, 12, 31)}, options, &placed).ok();
        }};
  };
  auto remove = [](const std::string& name) {
    return Edit{"remove", [=](FileSystem& fs) { return fs.remove(name, false); },
                [=](DiskEdit& edit) {
                  const std::int32_t slot = edit.find(name);
                  bool flags[kDirectoryEntries] = {};
                  // A negative slot means the name isn't there. It must be caught before it is
                  // used as an index into `flags`, and the false tells the test that the interface
                  // has to refuse as well.
                  if (slot < 0) {
                    return false;
                  }
                  // removeFiles takes one flag for each directory slot, so removing one file means
                  // setting one flag and leaving the rest false.
                  flags[slot] = true;
                  removeFiles(&edit, flags);
                  return true;
                }};
  };
  auto rename = [](const std::string& from, const std::string& to) {
    return Edit{"rename", [=](FileSystem& fs) { return fs.rename(from, to); },
                [=](DiskEdit& edit) {
                  const std::int32_t slot = edit.find(from);
                  // The slot is tested first, so renameFile is never called with the negative slot
                  // of a missing name.
                  return slot >= 0 && renameFile(&edit, slot, to).ok();
                }};
  };
  // Each row is tried on a fresh copy of each disk, so the order of rows has no effect and a name
  // may be missing on some disks. Whether a row succeeds is not stored here: the free functions
  // decide it for each disk.
  static const std::vector<Edit> table = {
      put("NEW", &small, false),
      put("ONE", &small, false),      // refused unless the disk lacks it
      put("ONE", &small, true),       // replaced in place (the last ONE's run holds it)
      put("ONE", &large, true),       // replaced by a run of its own
      put("FINE", &large, true),      // on the damaged disk
      put("BIG.DAT", &large, false),  // refused on the full disk
      put("BIG2", &longer, true),     // its old run let go, and still no room: refused
      put("..", &small, false),
      put("SEVENTEEN BYTES!!", &small, false),
      put("NL\n", &small, false),
      put("HUGE", &tooLarge, false),
      remove("ONE"),
      remove("SHORT"),
      remove("NOT THERE"),
      rename("ONE", "UNO"),
      rename("ONE", "TWO.BAS"),
      rename("TWO.BAS", "."),
      rename("A/B", "C/D"),
      rename("NOT THERE", "X"),
      {"make a directory", [](FileSystem& fs) { return fs.makeDirectory("DIR", FileStamp()); },
       [](DiskEdit&) { return false; }},
  };
  return table;
}

TEST(RunFileSystem, ListsAndReadsAsTheFreeFunctions) {
  for (const Disk& disk : disks()) {
    SCOPED_TRACE(disk.what);
    const Bytes bytes = disk.build();
    d88::MemoryImage image = held(bytes);
    MemoryImageAccess access(image);
    // The streaming side opens its own image built from the same bytes, so the two readers share
    // no state.
    d88test::Opened opened(bytes);
    DiskImageAccess stream(opened.image);
    // The in-memory image and the streaming reader give the same answers.
    for (SectorAccess* through :
         {static_cast<SectorAccess*>(&access), static_cast<SectorAccess*>(&stream)}) {
      // The image is passed only with the in-memory reader. With nullptr the file system can read
      // but has nothing to write to.
      RunFileSystem fs(*through, through == &access ? &image : nullptr);
      EXPECT_EQ(fs.kind(), FileSystemKind::kRuns);
      std::uint8_t directory[kDirectoryBytes];
      const RunRead slots = readDirectorySlots(*through, directory);
      const bool whole = slots.whole == kDirectoryBytes;
      // The directory is the root: how much of it was read is what readRoot() says.
      const FileRead root = fs.readRoot();
      // A directory read whole reports kEmpty even when it lists files, because the fate tells of
      // the read and not of the number of entries.
      EXPECT_EQ(root.fate, whole ? FileFate::kEmpty : FileFate::kShort);
      EXPECT_EQ(root.bytes, slots.whole);
      std::vector<DirectoryEntry> expected;
      DirectoryEntry e;
      // The expected listing stops at the first slot where directoryEntry gives false, so HIDDEN
      // in slot 3 is left out when the directory ends at 1. If the directory is not whole, the
      // loop never runs and the listing must be empty.
      for (std::int32_t i = 0; whole && i < kDirectoryEntries && directoryEntry(directory, i, &e);
           ++i) {
        expected.push_back(e);
      }
      // This has to be an ASSERT, as the loop below indexes both lists by the same `i`.
      ASSERT_EQ(fs.entries().size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const FileEntry& got = fs.entries()[i];
        const DirectoryEntry& want = expected[i];
        EXPECT_EQ(got.path, want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.parent, -1);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.attributes, 0);
        EXPECT_EQ(got.start.kind, DataStart::Kind::kTrackSector);
        EXPECT_EQ(got.start.track, want.track);
        EXPECT_EQ(got.start.sector, want.sector);
        std::int32_t year = 0;
        std::int32_t month = 0;
        std::int32_t dayOf = 0;
        // For A/B, whose month is 13, the decoded values are not used: a stamp that doesn't decode
        // must only show as undated, with its raw bytes kept.
        const bool dated = decodeStamp(want.date, &year, &month, &dayOf);
        EXPECT_EQ(got.stamp.hasDate, dated);
        EXPECT_FALSE(got.stamp.hasTime);
        // The stamp's bytes as stored, a day or not: a listing shows them as they are.
        ASSERT_EQ(got.stamp.storedBytes, 3);
        EXPECT_EQ(Bytes(got.stamp.stored, got.stamp.stored + 3), Bytes(want.date, want.date + 3));
        if (dated) {
          // The three parts are packed into one number, so 31 December 1999 becomes 19991231 and a
          // single comparison covers the whole date.
          EXPECT_EQ(got.stamp.year * 10000 + got.stamp.month * 100 + got.stamp.day,
                    year * 10000 + month * 100 + dayOf);
        }

        std::vector<std::uint8_t> data;
        const FileRead read = fs.read(static_cast<std::int32_t>(i), &data);
        // The spare byte means the buffer has storage even for a file of size 0. The 0xAA fill
        // makes a byte that readEntry leaves alone stand out when the buffer is compared with what
        // fs.read() gave.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(want.size) + 1, 0xAA);
        const RunRead run = readEntry(*through, want, buffer.data());
        const Fate fate = fateOf(want.size, run);
        // Indexed by the numeric value of Fate, so the order here must follow that enum's order. A
        // new or moved enumerator means changing this table too.
        const FileFate fates[] = {FileFate::kOk, FileFate::kShort, FileFate::kUnreadable,
                                  FileFate::kEmpty, FileFate::kReadError};
        EXPECT_EQ(read.fate, fates[static_cast<int>(fate)]) << want.name;
        EXPECT_EQ(read.bytes, fate == Fate::kEmpty ? 0 : run.arrived) << want.name;
        // Dropping the spare byte makes the lengths comparable. fs.read() must give the file's
        // full size even when less arrived: SHORT yields 1000 bytes of data while its count says
        // 512.
        buffer.resize(static_cast<std::size_t>(want.size));
        EXPECT_EQ(data, buffer) << want.name;
      }
      std::vector<std::uint8_t> none;
      // One past the last entry and -1 are the nearest indexes outside the list. Both must be
      // reported as unreadable instead of being used to index.
      EXPECT_EQ(fs.read(static_cast<std::int32_t>(expected.size()), &none).fate,
                FileFate::kUnreadable);
      EXPECT_EQ(fs.read(-1, &none).fate, FileFate::kUnreadable);

      std::vector<std::string> findings;
      for (const CheckFinding& f : fs.check()) {
        findings.push_back(findingWords(f));
      }
      EXPECT_EQ(findings, disk.findings);
    }
  }
}

TEST(RunFileSystem, FreeSpaceIsTheFreeSpaceRule) {
  for (const Disk& disk : disks()) {
    SCOPED_TRACE(disk.what);
    d88::MemoryImage image = held(disk.build());
    MemoryImageAccess access(image);
    FreeSpace space;
    findFreeSpace(access, &space);
    DiskEdit edit;
    // Some disks can be read but not edited, such as one with an entry past the directory's end.
    // DiskEdit gives no largest run for those, so that figure is checked only where the load
    // succeeds.
    const bool editable = DiskEdit::load(image, &edit).ok();
    RunFileSystem withImage(access, &image);
    RunFileSystem readOnly(access);
    // Free space must not depend on whether the file system can write, so the same figures are
    // asked of one with an image and one without.
    for (const RunFileSystem* fs : {&withImage, &readOnly}) {
      const SpaceFree free = fs->freeSpace();
      EXPECT_EQ(free.unitBytes, 256);
      EXPECT_EQ(free.units, space.sectors);
      // The count is widened before it is multiplied, so the product is worked out in 64 bits.
      EXPECT_EQ(free.bytes, static_cast<std::int64_t>(space.sectors) * 256);
      if (editable) {
        EXPECT_EQ(free.largest, edit.largestFreeRun());
      }
    }
  }
}

TEST(RunFileSystem, EditsAreTheFreeFunctionsEditsAndRefusalsChangeNothing) {
  for (const Disk& disk : disks()) {
    const Bytes bytes = disk.build();
    for (const Edit& change : edits()) {
      SCOPED_TRACE(std::string(disk.what) + ": " + change.what);
      // The disk is built once per row, but each edit gets an image of its own, so no edit sees
      // what another has done.
      d88::MemoryImage image = held(bytes);
      DiskEdit expected;
      const bool loaded = DiskEdit::load(image, &expected).ok();
      // When the disk can't be loaded the free function isn't called and `made` is false, so the
      // interface must refuse every edit of such a disk. The result stays in `expected`; only
      // fs.commit() further down writes to `image`.
      const bool made = loaded && change.viaFunctions(expected);

      MemoryImageAccess access(image);
      RunFileSystem fs(access, &image);
      const EditResult result = change.viaInterface(fs);
      EXPECT_EQ(result.ok(), made) << static_cast<int>(result.what);
      // A lookup straight after the edit, before anything lists it, finds each name's first
      // slot as the edit has it, byte for byte.
      for (std::int32_t slot = 0; made && slot < expected.used(); ++slot) {
        std::int32_t first = 0;
        // This ends at `slot` at the latest, since a name equals itself. While ONE stands in slots
        // 0 and 3, both turns expect 0.
        while (expected.name(first) != expected.name(slot)) {
          ++first;
        }
        EXPECT_EQ(fs.entryAt(expected.name(slot)), first) << expected.name(slot);
      }
      EXPECT_EQ(fs.entryAt("NO SUCH NAME"), -1);
      // An edit that succeeds but leaves the same bytes doesn't count as a change.
      EXPECT_EQ(fs.changed(), made && expected.bytes() != bytes);
      // Committing after a refusal must succeed too, and the bytes compared below show that it
      // wrote nothing.
      ASSERT_TRUE(fs.commit().ok());
      EXPECT_FALSE(fs.changed());
      EXPECT_EQ(image.bytes(), made ? expected.bytes() : bytes);
      // After the commit the listing is the disk's, as a new look at it finds it.
      RunFileSystem again(access, &image);
      ASSERT_EQ(fs.entries().size(), again.entries().size());
      for (std::size_t i = 0; i < again.entries().size(); ++i) {
        EXPECT_EQ(fs.entries()[i].path, again.entries()[i].path);
      }
    }
  }
}

TEST(RunFileSystem, RefusalsSayWhatTheFreeFunctionsSay) {
  DiskBuilder hidden(40);
  hidden.addFile("SEEN", pattern(100, 1));
  hidden.entry(3, d88build::entryAt("HIDDEN", 5, 1, 10));
  DiskBuilder shortDirectory(40);
  shortDirectory.shortenSector(1, 4, 100);
  DiskBuilder one(40);
  one.addFile("ONE", pattern(10, 1));
  DiskBuilder full(20);
  full.addFile("BIG1", pattern(65535, 1));
  full.addFile("BIG2", pattern(8192, 2));
  DiskBuilder slots(40);
  // The files are empty, so the slots run out while there is still space for data, and the refusal
  // can only be that of a full directory.
  for (int k = 0; k < 128; ++k) {
    slots.addFile("F" + std::to_string(k), {});
  }
  const Bytes data = pattern(3000, 5);
  // The size is given apart from the data so that a case can claim more than there is. HUGE claims
  // 65536 bytes with only 3000 behind the pointer, so it must be refused before any data is read.
  auto putOf = [&](const std::string& directory, const std::string& name, std::int64_t size) {
    return [=, &data](FileSystem& fs) {
      return fs.put(directory, name, data.data(), size, FileStamp(), false);
    };
  };
  struct Case {
    const char* what;
    Bytes disk;
    std::function<EditResult(FileSystem&)> edit;
    Refused refused;
    // Checks the details that go with the reason, such as the slot, the path or the sectors
    // needed, since a right reason with wrong details would mislead the user.
    std::function<bool(const EditResult&)> names;
  };
  // Some rows fix which reason wins. Making a directory gives kNoDirectories on a sound disk but
  // kHiddenEntry on one that refuses edits, so the disk's state comes first. The 3000 bytes for
  // the full disk need 12 sectors, as 11 hold only 2816.
  const std::vector<Case> cases = {
      {"an entry past the end", hidden.build(), putOf("", "NEW", 10), Refused::kHiddenEntry,
       [](const EditResult& r) { return r.slot == 3; }},
      {"a directory sector short", shortDirectory.build(), putOf("", "NEW", 10),
       Refused::kUnsoundSector, [](const EditResult& r) { return r.track == 1 && r.sector == 4; }},
      {"a name on the disk", one.build(), putOf("", "ONE", 10), Refused::kNameOnDisk,
       [](const EditResult& r) { return r.path == "ONE"; }},
      {"a directory to put into", one.build(), putOf("SUB", "NEW", 10), Refused::kNotFound,
       [](const EditResult& r) { return r.path == "SUB"; }},
      {"a name of control bytes", one.build(), putOf("", "A\tB", 10), Refused::kBadName,
       [](const EditResult& r) {
         return r.fault == ShortNameFault::kBadCharacter && r.character == '\t';
       }},
      {"a name too long", one.build(), putOf("", "SEVENTEEN BYTES!!", 10), Refused::kBadName,
       [](const EditResult& r) { return r.fault == ShortNameFault::kTooLong; }},
      {"a file larger than the size field", one.build(), putOf("", "HUGE", 65536),
       Refused::kTooLarge, [](const EditResult& r) { return r.path == "HUGE"; }},
      {"no run long enough", full.build(), putOf("", "NEW", 3000), Refused::kDiskFull,
       [](const EditResult& r) { return r.needed == 12 && r.free == 0; }},
      {"every slot in use", slots.build(), putOf("", "NEW", 10), Refused::kDirectoryFull,
       [](const EditResult&) { return true; }},
      {"a directory made", one.build(),
       [](FileSystem& fs) { return fs.makeDirectory("DIR", FileStamp()); }, Refused::kNoDirectories,
       [](const EditResult& r) { return r.path == "DIR"; }},
      {"a directory made where the disk refuses edits", hidden.build(),
       [](FileSystem& fs) { return fs.makeDirectory("DIR", FileStamp()); }, Refused::kHiddenEntry,
       [](const EditResult& r) { return r.slot == 3; }},
      {"a rename onto a name there", one.build(),
       [](FileSystem& fs) { return fs.rename("ONE", "ONE"); }, Refused::kNameOnDisk,
       [](const EditResult& r) { return r.path == "ONE"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d88::MemoryImage image = held(c.disk);
    MemoryImageAccess access(image);
    RunFileSystem fs(access, &image);
    const EditResult result = c.edit(fs);
    EXPECT_EQ(result.what, c.refused);
    EXPECT_TRUE(c.names(result));
    EXPECT_FALSE(fs.changed());
    EXPECT_TRUE(fs.commit().ok());
    EXPECT_EQ(image.bytes(), c.disk);
  }
  // The streaming reader can't be written: every edit is refused, read only.
  const Bytes bytes = one.build();
  d88test::Opened opened(bytes);
  DiskImageAccess stream(opened.image);
  RunFileSystem readOnly(stream);
  // ONE is on this disk, so the refusal can't come from a missing name.
  const EditResult result = readOnly.remove("ONE", false);
  EXPECT_EQ(result.what, Refused::kWriteFailed);
  EXPECT_EQ(result.error, EROFS);
  EXPECT_EQ(readOnly.entries().size(), 1u);
}

TEST(RunFileSystem, ReadsFollowTheEditsBeforeTheyAreCommitted) {
  DiskBuilder disk(40);
  disk.addFile("OLD", pattern(500, 1));
  disk.addFile("KEPT", pattern(900, 2));
  const Bytes bytes = disk.build();
  d88::MemoryImage image = held(bytes);
  MemoryImageAccess access(image);
  RunFileSystem fs(access, &image);
  const Bytes data = pattern(1234, 3);
  ASSERT_TRUE(fs.remove("OLD", false).ok());
  ASSERT_TRUE(fs.put("", "NEW", data.data(), 1234, day(2024, 2, 29), false).ok());
  // The listing already shows both edits. With OLD gone, KEPT moves from index 1 to 0 and NEW
  // follows it, so an index taken before an edit may name another entry afterwards.
  ASSERT_EQ(fs.entries().size(), 2u);
  EXPECT_EQ(fs.entries()[0].path, "KEPT");
  EXPECT_EQ(fs.entries()[1].path, "NEW");
  EXPECT_TRUE(fs.entries()[1].stamp.hasDate);
  EXPECT_EQ(fs.entries()[1].stamp.day, 29);
  std::vector<std::uint8_t> got;
  EXPECT_EQ(fs.read(0, &got).fate, FileFate::kOk);
  EXPECT_EQ(got, pattern(900, 2));
  EXPECT_EQ(fs.read(1, &got).fate, FileFate::kOk);
  EXPECT_EQ(got, data);
  EXPECT_EQ(image.bytes(), bytes);  // nothing written before commit()
  ASSERT_TRUE(fs.commit().ok());
  EXPECT_NE(image.bytes(), bytes);
  // The same read is made again because its bytes now have to come out right from the written
  // disk, not only from the pending edit.
  EXPECT_EQ(fs.read(1, &got).fate, FileFate::kOk);
  EXPECT_EQ(got, data);
}

// A put of several files is putFiles' of the whole list: the same bytes, each file's placement
// and entry, and a refusal anywhere in the list leaves the disk as it was, whatever the files
// before it did to the copy.
TEST(RunFileSystem, APutOfSeveralFilesIsTheFreeFunctionsPutOfTheList) {
  static const Bytes small = pattern(777, 9);
  static const Bytes large = pattern(3000, 8);
  static const Bytes huge = pattern(20000, 7);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, const Bytes*>> files;
    PutChoices choices;
  };
  PutChoices replace;
  replace.replace = true;
  PutChoices keep;
  keep.keep = true;
  keep.mode = 0x80;
  const std::vector<Case> cases = {
      {"new files, then one too many for the free space",
       {{"NEW1", &small}, {"NEW2", &large}, {"NEW3", &huge}, {"NEW4", &huge}},
       PutChoices()},
      {"a replaced file, in place and moved", {{"ONE", &small}, {"TWO.BAS", &huge}}, replace},
      {"kept, with a mode byte for the new", {{"ONE", &small}, {"NEW", &large}}, keep},
      {"one name twice, after a file that fits",
       {{"NEW", &small}, {"X", &small}, {"NEW", &large}},
       replace},
      {"a name on the disk after a file that fits",
       {{"NEW", &small}, {"ONE", &large}},
       PutChoices()},
  };
  for (const Disk& disk : disks()) {
    const Bytes bytes = disk.build();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(disk.what) + ": " + c.what);
      d88::MemoryImage image = held(bytes);
      DiskEdit expected;
      const bool loaded = DiskEdit::load(image, &expected).ok();
      std::vector<PutFile> puts;
      std::vector<PutItem> items;
      // Both lists are filled in one pass from the same source, so they hold the same files in the
      // same order, and outcome k can later be set against placement k.
      for (const auto& file : c.files) {
        puts.push_back(putFile(file.first, *file.second, 2001, 2, 3));
        PutItem item;
        item.name = file.first;
        item.data = file.second->data();
        item.size = static_cast<std::int64_t>(file.second->size());
        item.stamp = day(2001, 2, 3);
        items.push_back(item);
      }
      PutOptions options;
      options.replace = c.choices.replace;
      options.keep = c.choices.keep;
      options.mode = c.choices.mode;
      std::vector<Placement> placed;
      const EditRefusal refusal =
          loaded ? putFiles(&expected, puts, options, &placed) : EditRefusal();
      // `loaded` is tested again because a disk that didn't load leaves `refusal` at its default,
      // which says nothing about the put.
      const bool made = loaded && refusal.ok();

      MemoryImageAccess access(image);
      RunFileSystem fs(access, &image);
      std::vector<PutOutcome> outcomes;
      const EditResult result = fs.putFiles("", items, c.choices, &outcomes);
      // This stops the test on a mismatch, since the code below takes the outcomes to be there
      // exactly when the free functions succeeded.
      ASSERT_EQ(result.ok(), made) << static_cast<int>(result.what);
      // A disk that didn't load is left out, because putFiles never ran and there is no refusal of
      // its own to compare.
      if (loaded && !made) {
        EXPECT_EQ(result.by, FileSystemKind::kRuns);
        // Comparing two truth values checks both directions: a name given twice must be reported
        // as that, and no other refusal may be.
        EXPECT_EQ(result.what == Refused::kNamedTwice, refusal.what == Refusal::kSameName);
        // A refused list reports no outcomes at all, not even for the files ahead of the one at
        // fault.
        EXPECT_TRUE(outcomes.empty());
      }
      EXPECT_EQ(fs.changed(), made && expected.bytes() != bytes);
      ASSERT_TRUE(fs.commit().ok());
      EXPECT_EQ(image.bytes(), made ? expected.bytes() : bytes);
      if (!made) {
        continue;
      }
      ASSERT_EQ(outcomes.size(), placed.size());
      // Indexed by the numeric value of the placement's `how`, so the order must match that enum.
      const PutOutcome::How hows[] = {PutOutcome::How::kNew, PutOutcome::How::kReplacedInPlace,
                                      PutOutcome::How::kReplacedMoved, PutOutcome::How::kKept};
      for (std::size_t k = 0; k < placed.size(); ++k) {
        EXPECT_EQ(outcomes[k].how, hows[static_cast<int>(placed[k].how)]) << k;
        EXPECT_EQ(outcomes[k].bytes,
                  std::vector<std::uint8_t>(placed[k].entry, placed[k].entry + 32));
        EXPECT_TRUE(outcomes[k].listed);
        EXPECT_EQ(outcomes[k].entry.path, expected.name(placed[k].slot));
      }
      // Every slot is compared, not only those that were put, so a change to a neighbouring entry
      // would show.
      for (std::int32_t i = 0; i < expected.used(); ++i) {
        EXPECT_EQ(fs.entryBytes(i),
                  std::vector<std::uint8_t>(expected.slot(i), expected.slot(i) + 32));
      }
      EXPECT_TRUE(fs.entryBytes(expected.used()).empty());
    }
  }
}

// Where names repeat, a path names the last entry of that name; an edit of an entry by its index
// changes that entry itself, as the free functions change a slot.
TEST(RunFileSystem, AnEditByIndexChangesThatEntryWhereNamesRepeat) {
  DiskBuilder disk(40);
  disk.addFile("ONE", pattern(300, 1));
  disk.addFile("TWO", pattern(300, 2));
  disk.addFile("ONE", pattern(300, 3));
  const Bytes bytes = disk.build();
  struct Case {
    const char* what;
    std::function<EditResult(FileSystem&)> viaInterface;
    std::function<void(DiskEdit&)> viaFunctions;
  };
  const std::vector<Case> cases = {
      {"the first ONE removed", [](FileSystem& fs) { return fs.removeAt(0, false); },
       [](DiskEdit& edit) {
         // The slot is chosen directly and not through find(), so it is certain which of the two
         // ONE entries goes.
         bool flags[kDirectoryEntries] = {};
         flags[0] = true;
         removeFiles(&edit, flags);
       }},
      {"the first ONE renamed", [](FileSystem& fs) { return fs.renameAt(0, "UNO"); },
       [](DiskEdit& edit) { EXPECT_TRUE(renameFile(&edit, 0, "UNO").ok()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d88::MemoryImage image = held(bytes);
    DiskEdit expected;
    ASSERT_TRUE(DiskEdit::load(image, &expected).ok());
    c.viaFunctions(expected);
    MemoryImageAccess access(image);
    RunFileSystem fs(access, &image);
    ASSERT_TRUE(c.viaInterface(fs).ok());
    ASSERT_TRUE(fs.commit().ok());
    // The two ONE files hold different patterns, so an edit that reached slot 2 instead of slot 0
    // would give other bytes and fail here.
    EXPECT_EQ(image.bytes(), expected.bytes());
  }
  d88::MemoryImage image = held(bytes);
  MemoryImageAccess access(image);
  RunFileSystem fs(access, &image);
  // The three entries have indexes 0 to 2, so these are the nearest ones outside on either side.
  // One file system serves all four calls, as a refusal must leave it unchanged.
  for (const std::int32_t outside : {-1, 3}) {
    EXPECT_EQ(fs.removeAt(outside, false).what, Refused::kNotFound);
    EXPECT_EQ(fs.renameAt(outside, "X").what, Refused::kNotFound);
  }
  EXPECT_FALSE(fs.changed());
}

}  // namespace
