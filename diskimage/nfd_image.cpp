// SPDX-License-Identifier: MIT
#include "diskimage/nfd_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace d88 {

// Converts between NFD floppy images and the in-memory DiskModel: r0 in both directions, r1 by
// reading alone. Both readers start with readCommon, which proves the fixed header lies inside the
// file, then walk the track table and pass each sector description to readEntry. A running
// position moves through the data area beside that walk, because the format stores no data offset
// for a sector. Both end in finish, which compares that position with the file size, settles the
// media byte and hands over the model. The writer checks the whole model first, then lays down the
// header, the table and the data in the same track and entry order.
const char kNfdR0Signature[NfdHeader::kSignatureLength + 1] = "T98FDDIMAGE.R0";
const char kNfdR1Signature[NfdHeader::kSignatureLength + 1] = "T98FDDIMAGE.R1";

namespace {

// Where the fields of a 16-byte sector description lie. r0 and r1 share the first ten; r0 has
// the PDA at 10, r1 the retry count at 10 and the PDA at 11.
struct SectorEntry {
  static constexpr std::int32_t kC = 0;
  static constexpr std::int32_t kH = 1;
  static constexpr std::int32_t kR = 2;
  static constexpr std::int32_t kN = 3;
  static constexpr std::int32_t kMfm = 4;
  static constexpr std::int32_t kDdam = 5;
  static constexpr std::int32_t kResult = 6;
  static constexpr std::int32_t kSt0 = 7;
  static constexpr std::int32_t kSt1 = 8;
  static constexpr std::int32_t kSt2 = 9;
  static constexpr std::int32_t kR0Pda = 10;
  static constexpr std::int32_t kR1Retry = 10;
  static constexpr std::int32_t kR1Pda = 11;
};

// The fields of an r1 special-read record that size its data.
struct SpecialRead {
  static constexpr std::int32_t kRetry = 9;
  // Takes four bytes, 10 to 13, while the retry count before it is a single byte.
  static constexpr std::int32_t kDataLength = 10;
};

// The PC-98 device address of a 1.2 MB (0x90), 1.44 MB (0x30) and 640 KB (0x10) disk.
constexpr std::uint8_t kPda2hd = 0x90;
constexpr std::uint8_t kPda144 = 0x30;
constexpr std::uint8_t kPda2dd = 0x10;

// The compare covers 15 bytes, so the 0 byte after the 14 letters must match too. The size is
// tested first, so a shorter buffer is refused without being read.
bool signedWith(const std::uint8_t* bytes, std::size_t size, const char* signature) {
  return size >= static_cast<std::size_t>(NfdHeader::kSignatureLength) &&
         std::memcmp(bytes, signature, NfdHeader::kSignatureLength) == 0;
}

// What both revisions share: the signature, the header size, the heads byte, the comment and
// the write-protect flag.
FormatStatus readCommon(const std::uint8_t* bytes, std::size_t size, const char* signature,
                        std::int64_t fixedSize, DiskModel* disk, std::int64_t* headerSize) {
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  if (!signedWith(bytes, size, signature)) {
    return formatFault(FormatFault::kSignature, "signature", 0, -1, -1, 0, 0);
  }
  // Once this passes, reads at fixed offsets below fixedSize need no further check: for r0 the
  // whole sector table (288 + 163 * 26 * 16 = 68,096 bytes), for r1 the 164 track positions (288 +
  // 164 * 4 = 944 bytes).
  if (fileSize < fixedSize) {
    return formatFault(FormatFault::kTooShort, "header", 0, -1, -1, fileSize, fixedSize);
  }
  const std::int64_t declared = readLe32(bytes + NfdHeader::kHeaderSizeOffset);
  if (declared < fixedSize) {
    return formatFault(FormatFault::kBadValue, "header size", NfdHeader::kHeaderSizeOffset, -1, -1,
                       declared, fixedSize);
  }
  // With this bound the data position starts at or before the end of the file, so the readers'
  // "bytes left" subtraction starts out at 0 or more.
  if (declared > fileSize) {
    return formatFault(FormatFault::kOutside, "header size", NfdHeader::kHeaderSizeOffset, -1, -1,
                       declared, fileSize);
  }
  const std::uint8_t heads = bytes[NfdHeader::kHeadsOffset];
  if (heads < 1 || heads > 2) {
    return formatFault(FormatFault::kBadValue, "heads", NfdHeader::kHeadsOffset, -1, -1, heads, 2);
  }
  const char* comment = reinterpret_cast<const char*>(bytes + NfdHeader::kCommentOffset);
  // A comment that fills its field has no 0 byte; std::find then returns the end of the field and
  // all 256 bytes are kept.
  disk->comment.assign(comment, std::find(comment, comment + NfdHeader::kCommentLength, '\0'));
  disk->writeProtected = bytes[NfdHeader::kProtectOffset] != 0;
  disk->heads = heads;
  *headerSize = declared;
  return FormatStatus{};
}

// Checks one sector description at `at` (track `t`, entry `s`) and makes its sector, without
// data. `pda` is the entry's PDA, `heads` the file's heads byte: the controller bytes that a good
// read would not have given are counted in `odd`.
FormatStatus readEntry(const std::uint8_t* bytes, std::int64_t at, std::int32_t t, std::int32_t s,
                       std::uint8_t pda, std::uint8_t firstPda, std::int32_t heads,
                       DiskSector* sector, std::int64_t* odd) {
  const std::uint8_t* e = bytes + at;
  // This must come before the callers use the size: they call sectorSizeFor on the same N again
  // and rely on it not being negative.
  if (sectorSizeFor(e[SectorEntry::kN]) < 0) {
    return formatFault(FormatFault::kBadValue, "N", at + SectorEntry::kN, t, s, e[SectorEntry::kN],
                       8);
  }
  if (e[SectorEntry::kMfm] > 1) {
    return formatFault(FormatFault::kBadValue, "MFM flag", at + SectorEntry::kMfm, t, s,
                       e[SectorEntry::kMfm], 1);
  }
  if (e[SectorEntry::kDdam] > 1) {
    return formatFault(FormatFault::kBadValue, "DDAM flag", at + SectorEntry::kDdam, t, s,
                       e[SectorEntry::kDdam], 1);
  }
  sector->c = e[SectorEntry::kC];
  sector->h = e[SectorEntry::kH];
  sector->r = e[SectorEntry::kR];
  sector->n = e[SectorEntry::kN];
  // The sense is turned round: NFD sets its flag to 1 for MFM, while the model's density byte is
  // 0x00 for MFM and 0x40 for FM.
  sector->density = e[SectorEntry::kMfm] == 1 ? 0x00 : 0x40;
  sector->deleted = e[SectorEntry::kDdam] == 1 ? 0x10 : 0x00;
  sector->status = e[SectorEntry::kResult];
  // The drive-select bits of ST0 vary with the drive that read the disk; the head bit does not.
  const std::int32_t head = heads == 2 ? t % 2 : 0;
  // Masking with ~0x03 drops the drive bits and leaves the head bit at value 4. On a two-headed
  // disk track 3 expects 4, so an ST0 of 0x04 to 0x07 passes and 0x00 counts as odd. A sector adds
  // at most 1 to the count, however many of its bytes differ.
  if ((e[SectorEntry::kSt0] & ~0x03) != (head << 2) || e[SectorEntry::kSt1] != 0 ||
      e[SectorEntry::kSt2] != 0 || pda != firstPda) {
    *odd += 1;
  }
  return FormatStatus{};
}

// The media byte of `disk`, whose first sector has device address `pda`, `lastTrack` its last
// present track index. An r1 file may give no device address (0): T98-Next then tells the
// density from the sectors themselves, as here from the most data a track holds (a 2HD track
// holds more than the 6,400 bytes a 2DD or 2D one can).
std::uint8_t mediaFor(const DiskModel& disk, std::uint8_t pda, std::int32_t lastTrack) {
  // These addresses settle the media byte at once. Another address that is not 0, such as 0x10,
  // skips the size test below and is judged by the last track index alone.
  if (pda == kPda2hd || pda == kPda144 || pda == 0xB0) {
    return 0x20;
  }
  if (pda == 0) {
    std::int64_t most = 0;
    for (const DiskTrack& track : disk.tracks) {
      std::int64_t bytes = 0;
      for (const DiskSector& sector : track.sectors) {
        // Eight sectors with N 3 add up to 8 * 1,024 = 8,192 bytes, which is past 6,400 and gives
        // 0x20. Summing per track and keeping the maximum lets one full track decide even when
        // others are short or empty.
        bytes += sectorSizeFor(sector.n);
      }
      most = std::max(most, bytes);
    }
    if (most > 6400) {
      return 0x20;
    }
  }
  // An image without a present track arrives here with lastTrack -1 and gets 0x00.
  return lastTrack > 83 ? 0x10 : 0x00;
}

// Shared end of both readers. `end` is the position just past the last data the tables account
// for. `*out` is assigned only after the size check, the one step here that can fail, so a refused
// file leaves the caller's model as it was; `*disk` is moved from and must not be used afterwards.
FormatStatus finish(std::size_t size, std::int64_t end, DiskModel* disk, std::uint8_t firstPda,
                    std::int64_t odd, DiskModel* out, std::vector<FormatNote>* notes) {
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  // The readers have already refused data that runs past the end, so what this catches is bytes
  // left over after the last sector or special read.
  if (end != fileSize) {
    return formatFault(FormatFault::kMismatch, "file size", -1, -1, -1, fileSize, end);
  }
  std::int32_t last = -1;
  for (std::int32_t t = 0; t < DiskModel::kTrackCount; ++t) {
    // Absent tracks may lie between present ones, so the scan runs to the end instead of stopping
    // at the first gap.
    last = disk->tracks[static_cast<std::size_t>(t)].present ? t : last;
  }
  disk->mediaType = mediaFor(*disk, firstPda, last);
  nameFromComment(disk, notes);
  if (odd > 0) {
    addNote(notes, FormatNoteKind::kControllerBytes, -1, odd);
  }
  *out = std::move(*disk);
  return FormatStatus{};
}

}  // namespace

