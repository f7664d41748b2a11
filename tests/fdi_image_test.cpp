// SPDX-License-Identifier: MIT
// FDI files (diskimage/fdi_image): each drive type's disk read into D88 and written back byte for
// byte, a D88 disk written with the drive type its geometry and media byte call for, and a table
// of damaged headers, each refused naming the field and where it lies.
#include "diskimage/fdi_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_models.h"
#include "diskimage/memory_image.h"
#include "imagebuilder/format_builder.h"
#include "imagebuilder/image_builder.h"

namespace {

using d88::FormatFault;
using d88::FormatNote;
using d88::FormatNoteKind;
using d88::MemoryImage;
using d88build::Bytes;
using d88build::FdiFile;
using d88build::pattern;

FdiFile fdiOf(std::uint32_t type, std::uint32_t cylinders, std::uint32_t heads,
              std::uint32_t sectors, std::uint32_t size) {
  FdiFile file;
  file.driveType = type;
  file.cylinders = cylinders;
  file.heads = heads;
  file.sectors = sectors;
  file.sectorSize = size;
  file.data =
      pattern(static_cast<std::size_t>(cylinders) * heads * sectors * size, static_cast<int>(type));
  return file;
}

TEST(FdiImage, EachDriveTypeGoesToD88AndBackByteForByte) {
  struct Case {
    std::uint32_t type;
    std::uint32_t cylinders, heads, sectors, size;
    std::uint8_t media;
  };
  const Case cases[] = {
      {0x90, 77, 2, 8, 1024, 0x20}, {0x30, 80, 2, 18, 512, 0x20}, {0x10, 80, 2, 8, 512, 0x10},
      {0x10, 80, 2, 9, 512, 0x10},  {0x50, 40, 2, 16, 256, 0x00},
  };
  for (const Case& c : cases) {
    const Bytes fdi = d88build::fdiFile(fdiOf(c.type, c.cylinders, c.heads, c.sectors, c.size));
    std::vector<std::uint8_t> d88;
    std::vector<FormatNote> notes;
    ASSERT_TRUE(d88::fdiToD88(fdi.data(), fdi.size(), &d88, &notes).ok()) << c.type;
    EXPECT_TRUE(notes.empty()) << c.type;
    const MemoryImage image = MemoryImage::fromBytes(d88, 0).value;
    EXPECT_EQ(image.mediaType(), c.media) << c.type;
    // The sectors are the FDI's data in cylinder, head, sector order.
    const auto last =
        image.sector(static_cast<std::int32_t>(c.cylinders * c.heads - 1),
                     static_cast<std::int32_t>(c.cylinders - 1),
                     static_cast<std::int32_t>(c.heads - 1), static_cast<std::int32_t>(c.sectors),
                     c.size == 256   ? 1
                     : c.size == 512 ? 2
                                     : 3);
    ASSERT_TRUE(last.ok()) << c.type;
    EXPECT_TRUE(std::equal(last.value.data, last.value.data + last.value.size,
                           fdi.end() - static_cast<std::ptrdiff_t>(c.size)))
        << c.type;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(d88::fdiFromModel(d88::modelFromImage(image), &back, &notes).ok()) << c.type;
    EXPECT_EQ(back, fdi) << c.type;
  }
}

// The variants the notes list read as their disks; writing gives the usual value, and says so.
TEST(FdiImage, TheOtherDriveTypesAndHeaderSizesReadWithANote) {
  struct Case {
    std::uint32_t type;
    std::uint32_t headerSize;
    bool comment;  // a byte other than 0 in the header past its fields
    FormatNoteKind kind;
    std::int64_t count;
  };
  const Case cases[] = {
      {0xB0, 4096, false, FormatNoteKind::kDriveType, 0xB0},
      {0x90, 32, false, FormatNoteKind::kHeaderSize, 32},
      {0x90, 8192, false, FormatNoteKind::kHeaderSize, 8192},
      {0x90, 4096, true, FormatNoteKind::kHeaderSize, 4096},
  };
  for (const Case& c : cases) {
    FdiFile file = c.type == 0xB0 ? fdiOf(0xB0, 80, 2, 18, 512) : fdiOf(0x90, 77, 2, 8, 1024);
    file.headerSize = c.headerSize;
    Bytes fdi = d88build::fdiFile(file);
    if (c.comment) {
      fdi[100] = 'A';
    }
    std::vector<std::uint8_t> d88;
    std::vector<FormatNote> notes;
    ASSERT_TRUE(d88::fdiToD88(fdi.data(), fdi.size(), &d88, &notes).ok()) << c.type;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, c.kind);
    EXPECT_EQ(notes[0].count, c.count);
  }
  for (std::uint32_t type : {0x70u, 0xF0u, 0xD0u}) {
    const Bytes fdi =
        d88build::fdiFile(type == 0xD0 ? fdiOf(type, 40, 2, 16, 256) : fdiOf(type, 80, 2, 16, 256));
    std::vector<std::uint8_t> d88;
    std::vector<FormatNote> notes;
    ASSERT_TRUE(d88::fdiToD88(fdi.data(), fdi.size(), &d88, &notes).ok()) << type;
    EXPECT_EQ(MemoryImage::fromBytes(d88, 0).value.mediaType(), type == 0xD0 ? 0x00 : 0x10);
  }
}

