// SPDX-License-Identifier: MIT
#include "diskimage/imd_image.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <utility>

namespace d88 {

namespace {

// Modes 0 to 2 are FM and the modes above them MFM, so imdFromModel adds 3 for an MFM track.
bool isFm(std::uint8_t mode) {
  return mode <= 2;
}

// A track as the file has it, before it is placed.
struct ReadTrack {
  std::uint8_t mode = 0;
  std::uint8_t cylinder = 0;
  // Holds the header's raw head byte, map flags included, until imdToModel has read the flags and
  // masks it to 0 or 1.
  std::uint8_t head = 0;
  // In file order; moved out into the disk once the track's place is known.
  std::vector<DiskSector> sectors;
};

// The statuses a record type gives, and back.
std::uint8_t statusFor(bool deleted, bool error) {
  // An error outranks a deleted mark, so a sector with both reads as kDataCrcError and its
  // deletion survives in DiskSector::deleted alone. imdFromModel calls this too, to find which
  // sectors would read back differently.
  return error     ? SectorStatus::kDataCrcError
         : deleted ? SectorStatus::kDeletedData
                   : SectorStatus::kGood;
}

}  // namespace

// Accepts "IMD ", then at least one digit or dot, then a colon: in "IMD 1.18:" the scan stops at
// offset 8, on the colon. The size is tested before memcmp and before each byte, so short or empty
// input is refused without reading past its end.
bool imdSigned(const std::uint8_t* bytes, std::size_t size) {
  if (size < 4 || std::memcmp(bytes, "IMD ", 4) != 0) {
    return false;
  }
  std::size_t at = 4;
  while (at < size && at < 16 && (std::isdigit(bytes[at]) != 0 || bytes[at] == '.')) {
    ++at;
  }
  return at > 4 && at < size && bytes[at] == ':';
}

// Works in two passes, because a track's index depends on whether any track in the file is on head
// 1, which is known after the last one is read. The first pass parses the records in file order
// into `tracks`; the second places them in the disk. `*out` and `*notes` are touched after the
// last possible refusal, so a fault leaves both as they were.
FormatStatus imdToModel(const std::uint8_t* bytes, std::size_t size, DiskModel* out,
                        std::vector<FormatNote>* notes, SectorHolding holding) {
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  if (!imdSigned(bytes, size)) {
    return formatFault(FormatFault::kSignature, "signature", 0, -1, -1, 0, 0);
  }
  const std::uint8_t* end = bytes + size;
  const std::uint8_t* close = std::find(bytes, end, ImdTrack::kCommentEnd);
  if (close == end) {
    return formatFault(FormatFault::kTooShort, "comment", 0, -1, -1, fileSize, fileSize + 1);
  }
  // The signature line runs to its line break; the comment is what follows, up to 0x1A.
  const std::uint8_t* lineEnd =
      std::find_if(bytes, close, [](std::uint8_t b) { return b == '\r' || b == '\n'; });
  // Skips one line break, be it CR, LF or CR LF, so a blank line that opens the comment is kept.
  // With no break before the 0x1A the comment is empty.
  const std::uint8_t* text = lineEnd;
  if (text < close && *text == '\r') {
    ++text;
  }
  if (text < close && *text == '\n') {
    ++text;
  }
  DiskModel disk;
  disk.comment.assign(text, close);
  std::int64_t at = close - bytes + 1;
  std::vector<ReadTrack> tracks;
  bool twoSided = false;
  bool fast = false;
  std::int64_t total = 0;  // the sector data read so far
  std::int64_t slow = 0;
  std::int32_t slowTrack = -1;
  while (at < fileSize) {
    const std::int32_t k = static_cast<std::int32_t>(tracks.size());
    // Tested before the header is parsed: each record needs a place of its own in the model, so
    // one more than kTrackCount could not fit.
    if (k >= DiskModel::kTrackCount) {
      return formatFault(FormatFault::kTooLarge, "tracks", at, k, -1, k + 1,
                         DiskModel::kTrackCount);
    }
    if (fileSize - at < 5) {
      return formatFault(FormatFault::kTooShort, "track header", at, k, -1, fileSize - at, 5);
    }
    const std::uint8_t* h = bytes + at;
    ReadTrack track;
    track.mode = h[0];
    track.cylinder = h[1];
    track.head = h[2];
    const std::int32_t count = h[3];
    const std::uint8_t sizeCode = h[4];
    if (track.mode > ImdTrack::kMaxMode) {
      return formatFault(FormatFault::kBadValue, "mode", at, k, -1, track.mode, ImdTrack::kMaxMode);
    }
    // Apart from the two map flags, just bit 0 may be set. The flags have to be taken out before
    // the byte is masked down to the head number below.
    if ((track.head & ~(ImdTrack::kCylinderMap | ImdTrack::kHeadMap | 1)) != 0) {
      return formatFault(FormatFault::kBadValue, "head", at + 2, k, -1, track.head, 1);
    }
    // Must come before the shift that makes `length`, which relies on a small code.
    if (sizeCode > ImdTrack::kMaxSizeCode) {
      return formatFault(FormatFault::kBadValue, "sector size", at + 4, k, -1, sizeCode,
                         ImdTrack::kMaxSizeCode);
    }
    at += 5;
    const bool cylinderMap = (track.head & ImdTrack::kCylinderMap) != 0;
    const bool headMap = (track.head & ImdTrack::kHeadMap) != 0;
    track.head &= 1;
    const char* mapNames[3] = {"sector numbering map", "sector cylinder map", "sector head map"};
    const bool mapPresent[3] = {true, cylinderMap, headMap};
    const std::uint8_t* maps[3] = {nullptr, nullptr, nullptr};
    // The maps follow the header in this fixed order, `count` bytes each, and an absent one takes
    // no space. The pointers look into the caller's bytes and stay null for an absent map, hence
    // the flag tests where they are used.
    for (std::int32_t m = 0; m < 3; ++m) {
      if (!mapPresent[m]) {
        continue;
      }
      if (fileSize - at < count) {
        return formatFault(FormatFault::kTooShort, mapNames[m], at, k, -1, fileSize - at, count);
      }
      maps[m] = bytes + at;
      at += count;
    }
    // Code 0 is 128 bytes, code 2 is 512.
    const std::int64_t length = 128 << sizeCode;
    for (std::int32_t s = 0; s < count; ++s) {
      if (at >= fileSize) {
        return formatFault(FormatFault::kTooShort, "sector data", at, k, s, 0, 1);
      }
      const std::uint8_t type = bytes[at];
      if (type > ImdTrack::kMaxRecordType) {
        return formatFault(FormatFault::kBadValue, "record type", at, k, s, type,
                           ImdTrack::kMaxRecordType);
      }
      at += 1;
      DiskSector sector;
      sector.c = cylinderMap ? maps[1][s] : track.cylinder;
      sector.h = headMap ? maps[2][s] : track.head;
      sector.r = maps[0][s];
      sector.n = sizeCode;
      sector.density = isFm(track.mode) ? 0x40 : 0x00;
      // Type 0 has no data bytes after it, so `at` stays on the next record and the sector's data
      // stays empty.
      if (type == 0) {
        sector.status = SectorStatus::kNoDataMark;
      } else {
        // For type 6, (6 - 1) / 2 is 2 and (6 - 1) % 2 is 1: a data error, stored compressed as
        // one byte.
        const std::int32_t kind = (type - 1) / 2;  // 0 normal, 1 deleted, 2 error, 3 both
        const bool compressed = (type - 1) % 2 == 1;
        const bool deleted = kind == 1 || kind == 3;
        const bool error = kind >= 2;
        const std::int64_t stored = compressed ? 1 : length;
        // Counts the expanded length, not the stored one: a compressed sector takes two bytes of
        // the file but `length` bytes of memory, so the file's size alone would not bound the
        // allocation.
        if (total + length > ImdTrack::kMaxDiskData) {
          return formatFault(FormatFault::kTooLarge, "sector data", at, k, s, total + length,
                             ImdTrack::kMaxDiskData);
        }
        total += length;
        if (fileSize - at < stored) {
          return formatFault(FormatFault::kTooShort, "sector data", at, k, s, fileSize - at,
                             stored);
        }
        if (compressed) {
          sector.data.assign(static_cast<std::size_t>(length), bytes[at]);
        } else {
          sector.data = sectorData(bytes + at, static_cast<std::size_t>(length), holding);
        }
        at += stored;
        sector.deleted = deleted ? 0x10 : 0x00;
        sector.status = statusFor(deleted, error);
      }
      track.sectors.push_back(std::move(sector));
    }
    twoSided = twoSided || track.head == 1;
    fast = fast || track.mode == 0 || track.mode == 3;
    // Modes 1 and 4 are the 300 kbps rate, which the model has no field for and imdFromModel does
    // not write back. They are counted, with the first such track, for the kDataRate note.
    if (track.mode == 1 || track.mode == 4) {
      slow += 1;
      slowTrack = slowTrack < 0 ? k : slowTrack;
    }
    tracks.push_back(std::move(track));
  }
  std::int32_t lastCylinder = -1;
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    ReadTrack& track = tracks[k];
    // Cylinder 5, head 1 goes to index 11 on a two-sided disk; on a one-sided disk cylinder 5 is
    // index 5.
    const std::int32_t index = twoSided ? track.cylinder * 2 + track.head : track.cylinder;
    if (index >= DiskModel::kTrackCount) {
      return formatFault(FormatFault::kBadValue, "cylinder", -1, static_cast<std::int32_t>(k), -1,
                         track.cylinder, (DiskModel::kTrackCount - 1) / (twoSided ? 2 : 1));
    }
    DiskTrack& placed = disk.tracks[static_cast<std::size_t>(index)];
    // Tests `present` rather than the sectors, so a track record with no sectors still claims its
    // place and a second one for it is refused.
    if (placed.present) {
      return formatFault(FormatFault::kMismatch, "cylinder and head (a second time)", -1,
                         static_cast<std::int32_t>(k), -1, track.cylinder, track.head);
    }
    placed.present = true;
    placed.sectors = std::move(track.sectors);
    lastCylinder = std::max<std::int32_t>(lastCylinder, track.cylinder);
  }
  // One track at the fast rate is enough for 0x20. Otherwise the highest cylinder decides: 79
  // gives 80 cylinders and 0x10, 39 gives 40 and 0x00. A file without tracks gets 0x00.
  disk.mediaType = fast ? 0x20 : lastCylinder + 1 > 42 ? 0x10 : 0x00;
  disk.heads = twoSided ? 2 : 1;
  std::vector<FormatNote> found;
  nameFromComment(&disk, &found);
  if (slow > 0) {
    addNote(&found, FormatNoteKind::kDataRate, slowTrack, slow);
  }
  notes->insert(notes->end(), found.begin(), found.end());
  *out = std::move(disk);
  return FormatStatus{};
}