bool nfdR0Signed(const std::uint8_t* bytes, std::size_t size) {
  return signedWith(bytes, size, kNfdR0Signature);
}

bool nfdR1Signed(const std::uint8_t* bytes, std::size_t size) {
  return signedWith(bytes, size, kNfdR1Signature);
}

// Walks the fixed 163 by 26 table in order, moving `at` forward by the size of each sector found.
// The model is built in a local and the notes in `found`, so an error at any entry returns with
// neither of the caller's objects touched.
FormatStatus nfdR0ToModel(const std::uint8_t* bytes, std::size_t size, DiskModel* out,
                          std::vector<FormatNote>* notes, SectorHolding holding) {
  DiskModel disk;
  std::int64_t at = 0;
  FormatStatus status = readCommon(bytes, size, kNfdR0Signature, NfdHeader::kR0Size, &disk, &at);
  if (!status.ok()) {
    return status;
  }
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  const std::int32_t heads = bytes[NfdHeader::kHeadsOffset];
  std::int64_t odd = 0;
  // Kept wider than a byte so that -1 can mean "no sector seen yet", which a PDA of 0 could not be
  // told from.
  std::int32_t firstPda = -1;
  std::vector<FormatNote> found;
  for (std::int32_t t = 0; t < NfdHeader::kR0Tracks; ++t) {
    DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    for (std::int32_t s = 0; s < NfdHeader::kR0Sectors; ++s) {
      const std::int64_t entry =
          NfdHeader::kCommonSize +
          (static_cast<std::int64_t>(t) * NfdHeader::kR0Sectors + s) * NfdHeader::kEntrySize;
      if (bytes[entry + SectorEntry::kC] == NfdHeader::kNoSector) {
        // An unused entry takes up no data and does not end the row: a later entry of the same
        // track is still read. Fault positions therefore name the table entry, which can be higher
        // than the sector's index in track.sectors.
        continue;
      }
      const std::uint8_t pda = bytes[entry + SectorEntry::kR0Pda];
      firstPda = firstPda < 0 ? pda : firstPda;
      DiskSector sector;
      status = readEntry(bytes, entry, t, s, pda, static_cast<std::uint8_t>(firstPda), heads,
                         &sector, &odd);
      if (!status.ok()) {
        return status;
      }
      const std::int64_t length = sectorSizeFor(sector.n);
      // `at` never passes fileSize, so the difference is not negative, and comparing it with the
      // length keeps the read below inside the buffer.
      if (fileSize - at < length) {
        return formatFault(FormatFault::kTooShort, "sector data", at, t, s, fileSize - at, length);
      }
      sector.data = sectorData(bytes + at, static_cast<std::size_t>(length), holding);
      at += length;
      // Set only here, so a track whose 26 entries are all unused stays absent.
      track.present = true;
      track.sectors.push_back(std::move(sector));
    }
  }
  status = finish(size, at, &disk, static_cast<std::uint8_t>(firstPda < 0 ? 0 : firstPda), odd, out,
                  &found);
  if (status.ok()) {
    notes->insert(notes->end(), found.begin(), found.end());
  }
  return status;
}

