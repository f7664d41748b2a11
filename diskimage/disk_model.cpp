// SPDX-License-Identifier: MIT
#include "diskimage/disk_model.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace d88 {

void addNote(std::vector<FormatNote>* notes, FormatNoteKind kind, std::int32_t track,
             std::int64_t count) {
  for (FormatNote& note : *notes) {
    if (note.kind == kind) {
      note.count += count;
      return;
    }
  }
  FormatNote note;
  note.kind = kind;
  note.track = track;
  note.count = count;
  notes->push_back(note);
}

bool fitsDiskName(const std::string& name) {
  return name.size() <= static_cast<std::size_t>(ImageHeader::kNameLength) &&
         name.find('\0') == std::string::npos;
}

void nameFromComment(DiskModel* disk, std::vector<FormatNote>* notes) {
  const std::string& comment = disk->comment;
  // A long comment usually opens with the title; the first line is what a name can keep. Line
  // breaks that only end the comment are no loss worth a note.
  const std::size_t lineEnd = comment.find_first_of(std::string("\r\n\0", 3));
  const std::size_t end =
      std::min<std::size_t>(lineEnd == std::string::npos ? comment.size() : lineEnd,
                            static_cast<std::size_t>(ImageHeader::kNameLength));
  disk->name = comment.substr(0, end);
  std::size_t kept = comment.size();
  while (kept > end && (comment[kept - 1] == '\r' || comment[kept - 1] == '\n')) {
    --kept;
  }
  if (kept > end) {
    addNote(notes, FormatNoteKind::kCommentCut, -1, static_cast<std::int64_t>(kept - end));
  }
}

std::int32_t headsOf(const DiskModel& disk) {
  if (disk.heads == 1 || disk.heads == 2) {
    return disk.heads;
  }
  for (const DiskTrack& track : disk.tracks) {
    for (const DiskSector& sector : track.sectors) {
      if (track.present && sector.h != 0) {
        return 2;
      }
    }
  }
  return 1;
}

std::int32_t sectorSizeFor(std::int32_t n) {
  return n >= 0 && n <= 8 ? 128 << n : -1;
}

SectorBytes sectorData(const std::uint8_t* data, std::size_t size, SectorHolding holding) {
  if (holding == SectorHolding::kSeen) {
    return SectorBytes::seeing(data, size);
  }
  return SectorBytes(std::vector<std::uint8_t>(data, data + size));
}

namespace {

DiskModel modelOf(const MemoryImage& image, SectorHolding holding) {
  DiskModel disk;
  disk.name = image.diskName();
  disk.writeProtected = image.writeProtected();
  disk.mediaType = image.mediaType();
  const std::int64_t size = static_cast<std::int64_t>(image.bytes().size());
  const std::uint8_t* bytes = image.bytes().data();
  for (std::int32_t t = 0; t < DiskModel::kTrackCount; ++t) {
    if (!image.trackPresent(t)) {
      continue;
    }
    DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    track.present = true;
    const std::vector<TrackRecord> records = image.trackRecords(t);
    track.sectors.reserve(records.size());
    for (const TrackRecord& record : records) {
      DiskSector sector;
      sector.c = record.c;
      sector.h = record.h;
      sector.r = record.r;
      sector.n = record.n;
      sector.density = record.density;
      sector.deleted = record.deleted;
      sector.status = record.status;
      const std::uint8_t* data = bytes + record.dataAt();
      const std::size_t held = static_cast<std::size_t>(record.dataHeld(size));
      sector.data = sectorData(data, held, holding);
      track.sectors.push_back(std::move(sector));
    }
  }
  return disk;
}

}  // namespace

DiskModel modelFromImage(const MemoryImage& image) {
  return modelOf(image, SectorHolding::kCopied);
}

DiskModel modelSeeing(const MemoryImage& image) {
  return modelOf(image, SectorHolding::kSeen);
}