// Each track is checked whole before its header is written, and the file grows in a local buffer,
// so a refusal part way through the disk leaves `*out` and `*notes` unchanged.
FormatStatus imdFromModel(const DiskModel& disk, const std::string& stamp,
                          std::vector<std::uint8_t>* out, std::vector<FormatNote>* notes) {
  const std::string comment = disk.comment.empty() ? disk.name : disk.comment;
  // A 0x1A inside the text would end the comment early on reading, and the rest would be parsed as
  // track records.
  const std::size_t stop = comment.find(static_cast<char>(ImdTrack::kCommentEnd));
  if (stop != std::string::npos) {
    return formatFault(FormatFault::kCannotHold, "comment", -1, -1, -1,
                       static_cast<std::int64_t>(stop), 0);
  }
  const bool twoSided = headsOf(disk) == 2;
  const std::string line = "IMD 1.18: " + stamp + "\r\n";
  // The most the file can take (every sector with both maps and stored whole), reserved so that
  // it grows once rather than being copied at each doubling.
  std::size_t most = line.size() + comment.size() + 1;
  for (const DiskTrack& track : disk.tracks) {
    most += 5;
    for (const DiskSector& sector : track.sectors) {
      // The 4 are the sector's record type and its byte in each of the three maps: a 512-byte
      // sector reserves 516.
      most += 4 + sector.data.size();
    }
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(most);
  bytes.assign(line.begin(), line.end());
  bytes.insert(bytes.end(), comment.begin(), comment.end());
  bytes.push_back(ImdTrack::kCommentEnd);
  const bool fast = disk.mediaType == 0x20;
  std::int64_t changed = 0;
  std::int32_t changedTrack = -1;
  for (std::int32_t t = 0; t < DiskModel::kTrackCount; ++t) {
    const DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    // An absent track gets no record, while a present one without sectors is written as a header
    // with a count of 0.
    if (!track.present) {
      continue;
    }
    if (track.sectors.size() > 255) {
      return formatFault(FormatFault::kCannotHold, "sector count", -1, t, -1,
                         static_cast<std::int64_t>(track.sectors.size()), 255);
    }
    // The inverse of imdToModel's index: on a two-sided disk track 11 is cylinder 5, head 1.
    const std::uint8_t cylinder = static_cast<std::uint8_t>(twoSided ? t / 2 : t);
    const std::uint8_t head = static_cast<std::uint8_t>(twoSided ? t % 2 : 0);
    std::uint8_t density = 0x00;
    std::uint8_t sizeCode = 0;
    bool cylinderMap = false;
    bool headMap = false;
    for (std::size_t i = 0; i < track.sectors.size(); ++i) {
      const DiskSector& sector = track.sectors[i];
      const std::int32_t s = static_cast<std::int32_t>(i);
      if (sector.density != 0x00 && sector.density != 0x40) {
        return formatFault(FormatFault::kCannotHold, "density", -1, t, s, sector.density, 0);
      }
      // The header has one mode and one size code for the whole track, so the first sector sets
      // them and the others must agree.
      if (i == 0) {
        density = sector.density;
        sizeCode = sector.n;
      } else if (sector.density != density) {
        return formatFault(FormatFault::kCannotHold, "density (FM and MFM mixed)", -1, t, s,
                           sector.density, density);
      } else if (sector.n != sizeCode) {
        return formatFault(FormatFault::kCannotHold, "size code", -1, t, s, sector.n, sizeCode);
      }
      if (sector.n > ImdTrack::kMaxSizeCode) {
        return formatFault(FormatFault::kCannotHold, "size code", -1, t, s, sector.n,
                           ImdTrack::kMaxSizeCode);
      }
      const std::size_t length = static_cast<std::size_t>(128) << sector.n;
      // Empty data passes for a sector without a data mark and no other; the rest must have
      // exactly the length their size code gives.
      const bool unread = sector.data.empty() && sector.status == SectorStatus::kNoDataMark;
      if (!unread && sector.data.size() != length) {
        return formatFault(FormatFault::kCannotHold, "data size", -1, t, s,
                           static_cast<std::int64_t>(sector.data.size()),
                           static_cast<std::int64_t>(length));
      }
      // A map is needed as soon as one sector's ID differs from where the track lies; without it
      // imdToModel fills in the header's own cylinder or head.
      cylinderMap = cylinderMap || sector.c != cylinder;
      headMap = headMap || sector.h != head;
    }
    // Gives 0 or 2 for FM and 3 or 5 for MFM: an MFM track on a disk whose media type is not 0x20
    // gets 5.
    const std::uint8_t mode = static_cast<std::uint8_t>((density == 0x40 ? 0 : 3) + (fast ? 0 : 2));
    bytes.push_back(mode);
    bytes.push_back(cylinder);
    bytes.push_back(static_cast<std::uint8_t>(head | (cylinderMap ? ImdTrack::kCylinderMap : 0) |
                                              (headMap ? ImdTrack::kHeadMap : 0)));
    bytes.push_back(static_cast<std::uint8_t>(track.sectors.size()));
    bytes.push_back(sizeCode);
    for (const DiskSector& sector : track.sectors) {
      bytes.push_back(sector.r);
    }
    if (cylinderMap) {
      for (const DiskSector& sector : track.sectors) {
        bytes.push_back(sector.c);
      }
    }
    if (headMap) {
      for (const DiskSector& sector : track.sectors) {
        bytes.push_back(sector.h);
      }
    }
    for (const DiskSector& sector : track.sectors) {
      // Record type 0 can't say that a sector was deleted, so that mark is lost and counted.
      if (sector.data.empty()) {
        bytes.push_back(0);
        if (sector.deleted != 0) {
          changed += 1;
          changedTrack = changedTrack < 0 ? t : changedTrack;
        }
        continue;
      }
      const bool deleted = sector.deleted != 0 || sector.status == SectorStatus::kDeletedData;
      const bool error =
          sector.status != SectorStatus::kGood && sector.status != SectorStatus::kDeletedData;
      // Compares the sector with what imdToModel would make of the record. A good status with a
      // deleted mark, for one, comes back as kDeletedData, so it counts as changed.
      if (sector.status != statusFor(deleted, error) || sector.deleted != (deleted ? 0x10 : 0x00)) {
        changed += 1;
        changedTrack = changedTrack < 0 ? t : changedTrack;
      }
      const bool compressed = std::all_of(sector.data.begin(), sector.data.end(),
                                          [&](std::uint8_t b) { return b == sector.data[0]; });
      // A compressed sector with a data error and no deleted mark gives 1 + 1 + 4 = 6, which
      // imdToModel splits up again.
      bytes.push_back(static_cast<std::uint8_t>(1 + (compressed ? 1 : 0) + (deleted ? 2 : 0) +
                                                (error ? 4 : 0)));
      if (compressed) {
        bytes.push_back(sector.data[0]);
      } else {
        bytes.insert(bytes.end(), sector.data.begin(), sector.data.end());
      }
    }
  }
  if (changed > 0) {
    addNote(notes, FormatNoteKind::kStatusChanged, changedTrack, changed);
  }
  *out = std::move(bytes);
  return FormatStatus{};
}

}  // namespace d88
