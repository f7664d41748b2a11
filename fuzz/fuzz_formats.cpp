// SPDX-License-Identifier: MIT
// Fuzzes the image formats of diskimage/image_format: the input is read as every format of the
// table. A read either refuses, leaving its output as it was and naming a place inside the input,
// or gives a disk whose D88 bytes (readD88, and takeD88 in place alike) read back as the same
// disk; and where the format is written, the disk written and read again in that format is the
// same disk, and recognition takes the written file for that format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "diskimage/disk_model.h"
#include "diskimage/image_format.h"
#include "diskimage/memory_image.h"

namespace {

void check(bool ok, const char* what, const char* format) {
  if (!ok) {
    std::fprintf(stderr, "broken promise (%s): %s\n", format, what);
    std::abort();
  }
}

// The same tracks, IDs, marks, statuses and data; a present track with no sector counts as
// absent, since D88 can't say the difference.
bool sameDisk(const d88::DiskModel& a, const d88::DiskModel& b) {
  if (a.name != b.name || a.writeProtected != b.writeProtected || a.mediaType != b.mediaType) {
    return false;
  }
  for (std::size_t t = 0; t < a.tracks.size(); ++t) {
    const d88::DiskTrack& x = a.tracks[t];
    const d88::DiskTrack& y = b.tracks[t];
    const bool xHas = x.present && !x.sectors.empty();
    const bool yHas = y.present && !y.sectors.empty();
    if (xHas != yHas || x.sectors.size() != y.sectors.size()) {
      return false;
    }
    for (std::size_t s = 0; s < x.sectors.size(); ++s) {
      const d88::DiskSector& p = x.sectors[s];
      const d88::DiskSector& q = y.sectors[s];
      if (p.c != q.c || p.h != q.h || p.r != q.r || p.n != q.n || p.density != q.density ||
          p.deleted != q.deleted || p.status != q.status || p.data != q.data) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::int64_t length = static_cast<std::int64_t>(size);
  for (std::int32_t i = 0; i < d88::kImageFormatCount; ++i) {
    const d88::ImageFormat& format = d88::kImageFormats[i];
    // Taking the bytes in place is reading them into D88 bytes: the same verdict, the same bytes,
    // and nothing changed by a refusal.
    d88::FormatBytes copied;
    const bool readable = format.readD88(data, size, d88::ReadOptions{}, &copied).ok();
    std::vector<std::uint8_t> taken(data, data + size);
    std::vector<d88::FormatNote> notes;
    const bool took = format.takeD88(&taken, d88::ReadOptions{}, &notes).ok();
    check(took == readable, "takeD88 takes what readD88 reads", format.name);
    check(took ? taken == copied.bytes && notes.size() == copied.notes.size()
               : taken == std::vector<std::uint8_t>(data, data + size) && notes.empty(),
          "takeD88 gives readD88's bytes, or leaves them", format.name);
    d88::FormatRead read;
    read.disk.name = "UNTOUCHED";
    const d88::FormatStatus status = format.read(data, size, d88::ReadOptions{}, &read);
    if (!status.ok()) {
      check(read.disk.name == "UNTOUCHED" && read.notes.empty(), "a refusal changes nothing",
            format.name);
      check(status.offset >= -1 && status.offset <= length, "a refusal names a place inside",
            format.name);
      check(status.track >= -1 && status.track < 256, "a refusal names a track or none",
            format.name);
      continue;
    }
    d88::FormatBytes asD88;
    check(format.readD88(data, size, d88::ReadOptions{}, &asD88).ok(),
          "what reads as a disk reads as D88 bytes", format.name);
    const auto image = d88::MemoryImage::fromBytes(asD88.bytes, 0);
    check(image.ok(), "the D88 bytes hold an image", format.name);
    check(sameDisk(d88::modelFromImage(image.value), read.disk), "the D88 bytes are the disk",
          format.name);
    if (!format.writable) {
      continue;
    }
    d88::FormatBytes written;
    check(format.write(read.disk, d88::WriteOptions{}, &written).ok(),
          "a disk read from a format can be written in it", format.name);
    const std::string path = format.id == d88::FormatId::kHdm ? "x.hdm" : "x";
    // A D88 file's name comes first in it, and may be anything, even another format's signature.
    check(d88::recogniseImage(written.bytes.data(), written.bytes.size(), path) == &format ||
              format.id == d88::FormatId::kD88,
          "the file written is recognised as its format", format.name);
    d88::FormatRead again;
    check(format.read(written.bytes.data(), written.bytes.size(), d88::ReadOptions{}, &again).ok(),
          "the file written reads", format.name);
    check(sameDisk(again.disk, read.disk), "the file written reads as the disk", format.name);
  }
  return 0;
}
