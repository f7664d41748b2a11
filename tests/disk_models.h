// SPDX-License-Identifier: MIT
// The format tests' disks: comparing two disk models record by record, a disk with every kind of
// record a D88 image holds, the notes a conversion gave, and the refusals of a model's writer.
#ifndef TESTS_DISK_MODELS_H
#define TESTS_DISK_MODELS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "diskimage/disk_model.h"
#include "imagebuilder/image_builder.h"

namespace d88test {

/// Where two disks differ first ("" when they hold the same tracks, IDs, marks, statuses and
/// data; the name, protection and media byte are compared when `header` is set).
inline std::string firstDifference(const d88::DiskModel& a, const d88::DiskModel& b,
                                   bool header = true) {
  if (header &&
      (a.name != b.name || a.writeProtected != b.writeProtected || a.mediaType != b.mediaType)) {
    return "header: name '" + a.name + "' / '" + b.name + "', protect " +
           std::to_string(a.writeProtected) + " / " + std::to_string(b.writeProtected) +
           ", media " + std::to_string(a.mediaType) + " / " + std::to_string(b.mediaType);
  }
  for (std::size_t t = 0; t < a.tracks.size() && t < b.tracks.size(); ++t) {
    const d88::DiskTrack& x = a.tracks[t];
    const d88::DiskTrack& y = b.tracks[t];
    const std::string where = "track " + std::to_string(t);
    if (x.present != y.present || x.sectors.size() != y.sectors.size()) {
      return where + ": present " + std::to_string(x.present) + " / " + std::to_string(y.present) +
             ", sectors " + std::to_string(x.sectors.size()) + " / " +
             std::to_string(y.sectors.size());
    }
    for (std::size_t s = 0; s < x.sectors.size(); ++s) {
      const d88::DiskSector& p = x.sectors[s];
      const d88::DiskSector& q = y.sectors[s];
      if (p.c != q.c || p.h != q.h || p.r != q.r || p.n != q.n) {
        return where + " sector " + std::to_string(s) + ": ID";
      }
      if (p.density != q.density || p.deleted != q.deleted || p.status != q.status) {
        return where + " sector " + std::to_string(s) + ": density " + std::to_string(p.density) +
               "/" + std::to_string(q.density) + " deleted " + std::to_string(p.deleted) + "/" +
               std::to_string(q.deleted) + " status " + std::to_string(p.status) + "/" +
               std::to_string(q.status);
      }
      if (p.data != q.data) {
        return where + " sector " + std::to_string(s) + ": data";
      }
    }
  }
  return "";
}

/// A sector of 128 << n bytes of pattern data.
inline d88::DiskSector sectorOf(std::uint8_t c, std::uint8_t h, std::uint8_t r, std::uint8_t n,
                                int seed) {
  d88::DiskSector s;
  s.c = c;
  s.h = h;
  s.r = r;
  s.n = n;
  s.data = d88build::pattern(static_cast<std::size_t>(128) << n, seed);
  return s;
}

/// A regular disk: `cylinders` x `heads` tracks of `sectors` sectors of size code `n`, media byte
/// `media`, sectors numbered from 1, each with its own data.
inline d88::DiskModel regularDisk(int cylinders, int heads, int sectors, std::uint8_t n,
                                  std::uint8_t media) {
  d88::DiskModel disk;
  disk.mediaType = media;
  for (int t = 0; t < cylinders * heads; ++t) {
    d88::DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    track.present = true;
    for (int r = 1; r <= sectors; ++r) {
      track.sectors.push_back(sectorOf(static_cast<std::uint8_t>(t / heads),
                                       static_cast<std::uint8_t>(t % heads),
                                       static_cast<std::uint8_t>(r), n, t * 256 + r));
    }
  }
  return disk;
}

/// The count of the note of `kind` among `notes` (a conversion says each kind once), 0 when there
/// is none.
inline std::int64_t noteCount(const std::vector<d88::FormatNote>& notes, d88::FormatNoteKind kind) {
  std::int64_t count = 0;
  for (const d88::FormatNote& note : notes) {
    count += note.kind == kind ? note.count : 0;
  }
  return count;
}

/// A change to a disk that a model's writer must refuse, and what the refusal must name.
struct RefusedChange {
  const char* what;
  void (*change)(d88::DiskModel*);
  const char* field;
  std::int32_t track;
  std::int32_t sector;
  d88::FormatFault fault = d88::FormatFault::kCannotHold;
};

/// A model's writer: the disk, the bytes it writes into, its notes.
using ModelWriter = std::function<d88::FormatStatus(
    const d88::DiskModel&, std::vector<std::uint8_t>*, std::vector<d88::FormatNote>*)>;

/// Expects `write` to refuse `base` changed by each of `changes` with its fault, naming its field,
/// track and sector, and to leave the bytes it was given as they were.
inline void expectRefused(const d88::DiskModel& base, const std::vector<RefusedChange>& changes,
                          const ModelWriter& write) {
  for (const RefusedChange& c : changes) {
    d88::DiskModel disk = base;
    c.change(&disk);
    std::vector<std::uint8_t> out = {1, 2, 3};
    std::vector<d88::FormatNote> notes;
    const d88::FormatStatus status = write(disk, &out, &notes);
    EXPECT_EQ(status.fault, c.fault) << c.what;
    EXPECT_STREQ(status.field, c.field) << c.what;
    EXPECT_EQ(status.track, c.track) << c.what;
    EXPECT_EQ(status.sector, c.sector) << c.what;
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3})) << c.what;
  }
}

}  // namespace d88test

#endif  // TESTS_DISK_MODELS_H
