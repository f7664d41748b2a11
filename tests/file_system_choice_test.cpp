// SPDX-License-Identifier: MIT
// The choice of file system every program makes: what the disk holds, or what -F names.
#include "view/file_system_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "filesystem/memory_image_access.h"
#include "imagebuilder/image_builder.h"
#include "tests/fat_tree.h"

namespace {

using d88build::Bytes;

struct ChoiceCase {
  const char* name;
  Bytes disk;
  FileSystemWanted wanted;
  FileSystemKind kind;
};

Bytes runDisk() {
  d88build::DiskBuilder builder(4);
  builder.addFile("ONE", Bytes(300, 1));
  return builder.build();
}

Bytes noDirectory() {
  d88build::DiskBuilder builder(4);
  builder.addFile("ONE", Bytes(300, 1));
  builder.dropSector(1, 9);
  return builder.build();
}

TEST(FileSystemChoice, TakesWhatTheDiskHoldsOrWhatIsAsked) {
  const ChoiceCase cases[] = {
      {"run disk", runDisk(), FileSystemWanted::kFound, FileSystemKind::kRuns},
      {"run disk, -F runs", runDisk(), FileSystemWanted::kRuns, FileSystemKind::kRuns},
      {"run disk, -F fat", runDisk(), FileSystemWanted::kFat, FileSystemKind::kNone},
      {"2HD FAT", fattest::treeDisk(FatDisk::k2HD), FileSystemWanted::kFound, FileSystemKind::kFat},
      {"2DD FAT", fattest::blankDisk(FatDisk::k2DD), FileSystemWanted::kFound,
       FileSystemKind::kFat},
      {"2DD9 FAT", fattest::blankDisk(FatDisk::k2DD9), FileSystemWanted::kFound,
       FileSystemKind::kFat},
      {"1.44 FAT", fattest::blankDisk(FatDisk::k1440), FileSystemWanted::kFat,
       FileSystemKind::kFat},
      // The run file system's reads then say what they make of it.
      {"2HD FAT, -F runs", fattest::blankDisk(FatDisk::k2HD), FileSystemWanted::kRuns,
       FileSystemKind::kRuns},
      {"no directory, no FAT", noDirectory(), FileSystemWanted::kFound, FileSystemKind::kNone},
      {"no tracks", d88build::ImageBuilder().build(), FileSystemWanted::kFound,
       FileSystemKind::kNone},
  };
  for (const ChoiceCase& c : cases) {
    d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(c.disk, 0);
    ASSERT_TRUE(image.ok()) << c.name;
    MemoryImageAccess access(image.value);
    const FileSystemChoice choice = chooseFileSystem(access, c.wanted);
    EXPECT_EQ(fileSystemName(choice.kind), std::string(fileSystemName(c.kind))) << c.name;
    EXPECT_EQ(std::string(noFileSystemReason(choice)).empty(), c.kind != FileSystemKind::kNone)
        << c.name;
    // The choice hands out the file system it names, listing what the disk holds.
    ChosenFileSystem chosen(access, choice, &image.value);
    ASSERT_EQ(chosen.get() == nullptr, c.kind == FileSystemKind::kNone) << c.name;
    if (chosen.get() != nullptr) {
      EXPECT_EQ(chosen.get()->kind(), c.kind) << c.name;
    }
  }
  d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(runDisk(), 0);
  MemoryImageAccess access(image.value);
  ChosenFileSystem runs(access, chooseFileSystem(access, FileSystemWanted::kFound), &image.value);
  ASSERT_EQ(runs.get()->entries().size(), 1u);
  EXPECT_EQ(runs.get()->entries()[0].path, "ONE");
  EXPECT_TRUE(runs.get()->remove("ONE", false).ok());
}

TEST(FileSystemChoice, OptionTakesOnlyItsTwoWords) {
  const struct {
    const char* text;
    bool ok;
    FileSystemWanted wanted;
  } cases[] = {{"runs", true, FileSystemWanted::kRuns},
               {"fat", true, FileSystemWanted::kFat},
               {"FAT", false, FileSystemWanted::kFound},
               {"fat12", false, FileSystemWanted::kFound},
               {"", false, FileSystemWanted::kFound}};
  for (const auto& c : cases) {
    FileSystemWanted wanted = FileSystemWanted::kFound;
    EXPECT_EQ(parseFileSystemName(c.text, &wanted), c.ok) << c.text;
    EXPECT_EQ(static_cast<int>(wanted), static_cast<int>(c.wanted)) << c.text;
  }
}

}  // namespace