FormatStatus d88FromModel(const DiskModel& disk, std::vector<std::uint8_t>* out,
                          std::vector<FormatNote>* notes) {
  FormatStatus status;
  if (!fitsDiskName(disk.name)) {
    status.fault = FormatFault::kBadValue;
    status.field = "disk name";
    status.value = static_cast<std::int64_t>(disk.name.size());
    return status;
  }
  std::int64_t total = ImageHeader::kSize;
  for (std::int32_t t = 0; t < DiskModel::kTrackCount; ++t) {
    const DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    if (!track.present) {
      continue;
    }
    if (track.sectors.size() > static_cast<std::size_t>(DiskModel::kMaxSectors)) {
      status.fault = FormatFault::kCannotHold;
      status.field = "sector count";
      status.track = t;
      status.value = static_cast<std::int64_t>(track.sectors.size());
      status.expected = DiskModel::kMaxSectors;
      return status;
    }
    for (std::size_t s = 0; s < track.sectors.size(); ++s) {
      const std::size_t held = track.sectors[s].data.size();
      if (held > 0xFFFFu) {
        status.fault = FormatFault::kCannotHold;
        status.field = "data size";
        status.track = t;
        status.sector = static_cast<std::int32_t>(s);
        status.value = static_cast<std::int64_t>(held);
        status.expected = 0xFFFF;
        return status;
      }
      total += SectorHeader::kSize + static_cast<std::int64_t>(held);
    }
    if (total > MemoryImage::kMaxFileSize) {
      status.fault = FormatFault::kTooLarge;
      status.field = "image size";
      status.track = t;
      status.value = total;
      status.expected = MemoryImage::kMaxFileSize;
      return status;
    }
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ImageHeader::kSize), 0);
  bytes.reserve(static_cast<std::size_t>(total));
  std::copy(disk.name.begin(), disk.name.end(), bytes.begin() + ImageHeader::kNameOffset);
  bytes[ImageHeader::kWriteProtectOffset] = disk.writeProtected ? ImageHeader::kWriteProtected : 0;
  bytes[ImageHeader::kMediaTypeOffset] = disk.mediaType;
  std::int32_t empty = -1;
  std::int64_t emptyCount = 0;
  for (std::int32_t t = 0; t < DiskModel::kTrackCount; ++t) {
    const DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    if (!track.present) {
      continue;
    }
    if (track.sectors.empty()) {
      // D88 has no way to say "formatted, no sector": an entry must point at a record.
      empty = empty < 0 ? t : empty;
      emptyCount += 1;
      continue;
    }
    writeLe32(bytes.data() + ImageHeader::kTrackTableOffset + 4 * t,
              static_cast<std::uint32_t>(bytes.size()));
    const std::uint16_t count = static_cast<std::uint16_t>(track.sectors.size());
    for (const DiskSector& sector : track.sectors) {
      std::uint8_t header[SectorHeader::kSize] = {};
      header[SectorHeader::kCylinderOffset] = sector.c;
      header[SectorHeader::kHeadOffset] = sector.h;
      header[SectorHeader::kSectorOffset] = sector.r;
      header[SectorHeader::kSizeCodeOffset] = sector.n;
      writeLe16(header + SectorHeader::kSectorCountOffset, count);
      header[SectorHeader::kDensityOffset] = sector.density;
      header[SectorHeader::kDeletedOffset] = sector.deleted;
      header[SectorHeader::kStatusOffset] = sector.status;
      writeLe16(header + SectorHeader::kDataSizeOffset,
                static_cast<std::uint16_t>(sector.data.size()));
      bytes.insert(bytes.end(), header, header + SectorHeader::kSize);
      bytes.insert(bytes.end(), sector.data.begin(), sector.data.end());
    }
  }
  writeLe32(bytes.data() + ImageHeader::kImageSizeOffset, static_cast<std::uint32_t>(bytes.size()));
  if (emptyCount > 0) {
    addNote(notes, FormatNoteKind::kEmptyTracks, empty, emptyCount);
  }
  *out = std::move(bytes);
  return status;
}

}  // namespace d88