// Follows the track positions in index order, while `at` runs separately through the data area
// that starts at the header size. Within a track the sectors' data comes first, then the special
// reads' data; both loops must advance `at` even over bytes that are dropped, or the next track
// would be read from the wrong place.
FormatStatus nfdR1ToModel(const std::uint8_t* bytes, std::size_t size, DiskModel* out,
                          std::vector<FormatNote>* notes, SectorHolding holding) {
  DiskModel disk;
  std::int64_t headerSize = 0;
  FormatStatus status =
      readCommon(bytes, size, kNfdR1Signature, NfdHeader::kR1Size, &disk, &headerSize);
  if (!status.ok()) {
    return status;
  }
  const std::int64_t fileSize = static_cast<std::int64_t>(size);
  const std::int32_t heads = bytes[NfdHeader::kHeadsOffset];
  std::int64_t odd = 0;
  std::int64_t retries = 0;
  std::int64_t specials = 0;
  std::int32_t retryTrack = -1;
  std::int32_t specialTrack = -1;
  std::int32_t firstPda = -1;
  std::int64_t at = headerSize;  // where the next data lies
  for (std::int32_t t = 0; t < DiskModel::kTrackCount; ++t) {
    const std::int64_t slot = NfdHeader::kR1TableOffset + 4 * static_cast<std::int64_t>(t);
    const std::int64_t place = readLe32(bytes + slot);
    if (place == 0) {
      continue;
    }
    // The descriptions belong to the header: one that reaches past it would read data as IDs.
    if (place < NfdHeader::kR1Size || headerSize - place < NfdHeader::kEntrySize) {
      // Passing this test puts at least 16 bytes of the description inside the header, and so
      // inside the file, which makes the two counts below readable.
      return formatFault(FormatFault::kOutside, "track position", slot, t, -1, place, headerSize);
    }
    const std::int64_t sectorCount = readLe16(bytes + place);
    const std::int64_t specialCount = readLe16(bytes + place + 2);
    // The 1 stands for the description's own 16 bytes. With 8 sectors and 1 special read the
    // records end at place + 16 * (1 + 8 + 1), or place + 160; checking that once covers the
    // record reads in both loops.
    const std::int64_t tableEnd = place + NfdHeader::kEntrySize * (1 + sectorCount + specialCount);
    if (tableEnd > headerSize) {
      return formatFault(FormatFault::kOutside, "sector count", place, t, -1, tableEnd, headerSize);
    }
    DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    // Unlike r0, a track with a description is present even when its sector count is 0, and so it
    // counts towards the last track index in finish.
    track.present = true;
    for (std::int32_t s = 0; s < sectorCount; ++s) {
      const std::int64_t entry = place + NfdHeader::kEntrySize * (1 + s);
      const std::uint8_t pda = bytes[entry + SectorEntry::kR1Pda];
      firstPda = firstPda < 0 ? pda : firstPda;
      DiskSector sector;
      status = readEntry(bytes, entry, t, s, pda, static_cast<std::uint8_t>(firstPda), heads,
                         &sector, &odd);
      if (!status.ok()) {
        return status;
      }
      const std::int64_t retry = bytes[entry + SectorEntry::kR1Retry];
      const std::int64_t length = sectorSizeFor(sector.n);
      // The retry count is one byte, so a sector takes up at most 256 copies. A sector with N 2
      // and 3 retries needs 512 * 4 = 2,048 bytes.
      if (fileSize - at < length * (1 + retry)) {
        return formatFault(FormatFault::kTooShort, "sector data", at, t, s, fileSize - at,
                           length * (1 + retry));
      }
      // Takes the first copy alone; the step below passes over the retries' copies along with it.
      sector.data = sectorData(bytes + at, static_cast<std::size_t>(length), holding);
      at += length * (1 + retry);
      if (retry > 0) {
        retries += retry;
        retryTrack = retryTrack < 0 ? t : retryTrack;
      }
      track.sectors.push_back(std::move(sector));
    }
    for (std::int32_t d = 0; d < specialCount; ++d) {
      const std::int64_t entry = place + NfdHeader::kEntrySize * (1 + sectorCount + d);
      const std::int64_t retry = bytes[entry + SpecialRead::kRetry];
      const std::int64_t length = readLe32(bytes + entry + SpecialRead::kDataLength);
      // The division asks whether all copies fit: with 1,000 bytes left, a length of 600 and one
      // retry, 1,000 / 2 = 500 is less than 600 and the record is refused. The fault's last index
      // is the record's place among the special reads, not a sector's.
      if (fileSize - at < length || (fileSize - at) / (1 + retry) < length) {
        return formatFault(FormatFault::kTooShort, "special-read data", at, t, d, fileSize - at,
                           length * (1 + retry));
      }
      at += length * (1 + retry);
      specials += 1;
      specialTrack = specialTrack < 0 ? t : specialTrack;
    }
  }
  std::vector<FormatNote> found;
  status = finish(size, at, &disk, static_cast<std::uint8_t>(firstPda < 0 ? 0 : firstPda), odd, out,
                  &found);
  if (!status.ok()) {
    return status;
  }
  // The note names the first track with retries and carries their total over the disk. These two
  // notes wait until finish has succeeded, and then follow the ones it added.
  if (retries > 0) {
    addNote(&found, FormatNoteKind::kRetryData, retryTrack, retries);
  }
  if (specials > 0) {
    // The count is of records; the retries of a special read are not added to it.
    addNote(&found, FormatNoteKind::kSpecialReads, specialTrack, specials);
  }
  notes->insert(notes->end(), found.begin(), found.end());
  return status;
}

