// SPDX-License-Identifier: MIT
#include "filesystem/runs/free_space.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/directory_entry.h"

namespace {

constexpr std::int32_t kTracks = d88::ImageHeader::kTrackCount;

// A sound record found on its track, before the other tracks are checked against it.
struct Candidate {
  std::int32_t track = 0;
  std::int32_t slot = 0;  // its sector number - 1
  std::int64_t from = 0;  // the record's bytes, header and data: [from, to)
  std::int64_t to = 0;
};

// The bytes a track's records span.
struct Span {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// Flags in `reached` each candidate whose bytes another track entry's records reach. A
// candidate is one record, 272 bytes, so only those that begin less than that before a record's
// end can share a byte with it: with the candidates in the order of their place, each record
// looks at those few.
void markReached(SectorAccess& access, const std::vector<Candidate>& candidates,
                 d88::TrackRecord* records, std::int32_t capacity, std::vector<bool>* reached) {
  std::vector<std::size_t> byPlace(candidates.size());
  for (std::size_t k = 0; k < byPlace.size(); ++k) {
    byPlace[k] = k;
  }
  std::sort(byPlace.begin(), byPlace.end(),
            [&](std::size_t a, std::size_t b) { return candidates[a].from < candidates[b].from; });
  constexpr std::int64_t kRecordBytes = d88::SectorHeader::kSize + kSectorBytes;
  for (std::int32_t t = 0; t < kTracks; ++t) {
    const RecordListing listing = access.trackRecords(t, records, capacity);
    for (std::int32_t i = 0; i < listing.count; ++i) {
      const std::int64_t from = records[i].at;
      const std::int64_t to = records[i].next();
      auto k =
          std::lower_bound(byPlace.begin(), byPlace.end(), from - kRecordBytes + 1,
                           [&](std::size_t c, std::int64_t at) { return candidates[c].from < at; });
      for (; k != byPlace.end() && candidates[*k].from < to; ++k) {
        if (candidates[*k].track != t && candidates[*k].to > from) {
          (*reached)[*k] = true;
        }
      }
    }
  }
}

}  // namespace

bool findFreeSpace(SectorAccess& access, FreeSpace* space) {
  *space = FreeSpace();
  // Room for the longest track, in static storage: only the pages a track's records reach are
  // ever touched, where a vector of that size would be set whole (1.5 MB) on every call.
  static d88::TrackRecord records[d88::MemoryImage::kMaxTrackRecords];
  const std::int32_t capacity = d88::MemoryImage::kMaxTrackRecords;
  const std::int64_t held = access.heldFileSize();
  std::uint8_t sector[kSectorBytes];

  // Sound on its own track: each such record (a candidate) is marked in space->sound and
  // space->at at once, and taken back below if another track reaches its bytes.
  // The bytes each track's records span, [from, to): where no two tracks' spans share a byte,
  // no track reaches another's records, and the record-by-record check below is not needed.
  Span spans[kTracks];
  std::int32_t spanCount = 0;
  for (std::int32_t t = 0; t < kTracks; ++t) {
    const RecordListing listing = access.trackRecords(t, records, capacity);
    if (listing.error != 0) {
      space->error = listing.error;
      return false;
    }
    if (listing.count > 0) {
      Span& span = spans[spanCount++];
      span.from = records[0].at;
      span.to = records[0].next();
      for (std::int32_t k = 1; k < listing.count; ++k) {
        span.from = std::min(span.from, records[k].at);
        span.to = std::max(span.to, records[k].next());
      }
    }
    const RunSector first = runSector(t, kFirstSector);
    bool searched = true;  // the sector search passes every record before one with a count of 0
    std::int32_t found[kLastSector] = {};
    std::int32_t at[kLastSector] = {};
    for (std::int32_t k = 0; k < listing.count; ++k) {
      const d88::TrackRecord& record = records[static_cast<std::size_t>(k)];
      searched = searched && !record.endsSearch();
      if (record.c != first.c || record.h != first.h || record.n != kSizeCode ||
          record.r < kFirstSector || record.r > kLastSector) {
        continue;
      }
      const std::int32_t slot = record.r - kFirstSector;
      // A record the search doesn't pass still carries the ID: it counts against being once.
      found[slot] += searched ? 1 : 2;
      at[slot] = k;
    }
    for (std::int32_t slot = 0; slot < kLastSector; ++slot) {
      if (found[slot] != 1) {
        continue;
      }
      const d88::TrackRecord& record = records[static_cast<std::size_t>(at[slot])];
      // The record is the one the search finds (its ID is there once, and the search passes
      // it): its data must be there whole. Where the access holds the file, the listing says
      // how much of it is; a stream is read.
      if (record.dataSize != kSectorBytes || record.status != 0x00) {
        continue;
      }
      const bool whole = held >= 0
                             ? record.dataHeld(held) == kSectorBytes
                             : access.readSector(t, first.c, first.h, slot + kFirstSector,
                                                 kSizeCode, sector, kSectorBytes) == kSectorBytes;
      if (!whole) {
        continue;
      }
      space->sound[t][slot] = true;
      space->at[t][slot] = record.at;
    }
  }
  std::sort(spans, spans + spanCount, [](const Span& a, const Span& b) { return a.from < b.from; });
  bool apart = true;
  for (std::int32_t k = 1; k < spanCount && apart; ++k) {
    apart = spans[k - 1].to <= spans[k].from;
  }
  if (!apart) {
    std::vector<Candidate> candidates;
    for (std::int32_t t = 0; t < kTracks; ++t) {
      for (std::int32_t slot = 0; slot < kLastSector; ++slot) {
        if (space->sound[t][slot]) {
          const std::int64_t from = space->at[t][slot];
          candidates.push_back({t, slot, from, from + d88::SectorHeader::kSize + kSectorBytes});
        }
      }
    }
    std::vector<bool> reached(candidates.size(), false);
    markReached(access, candidates, records, capacity, &reached);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (reached[k]) {
        space->sound[candidates[k].track][candidates[k].slot] = false;
        space->at[candidates[k].track][candidates[k].slot] = 0;
      }
    }
  }
  if (access.ioErrorNumber() != 0) {
    space->error = access.ioErrorNumber();
    access.clearIoError();
    std::memset(space->sound, 0, sizeof space->sound);
    std::memset(space->at, 0, sizeof space->at);
    return false;
  }