namespace d88 {

namespace {

const char* irregularField(Irregular reason) {
  switch (reason) {
    case Irregular::kNone:
      return "";
    case Irregular::kNoTracks:
      return "tracks";
    case Irregular::kTrackAbsent:
      return "track absent";
    case Irregular::kRecordCount:
      return "sectors";
    case Irregular::kSectorCount:
      return "sector count";
    case Irregular::kWrongId:
      return "ID";
    case Irregular::kSizeCode:
      return "size code";
    case Irregular::kSectorNumber:
      return "sector number";
    case Irregular::kDuplicateId:
      return "duplicate ID";
    case Irregular::kDataSize:
      return "data size";
    case Irregular::kDataCut:
      return "data cut";
  }
  return "";
}

// The raw image of `disk` when its IDs follow the pattern toRaw takes with `heads` heads (its
// D88 layout would convert, to the same bytes, geometry and lost marks): true with `*out` set,
// the bytes after `leading` zero bytes; false, `*out` unchanged, for any other disk. Every
// present track, up to the last that has sectors, holds the same count S of sectors, each of
// track 0's first size code, with C and H the track's and R from 1 to S once each, and whole
// data. A present track without sectors is laid out as absent, as d88FromModel lays it.
bool rawFromRegularModel(const DiskModel& disk, std::int32_t heads, std::size_t leading,
                         RawConversion* out) {
  std::int32_t last = -1;
  for (std::int32_t t = 0; t < DiskModel::kTrackCount; ++t) {
    const DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    if (track.present && !track.sectors.empty()) {
      last = t;
    }
  }
  if (last < 0) {
    return false;
  }
  const DiskTrack& first = disk.tracks[0];
  if (!first.present || first.sectors.empty() || first.sectors.size() > 255) {
    return false;
  }
  const std::size_t sectors = first.sectors.size();
  const std::uint8_t sizeCode = first.sectors[0].n;
  const std::int32_t sectorSize = sectorSizeFor(sizeCode);
  if (sectorSize < 0) {
    return false;
  }
  const std::size_t trackBytes = sectors * static_cast<std::size_t>(sectorSize);
  // The checks first, so that a disk that breaks the pattern costs no copy.
  std::vector<LostMark> lost;
  for (std::int32_t t = 0; t <= last; ++t) {
    const DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    if (!track.present || track.sectors.size() != sectors) {
      return false;
    }
    bool seen[256] = {};
    for (const DiskSector& sector : track.sectors) {
      if (sector.c != t / heads || sector.h != t % heads || sector.n != sizeCode || sector.r < 1 ||
          sector.r > sectors || seen[sector.r] ||
          sector.data.size() != static_cast<std::size_t>(sectorSize)) {
        return false;
      }
      seen[sector.r] = true;
      if (sector.status != 0 || sector.deleted != 0) {
        lost.push_back({t, sector.r, sector.status, sector.deleted});
      }
    }
  }
  // The bytes are appended in sector-number order rather than placed in a buffer cleared first:
  // a clear would touch the whole image once more.
  const std::size_t tracks = static_cast<std::size_t>(last) + 1;
  std::vector<std::uint8_t> bytes(leading, 0);
  bytes.reserve(leading + tracks * trackBytes);
  for (std::size_t t = 0; t < tracks; ++t) {
    const std::vector<DiskSector>& held = disk.tracks[t].sectors;
    const DiskSector* byNumber[256] = {};
    for (const DiskSector& sector : held) {
      byNumber[sector.r] = &sector;
    }
    for (std::size_t r = 1; r <= sectors; ++r) {
      bytes.insert(bytes.end(), byNumber[r]->data.begin(), byNumber[r]->data.end());
    }
  }
  out->bytes = std::move(bytes);
  out->geometry.cylinders = heads == 2 ? (last + 2) / 2 : last + 1;
  out->geometry.heads = heads == 2 && last == 0 ? 1 : heads;
  out->geometry.sectors = static_cast<std::int32_t>(sectors);
  out->geometry.sectorSize = sectorSize;
  out->irregular = Irregularity{};
  out->lost = std::move(lost);
  return true;
}

}  // namespace

FormatStatus rawRefusal(const Irregularity& at) {
  FormatStatus status;
  status.fault = FormatFault::kCannotHold;
  status.field = irregularField(at.reason);
  status.track = at.track;
  status.sector = at.record;
  status.value = at.value;
  status.expected = at.expected;
  status.irregular = at.reason;
  status.other = at.other;
  status.c = at.c;
  status.h = at.h;
  status.r = at.r;
  status.n = at.n;
  return status;
}

FormatStatus rawFromModel(const DiskModel& disk, RawConversion* out, std::vector<FormatNote>* notes,
                          std::size_t leading) {
  // A regular disk is laid out straight from the model, each data byte copied once. Only a
  // refusal takes the long way, through the D88 layout and toRaw, so that it names the track,
  // the record and the values exactly as a conversion from the D88 file does.
  if (fitsDiskName(disk.name) &&
      (rawFromRegularModel(disk, 2, leading, out) || rawFromRegularModel(disk, 1, leading, out))) {
    if (!out->lost.empty()) {
      addNote(notes, FormatNoteKind::kMarksLost, out->lost.front().track,
              static_cast<std::int64_t>(out->lost.size()));
    }
    return FormatStatus{};
  }
  std::vector<std::uint8_t> bytes;
  std::vector<FormatNote> layoutNotes;
  FormatStatus status = d88FromModel(disk, &bytes, &layoutNotes);
  if (!status.ok()) {
    return status;
  }
  ImageResult<MemoryImage> image = MemoryImage::fromBytes(std::move(bytes), 0);
  if (!image.ok()) {
    status.fault = FormatFault::kTooLarge;
    status.field = "image size";
    return status;
  }
  RawConversion raw = toRaw(image.value);
  if (!raw.ok()) {
    return rawRefusal(raw.irregular);
  }
  if (!raw.lost.empty()) {
    addNote(notes, FormatNoteKind::kMarksLost, raw.lost.front().track,
            static_cast<std::int64_t>(raw.lost.size()));
  }
  if (leading > 0) {
    raw.bytes.insert(raw.bytes.begin(), leading, 0);
  }
  *out = std::move(raw);
  return status;
}

FormatStatus formatFault(FormatFault kind, const char* field, std::int64_t offset,
                         std::int32_t track, std::int32_t sector, std::int64_t value,
                         std::int64_t expected) {
  FormatStatus status;
  status.fault = kind;
  status.field = field;
  status.offset = offset;
  status.track = track;
  status.sector = sector;
  status.value = value;
  status.expected = expected;
  return status;
}

}  // namespace d88
