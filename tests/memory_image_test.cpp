// SPDX-License-Identifier: MIT
// The in-memory image against the streaming reader: the same images, the same tracks, the same
// sectors, and the file's own bytes back; writes that change the sector's data and nothing else;
// blank images that the streaming reader reads as formatted disks.
#include "diskimage/memory_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "diskimage/disk_image.h"
#include "imagebuilder/image_builder.h"
#include "tests/opened_image.h"

namespace {

using d88::BlankFormat;
using d88::ImageError;
using d88::MemoryImage;
using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::Sector;

// Checks MemoryImage in two ways: against worked-out byte offsets and error codes, and against
// DiskImage reading the same bytes from a temporary file. In the random test, oddImage makes one
// image, oddFile joins up to three and may change the end, and expectAgreement walks the result
// through both readers. They share one generator by reference, so adding or moving a draw changes
// the files made after it. load is the common way to an image; it uses EXPECT, so a refused image
// is recorded as a failure while the result's value is still returned.
MemoryImage load(const Bytes& bytes, std::int32_t index = 0) {
  d88::ImageResult<MemoryImage> loaded = MemoryImage::fromBytes(bytes, index);
  EXPECT_TRUE(loaded.ok()) << static_cast<int>(loaded.error);
  return loaded.value;
}

// One image that goes wrong in the ways images do: duplicate IDs, sector counts of 0, odd or
// 65535, data size fields that lie both ways, bytes between records and after tracks that no
// record covers, entries that alias a track, point into one, or past the size field, uninterpreted
// header and record bytes that are not 0, and a size field that lies.
Bytes oddImage(std::mt19937& random) {
  // Both bounds are inclusive, so pick(0, 3) == 0 is a one in four chance. The distribution is
  // made anew on each call, which leaves the generator as the only state.
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto byte = [&] { return static_cast<std::uint8_t>(pick(0, 255)); };
  ImageBuilder image;
  std::string name;
  // Up to 17 bytes, the whole name field including byte 16, with 0 bytes possible in the middle,
  // so both readers must end the name at the same place.
  for (int i = pick(0, 17); i > 0; --i) {
    name.push_back(static_cast<char>(pick(0, 3) == 0 ? 0 : pick(1, 255)));
  }
  image.name(name).mediaType(byte()).writeProtected(pick(0, 1) == 1);
  // Offset 16 is the last byte of the name field; 17 to 25 are the reserved bytes before the
  // write-protect flag at 26.
  for (int offset = 16; offset < 26; ++offset) {
    if (pick(0, 2) == 0) {
      image.headerByte(offset, byte());
    }
  }
  std::vector<std::uint32_t> recordOffsets;
  // Offset, from the start of the image, at which the next record will be laid. The first one
  // follows the 688-byte header: 32 bytes of fields and 164 track entries of 4 bytes. It has to
  // advance by exactly what is handed to the builder, or the offsets picked further down would
  // miss their targets.
  std::uint32_t at = 688;
  for (int k = pick(0, 10); k > 0; --k) {
    const int track = pick(0, 11);
    const int records = pick(0, 20);
    std::vector<Sector> sectors;
    for (int i = 0; i < records; ++i) {
      Sector s;
      s.c = static_cast<std::uint8_t>(pick(0, 9) == 0 ? byte() : track / 2);
      s.h = static_cast<std::uint8_t>(track % 2);
      s.r = static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(1, 4) : i + 1);  // duplicates
      s.n = static_cast<std::uint8_t>(pick(0, 7) == 0 ? pick(0, 3) : 1);
      // Kind 0 ends a search early, 1 gives a count that may fall short of the real one or exceed
      // it by up to 3, 2 is the largest count the field holds, and 3 to 9, seven cases in ten, are
      // truthful.
      const int kind = pick(0, 9);
      s.count = static_cast<std::uint16_t>(kind == 0   ? 0
                                           : kind == 1 ? pick(1, records + 3)
                                           : kind == 2 ? 65535
                                                       : records);
      s.density = pick(0, 4) == 0 ? 0x40 : 0;
      s.deleted = pick(0, 4) == 0 ? 0x10 : 0;
      s.status = pick(0, 4) == 0 ? byte() : 0;
      // Four times in five the length agrees with the size code, such as 256 bytes for n = 1.
      // Otherwise it is 0 to 600 bytes whatever the code says, so the readers cannot take the
      // length from n.
      s.data.resize(static_cast<std::size_t>(pick(0, 4) == 0 ? pick(0, 600) : 128 << s.n));
      for (std::uint8_t& b : s.data) {
        b = byte();
      }
      if (pick(0, 12) == 0) {
        // Less than follows (the rest is read as the next header) or more (the next record's
        // bytes are this one's data).
        s.dataSize = static_cast<std::uint16_t>(pick(0, 700));
      }
      recordOffsets.push_back(at);
      // Counts the bytes really stored, not the dataSize field, which may have been given a false
      // value just above.
      at += static_cast<std::uint32_t>(16 + s.data.size());
      sectors.push_back(s);
    }
    image.track(track, sectors);
    if (pick(0, 2) == 0) {
      Bytes filler(static_cast<std::size_t>(pick(1, 300)));
      for (std::uint8_t& b : filler) {
        b = byte();
      }
      // Track index -1 names no entry of the table, so the filler takes up space in the image
      // without a track being pointed at it.
      image.rawTrack(-1, filler);
      at += static_cast<std::uint32_t>(filler.size());
    }
  }
  // These overrides come after the tracks are laid, when at is the end of the track data and
  // recordOffsets is complete. The index covers the full table, 0 to 163, so a track made above
  // can lose its own entry too.
  for (int k = pick(0, 3); k > 0; --k) {
    const int track = pick(0, 163);
    switch (pick(0, 2)) {
      case 0:
        if (!recordOffsets.empty()) {
          // Any record's start will do, so the entry may share a track from its beginning or join
          // it at a later record.
          image.trackOffset(track, recordOffsets[static_cast<std::size_t>(
                                       pick(0, static_cast<int>(recordOffsets.size()) - 1))]);
        }
        break;
      case 1:
        // From 1 up to the end of the data: the entry can land inside the header, in the middle of
        // a record, or exactly at the end.
        image.trackOffset(track, static_cast<std::uint32_t>(pick(1, static_cast<int>(at))));
        break;
      default:
        image.trackOffset(track, at + static_cast<std::uint32_t>(pick(1, 100)));  // past it
    }
  }
  if (pick(0, 5) == 0) {
    // The lower bound of 688 puts the next image at least a full header further on. A smaller
    // value than the truth makes track data read as the next header; a larger one skips up to 50
    // bytes beyond the end.
    image.sizeField(static_cast<std::uint32_t>(pick(688, static_cast<int>(at) + 50)));
  }
  return image.build();
}

