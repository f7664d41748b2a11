// SPDX-License-Identifier: MIT
// Choosing entries by name through the FileSystem interface: on the run file system a name is its
// bytes ("abc" and "ABC" are two files, a '/' is a byte of a name, and a name may repeat), on FAT
// the ASCII letters of either case are alike and a path goes name by name.
#include "tool/entry_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/memory_image_access.h"
#include "filesystem/runs/run_file_system.h"
#include "imagebuilder/image_builder.h"
#include "tests/fat_disk.h"
#include "view/fat_entry_line.h"

namespace {

using d88build::Bytes;

TEST(EntrySelection, EachFileSystemsNamesAreMatchedByItsOwnRule) {
  d88build::DiskBuilder runs(40);
  for (const char* name : {"ONE", "abc", "ABC", "A/B", "ONE"}) {
    runs.addFile(name, d88build::pattern(10, 1));
  }
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(runs.build(), 0);
  ASSERT_TRUE(image.ok());
  MemoryImageAccess access(image.value);
  RunFileSystem flat(access, &image.value);

  auto fat = fattest::openDisk(fattest::blankDisk(FatDisk::k2DD9));
  ASSERT_NE(fat->fs, nullptr);
  const FileStamp stamp = fattest::stampOf(2020, 1, 2, 3, 4, 6);
  ASSERT_TRUE(fat->fs->makeDirectory("SUB", stamp).ok());
  ASSERT_TRUE(fat->fs->put("SUB", "ABC", nullptr, 0, stamp, false).ok());
  ASSERT_TRUE(fat->fs->put("", "ONE", nullptr, 0, stamp, false).ok());

  struct Case {
    FileSystem* fs;
    const char* name;
    std::vector<bool> chosen;  // one flag an entry
    std::int32_t named;        // entryNamed's answer
    std::int32_t at;           // fatEntryAt's
  };
  const std::vector<Case> cases = {
      {&flat, "abc", {false, true, false, false, false}, 1, 1},
      {&flat, "ABC", {false, false, true, false, false}, 2, 2},
      {&flat, "ONE", {true, false, false, false, true}, 4, 0},
      {&flat, "one", {false, false, false, false, false}, -1, -1},
      {&flat, "A/B", {false, false, false, true, false}, 3, 3},
      {&flat, "[a]*", {false, true, false, false, false}, -1, -1},
      {fat->fs.get(), "sub/abc", {false, true, false}, 1, 1},
      {fat->fs.get(), "one", {false, false, true}, 2, 2},
      {fat->fs.get(), "S*", {true, true, false}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> matched;
    std::int32_t ambiguous = -1;
    std::int32_t stored = -1;
    std::int32_t byLong = -1;
    EXPECT_EQ(selectEntries(*c.fs, {c.name}, NameMatching::kBytes, &matched, &ambiguous, &stored,
                            &byLong),
              c.chosen);
    EXPECT_EQ(ambiguous, -1);
    std::int32_t other = 7;
    EXPECT_EQ(entryNamed(*c.fs, c.name, NameMatching::kBytes, &other), c.named);
    EXPECT_EQ(other, -1);
    EXPECT_EQ(fatEntryAt(*c.fs, c.name), c.at);
  }
}

}  // namespace