// Every drive type the notes list, on a disk of each density: read where the drive could read
// that disk, else refused naming the drive type. A 2D type (a 48 tpi drive) on 80 cylinders
// would step past a 2D disk's 42; a 2DD type on 40 cylinders is a disk formatted short.
TEST(FdiImage, EachDriveTypeIsCheckedAgainstTheGeometry) {
  struct Geometry {
    const char* what;
    std::uint32_t cylinders, sectors, size;
    std::int32_t density;  // 0x20 2HD, 0x10 2DD, 0x00 2D
  };
  const Geometry geometries[] = {{"1.2 MB", 77, 8, 1024, 0x20},
                                 {"1.44 MB", 80, 18, 512, 0x20},
                                 {"640 KB", 80, 16, 256, 0x10},
                                 {"320 KB", 40, 16, 256, 0x00}};
  struct Type {
    std::uint32_t type;
    std::int32_t density;
  };
  const Type types[] = {{0x90, 0x20}, {0x30, 0x20}, {0xB0, 0x20}, {0x10, 0x10},
                        {0x70, 0x10}, {0xF0, 0x10}, {0x50, 0x00}, {0xD0, 0x00}};
  for (const Geometry& g : geometries) {
    for (const Type& t : types) {
      const bool readable = t.density == 0x20   ? g.density == 0x20
                            : t.density == 0x10 ? g.density != 0x20
                                                : g.density == 0x00;
      const Bytes fdi = d88build::fdiFile(fdiOf(t.type, g.cylinders, 2, g.sectors, g.size));
      std::vector<std::uint8_t> d88;
      std::vector<FormatNote> notes;
      const d88::FormatStatus status = d88::fdiToD88(fdi.data(), fdi.size(), &d88, &notes);
      const std::string what = std::string(g.what) + " as type " + std::to_string(t.type);
      if (readable) {
        ASSERT_TRUE(status.ok()) << what;
        EXPECT_EQ(MemoryImage::fromBytes(d88, 0).value.mediaType(), t.density) << what;
        continue;
      }
      EXPECT_EQ(status.fault, FormatFault::kMismatch) << what;
      EXPECT_STREQ(status.field, "drive type") << what;
      EXPECT_EQ(status.offset, 4) << what;
      EXPECT_TRUE(d88.empty()) << what;
    }
  }
}

TEST(FdiImage, ADiskOfAnyRegularGeometryIsWrittenWithItsDriveType) {
  struct Case {
    int cylinders, heads, sectors;
    std::uint8_t n, media;
    std::uint32_t type;
  };
  const Case cases[] = {
      {77, 2, 8, 3, 0x20, 0x90},  {80, 2, 18, 2, 0x20, 0x30}, {80, 2, 16, 1, 0x10, 0x10},
      {40, 2, 16, 1, 0x00, 0x50}, {80, 1, 9, 2, 0x10, 0x10},
  };
  for (const Case& c : cases) {
    const d88::DiskModel disk = d88test::regularDisk(c.cylinders, c.heads, c.sectors, c.n, c.media);
    std::vector<std::uint8_t> fdi;
    std::vector<FormatNote> notes;
    ASSERT_TRUE(d88::fdiFromModel(disk, &fdi, &notes).ok()) << c.type;
    ASSERT_GE(fdi.size(), 4096u);
    EXPECT_EQ(d88::readLe32(fdi.data() + 0), 0u);
    EXPECT_EQ(d88::readLe32(fdi.data() + 4), c.type);
    EXPECT_EQ(d88::readLe32(fdi.data() + 8), 4096u);
    EXPECT_EQ(d88::readLe32(fdi.data() + 12), fdi.size() - 4096);
    EXPECT_EQ(d88::readLe32(fdi.data() + 16), 128u << c.n);
    EXPECT_EQ(d88::readLe32(fdi.data() + 20), static_cast<std::uint32_t>(c.sectors));
    EXPECT_EQ(d88::readLe32(fdi.data() + 24), static_cast<std::uint32_t>(c.heads));
    EXPECT_EQ(d88::readLe32(fdi.data() + 28), static_cast<std::uint32_t>(c.cylinders));
    std::vector<std::uint8_t> d88;
    ASSERT_TRUE(d88::fdiToD88(fdi.data(), fdi.size(), &d88, &notes).ok());
    const d88::DiskModel back = d88::modelFromImage(MemoryImage::fromBytes(d88, 0).value);
    EXPECT_EQ(d88test::firstDifference(disk, back), "") << c.type;
  }
}