// A file of one to three such images, with trailing bytes too few for a header, or cut short.
Bytes oddFile(std::mt19937& random) {
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<Bytes> images;
  for (int k = pick(1, 3); k > 0; --k) {
    images.push_back(oddImage(random));
  }
  Bytes bytes = d88build::concat(images);
  // Case 0 appends 1 to 687 bytes, case 1 cuts the file, and 2 and 3 leave it whole, so half of
  // the files are not touched here.
  switch (pick(0, 3)) {
    case 0:
      for (int k = pick(1, 687); k > 0; --k) {
        bytes.push_back(static_cast<std::uint8_t>(random()));
      }
      break;
    case 1:
      // At least 688 bytes stay, enough for the first header. The callers rely on this: they
      // require image 0 to load and the streaming reader to count at least one image.
      bytes.resize(static_cast<std::size_t>(pick(688, static_cast<int>(bytes.size()))));
      break;
    default:
      break;
  }
  return bytes;
}

// Every image of the file, through the in-memory image and through the streaming reader: the
// header fields, each track's usability and records, and every sector the records name (and a
// few IDs no record has) give the same results and bytes.
void expectAgreement(const Bytes& bytes, std::mt19937& random, const std::string& where) {
  // Holds both ID lists and sector data. readSector below is told it may store 65535 bytes here,
  // so the array must not become smaller than that.
  static std::uint8_t streamed[4 * MemoryImage::kMaxTrackRecords];
  // Declared before the reader so that it is destroyed after it, and the file outlasts the
  // reader's use of it.
  d88build::TempFile file(bytes);
  d88::DiskImage reader;
  ASSERT_TRUE(reader.open(file.path())) << where;
  ASSERT_GE(reader.imageCount(), 1) << where;
  for (std::int32_t k = 0; k < reader.imageCount(); ++k) {
    ASSERT_TRUE(reader.selectImage(k)) << where;
    const MemoryImage image = load(bytes, k);
    ASSERT_EQ(image.imageCount(), reader.imageCount()) << where;
    EXPECT_EQ(image.imageStart(), reader.imageStart()) << where;
    EXPECT_EQ(image.imageSize(), reader.imageSize()) << where;
    EXPECT_EQ(image.diskName(), reader.diskName()) << where;
    EXPECT_EQ(image.mediaType(), reader.mediaType()) << where;
    // Starts and ends one outside the table's indexes 0 to 163, so that both readers must also
    // treat -1 and 164 alike.
    for (std::int32_t t = -1; t <= 164; ++t) {
      ASSERT_EQ(image.trackPresent(t), reader.trackPresent(t)) << where << " track " << t;
      const std::vector<d88::TrackRecord> records = image.trackRecords(t);
      // The result is a byte count, four for each record listed: a track of 16 records gives 64.
      const std::int32_t listed = reader.readTrackIds(t, streamed, sizeof streamed);
      ASSERT_EQ(4 * static_cast<std::int32_t>(records.size()), listed) << where << " track " << t;
      std::vector<std::uint8_t> ids;
      for (const d88::TrackRecord& record : records) {
        ids.insert(ids.end(), {record.c, record.h, record.r, record.n});
      }
      ASSERT_EQ(ids, Bytes(streamed, streamed + listed)) << where << " track " << t;
      std::vector<std::array<int, 4>> wanted;
      for (const d88::TrackRecord& record : records) {
        wanted.push_back({record.c, record.h, record.r, record.n});
      }
      for (int extra = 0; extra < 3; ++extra) {
        // Track 7 asks for cylinder 3, head 1 and a sector number from 0 to 19. For track -1 the
        // division gives cylinder 0 and head -1, an ID outside the byte range.
        wanted.push_back({t / 2, t % 2, static_cast<int>(random() % 20), 1});
      }
      for (const std::array<int, 4>& id : wanted) {
        const d88::ImageResult<d88::SectorData> held = image.sector(t, id[0], id[1], id[2], id[3]);
        const std::int32_t got = reader.readSector(t, id[0], id[1], id[2], id[3], streamed, 65535);
        // readSector answers with a size alone, so an error from the in-memory image is counted as
        // 0. The reason for a refusal is therefore not compared here; the tests of single cases
        // below check the error codes.
        ASSERT_EQ(held.ok() ? held.value.size : 0, got)
            << where << " track " << t << " sector " << id[2];
        if (got > 0) {
          ASSERT_EQ(std::memcmp(held.value.data, streamed, static_cast<std::size_t>(got)), 0)
              << where << " track " << t << " sector " << id[2];
        }
      }
    }
  }
  // Asked after all the reads, because a failed file access could otherwise pass for a sector that
  // is merely absent.
  ASSERT_FALSE(reader.ioError()) << where;
}