  // Covered by no entry's run.
  std::uint8_t directory[kDirectoryBytes];
  const RunRead read = readDirectorySlots(access, directory);
  if (read.error != 0 || read.whole != kDirectoryBytes) {
    space->error = read.error;
    std::memset(space->sound, 0, sizeof space->sound);
    std::memset(space->at, 0, sizeof space->at);
    return false;
  }
  bool covered[kTracks][kLastSector] = {};
  DirectoryEntry entry;
  for (std::int32_t i = 0; i < kDirectoryEntries && directoryEntry(directory, i, &entry); ++i) {
    RunSector s = runSector(entry.track, entry.sector);
    const std::int32_t count = (entry.size + kSectorBytes - 1) / kSectorBytes;
    // A start sector above 16 never wraps; the track index stays below 256 + 256.
    for (std::int32_t k = 0; k < count && s.track < kTracks; ++k) {
      if (s.r >= kFirstSector && s.r <= kLastSector) {
        covered[s.track][s.r - kFirstSector] = true;
      }
      s = nextRunSector(s);
    }
  }
  for (std::int32_t t = kFirstDataTrack; t < kTracks; ++t) {
    for (std::int32_t slot = 0; slot < kLastSector; ++slot) {
      if (space->sound[t][slot] && !covered[t][slot]) {
        space->free[t][slot] = true;
        ++space->sectors;
      }
    }
  }
  space->known = true;
  return true;
}
