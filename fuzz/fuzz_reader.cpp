// SPDX-License-Identifier: MIT
// Fuzzes the reader: the input is a D88 file. Every image is selected, every track's IDs are
// listed, and sectors and runs are read with IDs and lengths taken from the input, checking the
// promises the reader makes about its results, and that every result, and every byte it leaves
// in the buffer, is what a walk from each track's first record for every sector gives; and that
// the in-memory image of the same file gives the file back, and the same tracks and sectors.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diskimage/disk_image.h"
#include "diskimage/image_check.h"
#include "diskimage/memory_image.h"
#include "filesystem/disk_image_access.h"
#include "filesystem/memory_image_access.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/file_read.h"
#include "filesystem/runs/free_space.h"
#include "imagebuilder/image_builder.h"
#include "tests/reference_walk.h"

namespace {

std::string inputPath() {
  return d88build::temporaryDirectory() + "/d88-fuzz-reader-" + std::to_string(getpid()) + ".d88";
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

std::uint8_t buffer[1 << 17];
std::uint8_t expected[1 << 17];

// Lengths to ask for, around sector and track sizes and the buffer's end.
const std::int32_t kLengths[] = {-1, 0, 1, 127, 128, 255, 256, 257, 4096, 4352, 1 << 17};

// Both buffers start alike, so that bytes a call should not have touched compare too.
void clearBuffers(std::int32_t length) {
  const std::size_t bytes = length <= 0 ? 1 : static_cast<std::size_t>(length);
  std::memset(buffer, 0xA5, bytes);
  std::memset(expected, 0xA5, bytes);
}

void readTrack(d88::DiskImage& image, const d88test::ReferenceImage& reference,
               const d88::MemoryImage& memory, std::int32_t track, const std::uint8_t* data,
               std::size_t size) {
  std::uint8_t ids[4 * 80];
  std::uint8_t expectedIds[4 * 80];
  const std::int32_t limit = static_cast<std::int32_t>(sizeof ids) - (track & 3);
  const std::int32_t stored = image.readTrackIds(track, ids, limit);
  check(stored >= 0 && stored <= limit && stored % 4 == 0, "readTrackIds count");
  check(stored == d88test::referenceReadTrackIds(reference, track, expectedIds, limit) &&
            std::memcmp(ids, expectedIds, static_cast<std::size_t>(stored)) == 0,
        "readTrackIds differs from the walk from the first record");
  check(memory.trackPresent(track) == image.trackPresent(track), "in memory: trackPresent");
  const std::vector<d88::TrackRecord> held = memory.trackRecords(track);
  const std::size_t room = static_cast<std::size_t>(limit / 4);
  check(held.size() >= room ? stored == 4 * static_cast<std::int32_t>(room)
                            : stored == 4 * static_cast<std::int32_t>(held.size()),
        "in memory: the track's records");
  for (std::int32_t i = 0; i < stored; i += 4) {
    const d88::TrackRecord& record = held[static_cast<std::size_t>(i / 4)];
    check(record.c == ids[i] && record.h == ids[i + 1] && record.r == ids[i + 2] &&
              record.n == ids[i + 3],
          "in memory: a record's ID");
  }
  // The records listed with their headers are those records, in the same order.
  static d88::SectorRecord records[80];
  const std::int32_t listed = image.readTrackRecords(track, records, limit / 4);
  check(listed * 4 == stored, "readTrackRecords lists other records than readTrackIds");
  for (std::int32_t i = 0; i < listed; ++i) {
    const std::uint8_t* id = ids + 4 * i;
    check(records[i].c == id[0] && records[i].h == id[1] && records[i].r == id[2] &&
              records[i].n == id[3] && records[i].position >= 0 &&
              records[i].position + 16 <= static_cast<std::int64_t>(size),
          "readTrackRecords record");
  }
  // With every header field, they are the in-memory image's records, field for field: the file
  // systems read the status bytes through either.
  static d88::TrackRecord full[80];
  const std::int32_t fullListed = image.readTrackRecords(track, full, limit / 4);
  check(fullListed == listed, "readTrackRecords with every field lists other records");
  for (std::int32_t i = 0; i < fullListed; ++i) {
    const d88::TrackRecord& a = full[i];
    const d88::TrackRecord& b = held[static_cast<std::size_t>(i)];
    check(a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n && a.sectorCount == b.sectorCount &&
              a.density == b.density && a.deleted == b.deleted && a.status == b.status &&
              a.dataSize == b.dataSize && a.last == b.last && a.at == b.at,
          "readTrackRecords differs from the in-memory image's record");
  }
  for (std::int32_t i = 0; i < stored && i < 4 * 8; i += 4) {
    const std::int32_t c = ids[i];
    const std::int32_t h = ids[i + 1];
    const std::int32_t r = ids[i + 2];
    const std::int32_t n = ids[i + 3];
    const std::int32_t pick =
        data[(static_cast<std::size_t>(track) * 7 + static_cast<std::size_t>(i)) % size];
    const std::int32_t sectorLimit = kLengths[pick % 11];
    clearBuffers(sectorLimit);
    const std::int32_t got = image.readSector(track, c, h, r, n, buffer, sectorLimit);
    check(got >= 0 && got <= (sectorLimit < 0 ? 0 : sectorLimit) && got <= 65535,
          "readSector count");
    check(
        got == d88test::referenceReadSector(reference, track, c, h, r, n, expected, sectorLimit) &&
            std::memcmp(buffer, expected,
                        sectorLimit <= 0 ? 1u : static_cast<std::size_t>(sectorLimit)) == 0,
        "readSector differs from the walk from the first record");
    const d88::ImageResult<d88::SectorData> sector = memory.sector(track, c, h, r, n);
    const std::int32_t heldSize = sector.ok() ? sector.value.size : 0;
    const std::int32_t wanted = sectorLimit <= 0         ? 0
                                : heldSize < sectorLimit ? heldSize
                                                         : sectorLimit;
    check(wanted == got && (got == 0 || std::memcmp(sector.value.data, buffer,
                                                    static_cast<std::size_t>(got)) == 0),
          "in memory: readSector");
    const std::int32_t length = kLengths[(pick / 11) % 11];
    clearBuffers(length);
    const std::int32_t run = image.readSectors(track, c, h, r, n, buffer, length);
    check(run >= 0 && run <= (length < 0 ? 0 : length), "readSectors count");
    check(
        run == d88test::referenceReadSectors(reference, track, c, h, r, n, expected, length) &&
            std::memcmp(buffer, expected, length <= 0 ? 1u : static_cast<std::size_t>(length)) == 0,
        "readSectors differs from the walk from the first record");
    if (n <= 23 && run != length) {
      check(run % (128 << n) == 0, "readSectors multiple of the step");
    }
  }
}

}  // namespace

// The file system reads the same through both accesses (when the reader steps through sectors 1
// to 16, as the file system's runs do), its free space holds only sound sectors, and the
// container's check stays within its bounds.
void checkFileSystem(d88::DiskImage& image, d88::MemoryImage memory, std::int32_t k, bool sameRange,
                     std::int64_t length) {
  static std::uint8_t streamed[65536];
  static std::uint8_t held[65536];
  static std::uint8_t directory[kDirectoryBytes];
  static std::uint8_t heldDirectory[kDirectoryBytes];
  DiskImageAccess streaming(image);
  MemoryImageAccess inMemory(memory);
  if (sameRange) {
    const RunRead a = readDirectorySlots(streaming, directory);
    const RunRead b = readDirectorySlots(inMemory, heldDirectory);
    check(a.whole == b.whole && a.arrived == b.arrived &&
              std::memcmp(directory, heldDirectory, sizeof directory) == 0,
          "the directory read through both accesses");
    DirectoryEntry entry;
    for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory, i, &entry); ++i) {
      const RunRead s = readEntry(streaming, entry, streamed);
      const RunRead m = readEntry(inMemory, entry, held);
      check(s.whole == m.whole && s.arrived == m.arrived &&
                std::memcmp(streamed, held, static_cast<std::size_t>(entry.size)) == 0,
            "a file read through both accesses");
    }
  }
  static FreeSpace space;
  if (findFreeSpace(inMemory, &space)) {
    for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
      for (std::int32_t r = kFirstSector; r <= kLastSector; ++r) {
        if (space.isFree(t, r)) {
          check(t >= kFirstDataTrack && space.sound[t][r - 1], "free space is sound");
          std::uint8_t sector[kSectorBytes];
          const RunSector s = runSector(t, r);
          check(inMemory.readSector(t, s.c, s.h, s.r, s.n, sector, kSectorBytes) == kSectorBytes,
                "a free sector is there whole");
        }
      }
    }
  }
  static d88::ImageCheck imageCheck;
  imageCheck.begin();
  check(imageCheck.checkImage(image, k, length) <= d88::ImageCheck::kMaxFindings,
        "the findings fit");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = inputPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return 0;
  }
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  static d88::DiskImage image;
  check(image.open(path.c_str()), "open of a readable file");
  // The open stream keeps the data; the name goes at once, so that nothing is left behind even
  // when a finding ends the process.
  unlink(path.c_str());
  const std::int32_t count = image.imageCount();
  check(count >= 0 && count <= d88::DiskImage::kMaxImages, "image count");
  check(count == 0 || size >= 688, "an image needs a whole header");
  std::int32_t first = 1;
  std::int32_t last = 16;
  if (size > 0) {
    first = data[size - 1] % 4;
    last = first + 15 + (data[0] & 1);
  }
  image.setSectorRange(first, last);
  for (std::int32_t i = -1; i <= count; ++i) {
    const bool selected = image.selectImage(i);
    check(selected == (i >= 0 && i < count), "selectImage result");
    check(image.currentImage() == (selected ? i : -1), "currentImage");
    check(selected ? image.mediaType() >= 0 && image.mediaType() <= 255 : image.mediaType() == -1,
          "mediaType");
    check(std::strlen(image.diskName()) <= 16, "diskName length");
    check(selected || image.diskName()[0] == 0, "diskName cleared");
    if (!selected) {
      std::uint8_t ids[64];
      check(image.readTrackIds(0, ids, 64) == 0, "no track without a selection");
      continue;
    }
    // Images repeat when a size field is 0; walking one of them is enough.
    if (i > 2 && i < count - 1) {
      continue;
    }
    d88test::ReferenceImage reference;
    check(d88test::referenceSelect(data, static_cast<std::int64_t>(size), i, &reference),
          "the image the reader selected is there");
    reference.first = first;
    reference.last = last;
    const d88::ImageResult<d88::MemoryImage> memory =
        d88::MemoryImage::fromBytes(std::vector<std::uint8_t>(data, data + size), i);
    check(memory.ok() && memory.value.imageCount() == count, "in memory: the image is there");
    check(memory.value.bytes().size() == size &&
              std::memcmp(memory.value.bytes().data(), data, size) == 0,
          "in memory: the file's own bytes back");
    for (std::int32_t t = -1; t <= 164; ++t) {
      readTrack(image, reference, memory.value, t, data, size);
    }
    checkFileSystem(image, memory.value, i, first == 1 && last == 16,
                    static_cast<std::int64_t>(size));
  }
  check(!image.ioError(), "a regular file's end taken for a read error");
  image.open(nullptr);
  check(image.imageCount() == 0 && image.currentImage() == -1, "closed");
  return 0;
}