TEST(MemoryImage, RandomFilesComeBackByteForByteAndReadAsTheStreamingReaderReadsThem) {
  // The fixed seed makes a failing round repeatable, and the round number in each message tells
  // which file it was.
  std::mt19937 random(20261223);
  for (int round = 0; round < 300; ++round) {
    const Bytes bytes = oddFile(random);
    const std::string where = "round " + std::to_string(round);
    {
      d88::ImageResult<MemoryImage> loaded = MemoryImage::fromBytes(bytes, 0);
      ASSERT_TRUE(loaded.ok()) << where;
      // bytes() is compared with the whole file, including other images and trailing bytes,
      // although image 0 alone was selected.
      ASSERT_EQ(loaded.value.bytes(), bytes) << where;
    }
    expectAgreement(bytes, random, where);
    // An ASSERT inside expectAgreement returns from that helper only, so the test has to look for
    // the failure itself before going on.
    if (HasFailure()) {
      return;
    }
    // A write of one sector, where the image allows it: the other bytes stay, and the two readers
    // still agree on what the changed file holds.
    MemoryImage image = load(bytes, 0);
    // Walks the tracks until one write is accepted, then stops. A file in which no sector can be
    // written simply has no write checked.
    for (std::int32_t t = 0; t < 164; ++t) {
      const std::vector<d88::TrackRecord> records = image.trackRecords(t);
      if (records.empty()) {
        continue;
      }
      // The search's first record with the ID is the one written, which need not be this one.
      const d88::TrackRecord& record = records[random() % records.size()];
      const d88::ImageResult<d88::SectorData> found =
          image.sector(t, record.c, record.h, record.r, record.n);
      if (!found.ok()) {
        continue;
      }
      // The sector's data pointer points into the image's own byte array, so the difference is an
      // offset in the file. It is taken before the write, along with the size, and the check
      // afterwards needs neither the pointer nor a second search.
      const std::size_t dataAt = static_cast<std::size_t>(found.value.data - image.bytes().data());
      const std::size_t size = static_cast<std::size_t>(found.value.size);
      Bytes data(size);
      for (std::uint8_t& b : data) {
        b = static_cast<std::uint8_t>(random());
      }
      // A refusal is no failure here: the ID may occur twice or the data may be cut off by the end
      // of the file. Since the loop goes on with the same image and later compares it with the
      // original bytes, a refused write must have changed nothing.
      if (!image
               .writeSector(t, record.c, record.h, record.r, record.n, data.data(),
                            found.value.size)
               .ok()) {
        continue;
      }
      const Bytes& written = image.bytes();
      ASSERT_EQ(written.size(), bytes.size()) << where;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool inSector = i >= dataAt && i < dataAt + size;
        ASSERT_EQ(written[i], inSector ? data[i - dataAt] : bytes[i]) << where << " byte " << i;
      }
      // Goes through the whole file again, since the new data may lie under another track's entry
      // and now be read as different records.
      expectAgreement(written, random, where + " after a write");
      break;
    }
  }
}

