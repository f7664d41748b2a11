// SPDX-License-Identifier: MIT
// A directory entry decoded and encoded: every one of its 32 bytes comes back, the fields are
// where the image builder (an independent writer of entries) puts them, and names are stored as
// the file system ends them.
#include "filesystem/runs/directory_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "imagebuilder/image_builder.h"

namespace {

TEST(DirectoryEntry, AnySlotDecodedAndEncodedGivesBackAll32Bytes) {
  std::mt19937 random(18);
  for (int round = 0; round < 2000; ++round) {
    std::uint8_t slot[kEntryBytes];
    for (std::uint8_t& byte : slot) {
      byte = static_cast<std::uint8_t>(random());
    }
    if (round % 4 == 0) {
      slot[1 + round % kNameBytes] = 0x0D;  // a name that ends early, bytes after its end
    }
    DirectoryEntry entry;
    decodeEntry(slot, 7, &entry);
    std::uint8_t again[kEntryBytes];
    std::memset(again, 0xA5, sizeof again);
    encodeEntry(entry, again);
    ASSERT_EQ(0, std::memcmp(slot, again, sizeof slot)) << "round " << round;
  }
}

TEST(DirectoryEntry, FieldsLieWhereTheImageBuilderWritesThem) {
  d88build::DirectoryEntry built = d88build::entryAt("GAME.BAS", 0x23, 0x0B, 0xBEEF);
  built.mode = 0x81;
  built.date[0] = 0x99;
  built.date[1] = 0x07;
  built.date[2] = 0x15;
  const d88build::Bytes bytes = d88build::entryBytes(built);
  DirectoryEntry entry;
  ASSERT_TRUE(directoryEntry(bytes.data(), 0, &entry));
  EXPECT_EQ(entry.mode, 0x81);
  EXPECT_STREQ(entry.name, "GAME.BAS");
  EXPECT_EQ(entry.size, 0xBEEF);
  EXPECT_EQ(entry.track, 0x23);
  EXPECT_EQ(entry.sector, 0x0B);
  EXPECT_EQ(entry.date[0], 0x99);
  EXPECT_EQ(entry.date[1], 0x07);
  EXPECT_EQ(entry.date[2], 0x15);

  DirectoryEntry made;
  made.mode = 0x81;
  ASSERT_TRUE(setEntryName(&made, "GAME.BAS", 8));
  made.size = 0xBEEF;
  made.track = 0x23;
  made.sector = 0x0B;
  std::memcpy(made.date, built.date, 3);
  std::uint8_t slot[kEntryBytes];
  std::memset(slot, 0x5A, sizeof slot);
  encodeEntry(made, slot);
  // The fields are where the builder puts them; the rest of a new entry is 0 (the builder pads
  // with spaces, as some disks do).
  const int fields[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 26, 27, 28, 30, 31};
  std::uint8_t expected[kEntryBytes] = {};
  for (const int offset : fields) {
    expected[offset] = bytes[static_cast<std::size_t>(offset)];
  }
  EXPECT_EQ(d88build::Bytes(slot, slot + kEntryBytes),
            d88build::Bytes(expected, expected + kEntryBytes));
}

TEST(DirectoryEntry, AModeByteOfZeroEndsTheDirectoryAndLeavesTheEntryAsItWas) {
  d88build::DirectoryEntry built = d88build::entryAt("X", 2, 1, 1);
  built.mode = 0;
  const d88build::Bytes bytes = d88build::entryBytes(built);
  DirectoryEntry entry;
  entry.size = 4321;
  EXPECT_FALSE(directoryEntry(bytes.data(), 0, &entry));
  EXPECT_EQ(entry.size, 4321);
}

TEST(DirectoryEntry, NamesAreStoredAsTheFileSystemEndsThem) {
  struct Case {
    std::string name;
    bool stored;
    std::string field;  // the 16 bytes of the name field, when stored
  };
  const std::string cr = "\r";
  const Case cases[] = {
      {"A", true, "A" + cr + std::string(14, '\0')},
      {"FIFTEEN.BYTES.X", true, "FIFTEEN.BYTES.X" + cr},
      {"SIXTEEN.BYTES.XY", true, "SIXTEEN.BYTES.XY"},  // a full field has no end mark
      {"SEVENTEEN.BYTES.Z", false, ""},
      {"", false, ""},
      {std::string("A\0B", 3), false, ""},
      {"A\rB", false, ""},
      {"\x83\x41.TXT", true, "\x83\x41.TXT" + cr + std::string(9, '\0')},  // bytes as they are
  };
  for (const Case& c : cases) {
    DirectoryEntry entry;
    std::memset(entry.nameField, 0x77, sizeof entry.nameField);
    const bool stored =
        setEntryName(&entry, c.name.data(), static_cast<std::int32_t>(c.name.size()));
    EXPECT_EQ(stored, c.stored) << c.name;
    const std::string field(reinterpret_cast<const char*>(entry.nameField), kNameBytes);
    EXPECT_EQ(field, c.stored ? c.field : std::string(kNameBytes, '\x77')) << c.name;
    if (c.stored) {
      EXPECT_EQ(std::string(entry.name), c.name);
      std::uint8_t slot[kEntryBytes] = {};
      entry.mode = 1;
      encodeEntry(entry, slot);
      DirectoryEntry back;
      ASSERT_TRUE(directoryEntry(slot, 0, &back));
      EXPECT_EQ(std::string(back.name), c.name);
    }
  }
}

}  // namespace