// The first loop refuses whatever r0 can't express before a byte is built or a note added, so a
// refusal leaves both `*out` and `*notes` unchanged. The later passes rely on those checks and
// test nothing again. They must agree on skipping tracks that are not present, since the table
// alone tells a reader where data belongs.
FormatStatus nfdR0FromModel(const DiskModel& disk, std::vector<std::uint8_t>* out,
                            std::vector<FormatNote>* notes) {
  const bool twoHeads = headsOf(disk) == 2;
  for (std::int32_t t = 0; t < DiskModel::kTrackCount; ++t) {
    const DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    if (!track.present || track.sectors.empty()) {
      continue;
    }
    // Reached only for a track that holds sectors; an absent or empty track past index 162 loses
    // nothing and is let through above.
    if (t >= NfdHeader::kR0Tracks) {
      return formatFault(FormatFault::kCannotHold, "track", -1, t, -1, t, NfdHeader::kR0Tracks - 1);
    }
    if (track.sectors.size() > static_cast<std::size_t>(NfdHeader::kR0Sectors)) {
      return formatFault(FormatFault::kCannotHold, "sectors", -1, t, -1,
                         static_cast<std::int64_t>(track.sectors.size()), NfdHeader::kR0Sectors);
    }
    for (std::size_t i = 0; i < track.sectors.size(); ++i) {
      const DiskSector& sector = track.sectors[i];
      const std::int32_t s = static_cast<std::int32_t>(i);
      const std::int64_t length = sectorSizeFor(sector.n);
      // A reader would take this C for an unused entry and skip it without skipping its data,
      // which would shift the sectors after it.
      if (sector.c == NfdHeader::kNoSector) {
        return formatFault(FormatFault::kCannotHold, "cylinder", -1, t, s, sector.c, 0);
      }
      // A reader works out the length from N alone, so data of another size would put the
      // following sectors out of place. A negative length means that N itself has no size.
      if (length < 0 || static_cast<std::int64_t>(sector.data.size()) != length) {
        return formatFault(FormatFault::kCannotHold, "data size", -1, t, s,
                           static_cast<std::int64_t>(sector.data.size()), length);
      }
      // The table has a single flag for this, so another value could not be written and read back;
      // the deleted byte below is limited for the same reason.
      if (sector.density != 0x00 && sector.density != 0x40) {
        return formatFault(FormatFault::kCannotHold, "density", -1, t, s, sector.density, 0);
      }
      if (sector.deleted != 0x00 && sector.deleted != 0x10) {
        return formatFault(FormatFault::kCannotHold, "deleted mark", -1, t, s, sector.deleted,
                           0x10);
      }
    }
  }
  // The device address follows the density the media byte names: the 1.44 MB layout (18 sectors
  // of 512 bytes a track) has its own.
  std::uint8_t pda = kPda2dd;
  if (disk.mediaType == 0x20) {
    const DiskTrack& first = disk.tracks[0];
    // The count is tested before sectors[0] is touched, so an empty first track is not indexed and
    // gets the 1.2 MB address.
    pda = first.sectors.size() == 18 && first.sectors[0].n == 2 ? kPda144 : kPda2hd;
  }
  // Zero filling already supplies the reserved bytes, ST1 and ST2, and the 0 byte that ends the
  // comment; the code below sets only what differs.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(NfdHeader::kR0Size), 0);
  std::memcpy(bytes.data(), kNfdR0Signature, NfdHeader::kSignatureLength);
  std::string comment = disk.comment.empty() ? disk.name : disk.comment;
  // Text after an embedded 0 byte would be lost on reading, so it is dropped here and does not
  // count towards the length. Without a 0 byte, find returns npos and the string stays whole.
  comment = comment.substr(0, comment.find('\0'));
  // One byte of the field is kept for the ending 0, so the limit is 255. A comment of 300 bytes is
  // shortened, not refused, and the note carries 300 - 255 = 45.
  if (comment.size() >= static_cast<std::size_t>(NfdHeader::kCommentLength)) {
    addNote(notes, FormatNoteKind::kCommentCut, -1,
            static_cast<std::int64_t>(comment.size()) - (NfdHeader::kCommentLength - 1));
    comment.resize(static_cast<std::size_t>(NfdHeader::kCommentLength - 1));
  }
  std::copy(comment.begin(), comment.end(), bytes.begin() + NfdHeader::kCommentOffset);
  writeLe32(bytes.data() + NfdHeader::kHeaderSizeOffset, NfdHeader::kR0Size);
  bytes[NfdHeader::kProtectOffset] = disk.writeProtected ? 1 : 0;
  bytes[NfdHeader::kHeadsOffset] = twoHeads ? 2 : 1;
  for (std::int32_t t = 0; t < NfdHeader::kR0Tracks; ++t) {
    const DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    const std::size_t count = track.present ? track.sectors.size() : 0;
    for (std::int32_t s = 0; s < NfdHeader::kR0Sectors; ++s) {
      std::uint8_t* e = bytes.data() + NfdHeader::kCommonSize +
                        (t * NfdHeader::kR0Sectors + s) * NfdHeader::kEntrySize;
      // A track that is not present has a count of 0, so its whole row is marked unused.
      if (static_cast<std::size_t>(s) >= count) {
        e[SectorEntry::kC] = NfdHeader::kNoSector;
        continue;
      }
      const DiskSector& sector = track.sectors[static_cast<std::size_t>(s)];
      e[SectorEntry::kC] = sector.c;
      e[SectorEntry::kH] = sector.h;
      e[SectorEntry::kR] = sector.r;
      e[SectorEntry::kN] = sector.n;
      // The reverse of the mapping in readEntry. The checks above left two possible values, so
      // comparing with one of them is enough.
      e[SectorEntry::kMfm] = sector.density == 0x40 ? 0 : 1;
      e[SectorEntry::kDdam] = sector.deleted == 0x10 ? 1 : 0;
      e[SectorEntry::kResult] = sector.status;
      // Gives the value readEntry expects: 4 for odd tracks of a two-headed disk, else 0. With one
      // PDA throughout, reading the file back counts no odd controller bytes.
      e[SectorEntry::kSt0] = static_cast<std::uint8_t>(twoHeads ? (t % 2) << 2 : 0);
      e[SectorEntry::kR0Pda] = pda;
    }
  }
  // The data's size is known before it is copied: the file grows once, each byte copied once
  // (appended, not placed in room cleared first, which would touch it all once more).
  std::size_t dataSize = 0;
  for (std::int32_t t = 0; t < NfdHeader::kR0Tracks; ++t) {
    const DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    for (const DiskSector& sector : track.sectors) {
      dataSize += track.present ? sector.data.size() : 0;
    }
  }
  bytes.reserve(bytes.size() + dataSize);
  // Data goes out in the order the table was filled, since a sector's position is the sum of the
  // sizes before it.
  for (std::int32_t t = 0; t < NfdHeader::kR0Tracks; ++t) {
    const DiskTrack& track = disk.tracks[static_cast<std::size_t>(t)];
    if (!track.present) {
      continue;
    }
    for (const DiskSector& sector : track.sectors) {
      bytes.insert(bytes.end(), sector.data.begin(), sector.data.end());
    }
  }
  *out = std::move(bytes);
  return FormatStatus{};
}

}  // namespace d88