TEST(MemoryImage, WrittenSectorIsReadBackByTheStreamingReaderAndNothingElseChanges) {
  // The second image of a file of three, with reserved header bytes and record bytes that are
  // not 0 and trailing bytes: the write must reach exactly its sector.
  std::vector<Sector> track = d88build::standardTrack(5, 7);
  // Index 3 is the record with sector number 4, the one written below, so its own header bytes are
  // among those that must survive.
  track[3].status = 0xA0;
  track[3].density = 0x40;
  const Bytes second = ImageBuilder()
                           .name("SECOND")
                           .headerByte(20, 0x5A)
                           .track(5, track)
                           .track(6, d88build::standardTrack(6))
                           .build();
  // The first image also has a track 5 with the same IDs, so a write that went to the wrong image
  // would find a sector there and show up in the comparison.
  Bytes bytes = d88build::concat({ImageBuilder().track(5, d88build::standardTrack(5)).build(),
                                  second, ImageBuilder().build(), Bytes(100, 0xC3)});
  MemoryImage image = load(bytes, 1);
  const Bytes data = d88build::pattern(256, 9);
  // Track 5 is cylinder 2, head 1; size code 1 stands for 256 bytes, which the given size has to
  // match.
  ASSERT_TRUE(image.writeSector(5, 2, 1, 4, 1, data.data(), 256).ok());
  const std::vector<d88::TrackRecord> records = image.trackRecords(5);
  ASSERT_EQ(records.size(), 16u);
  const std::size_t dataAt = static_cast<std::size_t>(records[3].dataAt());
  // Three records of 16 + 256 = 272 bytes come before it, so the data begins 688 + 816 + 16 = 1520
  // bytes into the image. Adding imageStart shows that dataAt counts from the start of the file.
  EXPECT_EQ(dataAt, static_cast<std::size_t>(image.imageStart()) + 688 + 3 * 272 + 16);
  const Bytes& written = image.bytes();
  ASSERT_EQ(written.size(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i < dataAt || i >= dataAt + 256) {
      ASSERT_EQ(written[i], bytes[i]) << "byte " << i;
    }
  }
  d88build::TempFile file(written);
  d88::DiskImage reader;
  ASSERT_TRUE(reader.open(file.path()) && reader.selectImage(1));
  std::uint8_t got[256];
  ASSERT_EQ(reader.readSector(5, 2, 1, 4, 1, got, 256), 256);
  EXPECT_EQ(std::memcmp(got, data.data(), 256), 0);
  ASSERT_EQ(reader.readSector(5, 2, 1, 5, 1, got, 256), 256);
  EXPECT_EQ(got[0], 7 + 5);  // its neighbour is as it was
}