TEST(FdiImage, AnIrregularDiskIsRefusedNamingItsFirstBrokenTrack) {
  d88::DiskModel disk = d88test::regularDisk(77, 2, 8, 3, 0x20);
  disk.tracks[37].sectors.pop_back();
  std::vector<std::uint8_t> fdi = {7};
  std::vector<FormatNote> notes;
  const d88::FormatStatus status = d88::fdiFromModel(disk, &fdi, &notes);
  EXPECT_EQ(status.fault, FormatFault::kCannotHold);
  EXPECT_EQ(status.track, 37);
  EXPECT_EQ(fdi, std::vector<std::uint8_t>{7});
}

TEST(FdiImage, DamagedFilesAreRefusedNamingTheField) {
  struct Case {
    const char* what;
    void (*field)(FdiFile*);  // a change to a field before the file is laid out, or
    void (*bytes)(Bytes*);    // a change to the bytes after
    FormatFault fault;
    const char* name;
    std::int64_t offset;
  };
  const Case cases[] = {
      {"a header of 31 bytes", nullptr, [](Bytes* b) { b->resize(31); }, FormatFault::kTooShort,
       "header", 0},
      {"a reserved field that is not 0", [](FdiFile* f) { f->reserved = 1; }, nullptr,
       FormatFault::kBadValue, "reserved field", 0},
      {"a drive type the notes don't list", [](FdiFile* f) { f->driveType = 0x20; }, nullptr,
       FormatFault::kBadValue, "drive type", 4},
      {"a header size below the fields", nullptr,
       [](Bytes* b) { d88::writeLe32(b->data() + 8, 16); }, FormatFault::kBadValue, "header size",
       8},
      {"a header size past the end", nullptr,
       [](Bytes* b) { d88::writeLe32(b->data() + 8, 0x7FFFFFF0); }, FormatFault::kOutside,
       "header size", 8},
      {"a sector size of 1000", [](FdiFile* f) { f->sectorSize = 1000; }, nullptr,
       FormatFault::kBadValue, "sector size", 16},
      {"no sectors", [](FdiFile* f) { f->sectors = 0; }, nullptr, FormatFault::kBadValue, "sectors",
       20},
      {"three heads", [](FdiFile* f) { f->heads = 3; }, nullptr, FormatFault::kBadValue, "heads",
       24},
      {"83 cylinders of two heads", [](FdiFile* f) { f->cylinders = 83; }, nullptr,
       FormatFault::kBadValue, "cylinders", 28},
      {"a data size that is not the geometry's", [](FdiFile* f) { f->dataSize = 1024; }, nullptr,
       FormatFault::kMismatch, "data size", 12},
      {"the last sector cut short", nullptr, [](Bytes* b) { b->pop_back(); },
       FormatFault::kTooShort, "sectors", 4096},
      {"a byte after the data", nullptr, [](Bytes* b) { b->push_back(0); }, FormatFault::kMismatch,
       "file size", -1},
      {"a 2DD drive type on 1.2 MB tracks", [](FdiFile* f) { f->driveType = 0x10; }, nullptr,
       FormatFault::kMismatch, "drive type", 4},
  };
  for (const Case& c : cases) {
    FdiFile file = fdiOf(0x90, 77, 2, 8, 1024);
    if (c.field != nullptr) {
      c.field(&file);
    }
    Bytes fdi = d88build::fdiFile(file);
    if (c.bytes != nullptr) {
      c.bytes(&fdi);
    }
    std::vector<std::uint8_t> d88 = {9};
    std::vector<FormatNote> notes;
    const d88::FormatStatus status = d88::fdiToD88(fdi.data(), fdi.size(), &d88, &notes);
    EXPECT_EQ(status.fault, c.fault) << c.what;
    EXPECT_STREQ(status.field, c.name) << c.what;
    EXPECT_EQ(status.offset, c.offset) << c.what;
    EXPECT_EQ(d88, std::vector<std::uint8_t>{9}) << c.what;
  }
}

}  // namespace