// Track 1's entry points into the data of track 0's sector: what is written there is what
// track 1's records are then read from, by both readers.
TEST(MemoryImage, WriteIntoBytesAnotherTrackIsReadFromChangesThatTrack) {
  Sector s;
  s.count = 1;
  s.data.assign(256, 0);
  // 688 + 16 = 704 is the first data byte of track 0's only record, just behind its 16-byte
  // header.
  MemoryImage image = load(ImageBuilder().track(0, {s}).trackOffset(1, 688 + 16).build());
  // The data is still all 0, so what track 1 reads as a record header has a sector count of 0. The
  // track is there but the sector is not, hence kSectorAbsent and not kTrackAbsent.
  EXPECT_EQ(image.sector(1, 0, 1, 5, 0).error, ImageError::kSectorAbsent);
  Sector inner;
  inner.h = 1;
  inner.r = 5;
  inner.n = 0;
  inner.count = 1;
  inner.data = d88build::pattern(8, 3);
  Bytes data = d88build::sectorRecord(inner);
  // The inner record takes 16 + 8 = 24 bytes; the padding brings it to the 256 that the outer
  // sector holds, as a write of any other size is refused.
  data.resize(256, 0);
  ASSERT_TRUE(image.writeSector(0, 0, 0, 1, 1, data.data(), 256).ok());
  const d88::ImageResult<d88::SectorData> moved = image.sector(1, 0, 1, 5, 0);
  ASSERT_TRUE(moved.ok());
  // The length comes from the record's data size field. Size code 0 alone would have meant 128
  // bytes.
  ASSERT_EQ(moved.value.size, 8);
  EXPECT_EQ(Bytes(moved.value.data, moved.value.data + 8), inner.data);
  std::mt19937 random(1);
  expectAgreement(image.bytes(), random, "after the write");
}

TEST(MemoryImage, RefusedWritesChangeNothing) {
  std::vector<Sector> track = d88build::standardTrack(0, 0, 1, 4);
  track[2].r = 2;  // two records with ID (0, 0, 2, 1)
  // Serves as the pattern for the two records added to this track and for the separate image at
  // the end of the test.
  Sector cut;
  cut.r = 9;
  cut.count = 6;
  cut.data.assign(256, 1);
  Sector zero = cut;  // after it, the sector search has ended
  zero.r = 8;
  zero.count = 0;
  // The track ends up with 4 + 2 = 6 records. The counts say so, which leaves the 0 in the added
  // record as the reason the search stops before sector 7.
  for (Sector& s : track) {
    s.count = 6;
  }
  track.push_back(zero);
  Sector later = cut;
  later.r = 7;
  track.push_back(later);
  Bytes bytes = ImageBuilder().track(0, track).trackOffset(2, 0xFFFFFF).build();
  bytes.resize(bytes.size() - 1);  // the last record's data is cut off by the end of the file
  // Cylinder and head are 0 in all rows and are passed as constants below, so a row names just the
  // parts that vary.
  struct Case {
    const char* what;
    std::int32_t track, r, n, size;
    ImageError error;
  } const cases[] = {
      {"track index out of range", 164, 1, 1, 256, ImageError::kTrackAbsent},
      {"track entry of 0", 1, 1, 1, 256, ImageError::kTrackAbsent},
      {"track entry past the image", 2, 1, 1, 256, ImageError::kTrackAbsent},
      {"no such ID", 0, 5, 1, 256, ImageError::kSectorAbsent},
      {"size code differs", 0, 1, 2, 256, ImageError::kSectorAbsent},
      {"only past a record whose sector count is 0", 0, 7, 1, 256, ImageError::kSectorAbsent},
      {"two records with the ID", 0, 2, 1, 256, ImageError::kSectorAmbiguous},
      {"fewer bytes than the sector holds", 0, 1, 1, 255, ImageError::kSizeMismatch},
      {"more bytes than the sector holds", 0, 1, 1, 257, ImageError::kSizeMismatch},
  };
  // Longer than the largest size in the table, 257, so that the oversized request does not itself
  // run past the buffer.
  const Bytes data(300, 0xEE);
  for (const Case& c : cases) {
    // Loaded afresh for each row, so a change made by one case cannot hide or cause a failure in
    // the next.
    MemoryImage image = load(bytes);
    EXPECT_EQ(image.writeSector(c.track, 0, 0, c.r, c.n, data.data(), c.size).error, c.error)
        << c.what;
    EXPECT_EQ(image.bytes(), bytes) << c.what;
  }
  // The record whose data the file cuts off: the search passes it only after the count-0 one,
  // so it is made reachable in its own image.
  Sector last = cut;
  // With a count of 1 the search ends after this record and does not go on into the cut end of the
  // file.
  last.count = 1;
  Bytes shortFile = ImageBuilder().track(0, {last}).build();
  shortFile.pop_back();
  MemoryImage image = load(shortFile);
  // 256 is the size the record declares, so the size check passes and the missing last byte is
  // what refuses the write. Reading is more lenient: it gives the 255 bytes that are there.
  EXPECT_EQ(image.writeSector(0, 0, 0, 9, 1, data.data(), 256).error, ImageError::kDataCut);
  EXPECT_EQ(image.bytes(), shortFile);
  EXPECT_EQ(image.sector(0, 0, 0, 9, 1).value.size, 255);
}

// Each record's header fields and place, as the listing walk passes them.
TEST(MemoryImage, RecordsCarryTheirHeaderFieldsAndPlace) {
  std::vector<Sector> track = d88build::standardTrack(3, 0, 1, 3);
  track[1].density = 0x40;
  track[1].deleted = 0x10;
  track[1].status = 0xB0;
  // The size code still says 256; the record now occupies 16 + 100 = 116 bytes, which moves the
  // one after it.
  track[1].data.resize(100);
  track[2].dataSize = 50;  // the data past it is not the record's
  const MemoryImage image = load(ImageBuilder().track(3, track).build());
  const std::vector<d88::TrackRecord> records = image.trackRecords(3);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].at, 688 + 272);
  EXPECT_EQ(records[1].dataAt(), 688 + 272 + 16);
  EXPECT_EQ(records[1].r, 2);
  EXPECT_EQ(records[1].c, 1);
  EXPECT_EQ(records[1].h, 1);
  EXPECT_EQ(records[1].sectorCount, 3);
  EXPECT_EQ(records[1].density, 0x40);
  EXPECT_EQ(records[1].deleted, 0x10);
  EXPECT_EQ(records[1].status, 0xB0);
  EXPECT_EQ(records[1].dataSize, 100);
  // 688 + 272 + 116 = 1076: the walk advances by the stored data size, not by the size code, which
  // would have led to 1232.
  EXPECT_EQ(records[2].at, 688 + 272 + 116);
  EXPECT_EQ(records[2].dataSize, 50);
  const d88::ImageResult<d88::SectorData> third = image.sector(3, 1, 1, 3, 1);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third.value.size, 50);
  // The third record keeps its 256 bytes in the file although its field says 50, so the image is
  // 688 + 272 + 116 + 272 = 1348 bytes long.
  EXPECT_EQ(image.bytes().size(), 688u + 272 + 116 + 272);
}

TEST(MemoryImage, HeaderFieldsAreReadAndSetInPlace) {
  const Bytes bytes = ImageBuilder()
                          .name(std::string("SIXTEEN-BYTES-NM") + "X")  // byte 16 set as well
                          .mediaType(0x10)
                          .headerByte(17, 0x77)
                          .track(0, d88build::standardTrack(0))
                          .build();
  MemoryImage image = load(bytes);
  EXPECT_EQ(image.diskName(), "SIXTEEN-BYTES-NM");
  EXPECT_EQ(image.mediaType(), 0x10);
  EXPECT_FALSE(image.writeProtected());

  // 17 bytes is one more than a name may have. In the next case the explicit length 3 is needed,
  // or the string would end at the 0 and be the valid name "A".
  EXPECT_EQ(image.setDiskName("SEVENTEEN-BYTES-N").error, ImageError::kBadName);
  EXPECT_EQ(image.setDiskName(std::string("A\0B", 3)).error, ImageError::kBadName);
  EXPECT_EQ(image.bytes(), bytes);

  ASSERT_TRUE(image.setDiskName("GAMES").ok());
  ASSERT_TRUE(image.setWriteProtected(true).ok());
  ASSERT_TRUE(image.setMediaType(0x20).ok());
  Bytes expected = bytes;
  // A shorter name clears the rest of the 16 bytes; otherwise the tail of the old name would
  // remain behind it.
  std::memcpy(expected.data(), "GAMES\0\0\0\0\0\0\0\0\0\0\0", 16);
  expected[26] = 0x10;
  expected[27] = 0x20;
  EXPECT_EQ(image.bytes(), expected);  // byte 16 and the reserved bytes are kept
  EXPECT_EQ(image.diskName(), "GAMES");
  EXPECT_TRUE(image.writeProtected());
  ASSERT_TRUE(image.setWriteProtected(false).ok());
  EXPECT_EQ(image.bytes()[26], 0);
}

TEST(MemoryImage, FindsImagesAsTheStreamingReaderDoes) {
  const Bytes one = ImageBuilder().name("ONE").build();
  const Bytes two = ImageBuilder().name("TWO").track(0, d88build::standardTrack(0)).build();
  // The first image is a bare header of 688 bytes, which is where the second starts. The 687 bytes
  // at the end are one short of a header and count as no image.
  const Bytes file = d88build::concat({one, two, Bytes(687, 1)});
  const MemoryImage second = load(file, 1);
  EXPECT_EQ(second.imageCount(), 2);
  EXPECT_EQ(second.imageStart(), 688);
  EXPECT_EQ(second.diskName(), "TWO");
  EXPECT_EQ(second.bytes(), file);
  EXPECT_TRUE(second.sector(0, 0, 0, 16, 1).ok());
  for (std::int32_t index : {-1, 2, 64}) {
    EXPECT_EQ(MemoryImage::fromBytes(file, index).error, ImageError::kNoSuchImage) << index;
  }
  EXPECT_EQ(MemoryImage::fromBytes(Bytes(687, 0), 0).error, ImageError::kNoSuchImage);
  // What a failed result holds is an empty image: nothing to read, nothing to set.
  MemoryImage empty = MemoryImage::fromBytes(Bytes(687, 0), 0).value;
  EXPECT_TRUE(empty.bytes().empty());
  EXPECT_EQ(empty.diskName(), "");
  EXPECT_EQ(empty.imageSize(), 0u);
  EXPECT_FALSE(empty.trackPresent(0));
  EXPECT_TRUE(empty.trackRecords(0).empty());
  // On an empty image lookups report an absent track, while the setters below report that there is
  // no image.
  EXPECT_EQ(empty.sector(0, 0, 0, 1, 1).error, ImageError::kTrackAbsent);
  EXPECT_EQ(empty.setDiskName("X").error, ImageError::kNoSuchImage);
  EXPECT_EQ(empty.setMediaType(0x10).error, ImageError::kNoSuchImage);
  EXPECT_EQ(empty.setWriteProtected(true).error, ImageError::kNoSuchImage);
  EXPECT_TRUE(empty.bytes().empty());
  // A size field of 0 finds the same header again and again, up to 64 times.
  EXPECT_EQ(load(ImageBuilder().sizeField(0).build(), 63).imageCount(), 64);
}

TEST(MemoryImage, BlankImagesReadAsFormattedDisks) {
  struct Case {
    const char* what;
    BlankFormat format;
  };
  BlankFormat twoD;
  twoD.name = "BLANK";
  BlankFormat twoDD;
  twoDD.cylinders = 80;
  twoDD.mediaType = 0x10;
  twoDD.writeProtected = true;
  twoDD.fill = 0x00;
  twoDD.trackFill = {0x11, 0x22};
  // The expected size is 688 + 3 * 8 * (16 + 512) = 13360 bytes. With a single head, track t is
  // cylinder t and head 0, which a fixed division by 2 would get wrong.
  BlankFormat oneHead;
  oneHead.cylinders = 3;
  oneHead.heads = 1;
  oneHead.sectorsPerTrack = 8;
  oneHead.sizeCode = 2;
  oneHead.density = 0x40;
  oneHead.name = "SIXTEEN-BYTES-NM";
  const Case cases[] = {{"2D", twoD}, {"2DD", twoDD}, {"one head, 8 of 512", oneHead}};
  for (const Case& c : cases) {
    const BlankFormat& f = c.format;
    const d88::ImageResult<MemoryImage> made = MemoryImage::blank(f);
    ASSERT_TRUE(made.ok()) << c.what;
    const Bytes& bytes = made.value.bytes();
    const std::int32_t tracks = f.cylinders * f.heads;
    const std::int32_t sectorBytes = 128 << f.sizeCode;
    ASSERT_EQ(bytes.size(),
              static_cast<std::size_t>(688 + tracks * f.sectorsPerTrack * (16 + sectorBytes)))
        << c.what;
    EXPECT_EQ(bytes[26], f.writeProtected ? 0x10 : 0) << c.what;
    EXPECT_EQ(bytes[27], f.mediaType) << c.what;
    EXPECT_EQ(d88::readLe32(&bytes[28]), bytes.size()) << c.what;
    // Starts right after the name, so for the 16-byte one it begins with byte 16, and runs through
    // the reserved bytes up to the flag at 26.
    for (std::size_t i = f.name.size(); i < 26; ++i) {
      EXPECT_EQ(bytes[i], 0) << c.what << " header byte " << i;
    }
    d88test::Opened o(bytes);
    ASSERT_TRUE(o.selected) << c.what;
    EXPECT_EQ(o.image.imageCount(), 1) << c.what;
    EXPECT_STREQ(o.image.diskName(), f.name.c_str()) << c.what;
    static std::uint8_t buffer[4 * 65536];
    for (std::int32_t t = 0; t < 164; ++t) {
      ASSERT_EQ(o.image.trackPresent(t), t < tracks) << c.what << " track " << t;
      if (t >= tracks) {
        continue;
      }
      // Entry t sits at 32 + 4 * t. In the one-head format track 1 must point to 688 + 8 * 528 =
      // 4912, so the tracks follow each other without gaps.
      EXPECT_EQ(d88::readLe32(&bytes[static_cast<std::size_t>(32 + 4 * t)]),
                static_cast<std::uint32_t>(688 + t * f.sectorsPerTrack * (16 + sectorBytes)));
      d88::SectorRecord records[256];
      ASSERT_EQ(o.image.readTrackRecords(t, records, 256), f.sectorsPerTrack) << c.what;
      // The list covers the first tracks by index; those past its end take the common fill byte.
      // In the 2DD case tracks 0 and 1 hold 0x11 and 0x22 and the others 0x00.
      const std::uint8_t fill = static_cast<std::size_t>(t) < f.trackFill.size()
                                    ? f.trackFill[static_cast<std::size_t>(t)]
                                    : f.fill;
      for (std::int32_t r = 1; r <= f.sectorsPerTrack; ++r) {
        const d88::SectorRecord& record = records[r - 1];
        EXPECT_EQ(record.c, t / f.heads);
        EXPECT_EQ(record.h, t % f.heads);
        EXPECT_EQ(record.r, r);
        EXPECT_EQ(record.n, f.sizeCode);
        EXPECT_EQ(record.sectorCount, f.sectorsPerTrack);
        // A record's position can index the byte array directly because this file's single image
        // starts at 0.
        const std::uint8_t* header = &bytes[static_cast<std::size_t>(record.position)];
        EXPECT_EQ(header[6], f.density);
        for (int i = 7; i < 14; ++i) {
          EXPECT_EQ(header[i], 0) << c.what << " record byte " << i;
        }
        ASSERT_EQ(
            o.image.readSector(t, t / f.heads, t % f.heads, r, f.sizeCode, buffer, sectorBytes),
            sectorBytes);
        for (std::int32_t i = 0; i < sectorBytes; ++i) {
          ASSERT_EQ(buffer[i], fill) << c.what << " track " << t << " sector " << r;
        }
      }
    }
  }
}

// The rows sit on both sides of the limits. 82 cylinders of two heads fill the 164 entries and 83
// would need 166; size code 8 gives 32768 bytes, which fits the 16-bit size field, and 9 gives
// 65536, which does not.
TEST(MemoryImage, BlankRefusesParametersThatMakeNoImage) {
  struct Case {
    const char* what;
    std::int32_t cylinders, heads, sectors, sizeCode;
    std::string name;
    ImageError error;
  } const cases[] = {
      {"no cylinder", 0, 2, 16, 1, "", ImageError::kBadFormat},
      {"more tracks than the table holds", 83, 2, 16, 1, "", ImageError::kBadFormat},
      {"164 cylinders of two heads", 164, 2, 16, 1, "", ImageError::kBadFormat},
      {"no head", 40, 0, 16, 1, "", ImageError::kBadFormat},
      {"three heads", 40, 3, 16, 1, "", ImageError::kBadFormat},
      {"no sectors", 40, 2, 0, 1, "", ImageError::kBadFormat},
      {"sector numbers past a byte", 40, 2, 256, 1, "", ImageError::kBadFormat},
      {"negative size code", 40, 2, 16, -1, "", ImageError::kBadFormat},
      {"data size past 16 bits", 40, 2, 16, 9, "", ImageError::kBadFormat},
      {"a 17-byte name", 40, 2, 16, 1, "SEVENTEEN-BYTES-N", ImageError::kBadName},
      {"a 0 byte in the name", 40, 2, 16, 1, std::string("A\0", 2), ImageError::kBadName},
      {"164 tracks of one head", 164, 1, 1, 0, "", ImageError::kNone},
      {"82 cylinders of two heads", 82, 2, 1, 8, "SIXTEEN-BYTES-NM", ImageError::kNone},
  };
  for (const Case& c : cases) {
    BlankFormat f;
    f.cylinders = c.cylinders;
    f.heads = c.heads;
    f.sectorsPerTrack = c.sectors;
    f.sizeCode = c.sizeCode;
    f.name = c.name;
    const d88::ImageResult<MemoryImage> made = MemoryImage::blank(f);
    EXPECT_EQ(made.error, c.error) << c.what;
    // A refused format must leave an empty image in the result, and an accepted one must have
    // bytes, so the two last rows are checked for the opposite.
    EXPECT_EQ(made.value.bytes().empty(), c.error != ImageError::kNone) << c.what;
  }
}

}  // namespace
