// SPDX-License-Identifier: MIT
// MemoryImage: one disk image of a D88 file, held in memory with the whole file, for reading and
// writing.
//
// The object keeps the file's bytes exactly as they came and changes them only where it is told
// to: a sector's data, the disk name, the write-protect byte, the media byte. Everything else (the
// header's reserved bytes, the records' uninterpreted bytes, bytes no record covers, records no
// walk reaches, the other images of the file, bytes past the last image) is never touched, so the
// bytes it gives back are the file's own, byte for byte, when nothing was changed. The track
// table and every track's records are parsed once, with the same walk as the streaming reader
// DiskImage, so a sector is the one DiskImage would read. Where DiskImage reads a file through a
// small window for speed, this holds it whole: a floppy image is a megabyte or two.
#ifndef DISKIMAGE_MEMORY_IMAGE_H
#define DISKIMAGE_MEMORY_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/d88_format.h"
#include "diskimage/track_record.h"

namespace d88 {

/// Why an operation of MemoryImage failed.
enum class ImageError : std::uint8_t {
  kNone = 0,
  kFileTooLarge,     ///< the bytes are more than MemoryImage::kMaxFileSize
  kNoSuchImage,      ///< the file has no image of that index (no whole header where it starts)
  kTrackAbsent,      ///< the track index is outside 0 to 163, or its table entry is not usable
  kSectorAbsent,     ///< no record of the track's sector search has the ID
  kSectorAmbiguous,  ///< more than one record that the track's sector search passes has the ID
  kSizeMismatch,     ///< the data given is not the size of the sector's data
  kDataCut,          ///< the sector's data runs past the end of the file
  kBadName,          ///< a disk name of more than 16 bytes, or holding a 0 byte
  kBadFormat,        ///< parameters of a blank image that make no D88 image
};

/// A status: ok() when the operation was done; otherwise what was refused, and nothing changed.
struct ImageStatus {
  ImageError error = ImageError::kNone;
  bool ok() const { return error == ImageError::kNone; }
};

/// A sector's data as it lies in the image: `size` bytes from `data` (the bytes of the record's
/// data size that lie inside the file). Valid until the image is changed or destroyed.
struct SectorData {
  const std::uint8_t* data = nullptr;
  std::int32_t size = 0;
};

/// A result: `value` when ok(), otherwise `error` says why (and `value` is empty).
template <typename T>
struct ImageResult {
  T value{};
  ImageError error = ImageError::kNone;
  bool ok() const { return error == ImageError::kNone; }
};

/// What a blank formatted image is made of. The defaults make a 2D disk: 40 cylinders, two heads
/// (80 tracks), 16 sectors of 256 bytes a track, media byte 0x00. A 2DD disk has 80 cylinders
/// and media byte 0x10.
struct BlankFormat {
  std::uint8_t mediaType = 0x00;
  std::int32_t cylinders = 40;          ///< 1 to 164, with cylinders * heads at most 164
  std::int32_t heads = 2;               ///< 1 or 2
  std::int32_t sectorsPerTrack = 16;    ///< 1 to 255; sectors are numbered 1 to this
  std::int32_t sizeCode = 1;            ///< N, 0 to 8: 128 << N data bytes a sector
  std::uint8_t fill = 0xE5;             ///< the data byte of every track without its own below
  std::vector<std::uint8_t> trackFill;  ///< entry t, where present, fills track index t
  std::string name;                     ///< at most 16 bytes, no 0 byte
  bool writeProtected = false;
  std::uint8_t density = 0x00;  ///< each record's density byte
  /// When not null, the data of every sector in place of the fills: track index by track index,
  /// each track's sectors from R = 1 up, cylinders * heads * sectorsPerTrack * (128 << sizeCode)
  /// bytes in all (a raw sector image's order). Read only while blank() runs.
  const std::uint8_t* data = nullptr;
};

class MemoryImage {
 public:
  /// An empty object: no bytes, no image, no track (what a failed result holds). Its setters
  /// refuse with kNoSuchImage and its accessors give 0, empty or false.
  MemoryImage();

  /// The largest file held: image starts are signed 32-bit positions, as DiskImage keeps them.
  static constexpr std::int64_t kMaxFileSize = 0x7FFFFFFF;
  /// The most records listed for one track. A track whose records keep to their sector counts
  /// has at most 65,535; a listing that passes records with a count of 0 is cut off here.
  static constexpr std::int32_t kMaxTrackRecords = 65536;

  /// Takes `bytes`, a whole D88 file, and parses its image `index` (found as DiskImage finds it:
  /// whole 688-byte headers chained by their size fields, at most 64). Fails with kFileTooLarge
  /// or kNoSuchImage.
  static ImageResult<MemoryImage> fromBytes(std::vector<std::uint8_t> bytes, std::int32_t index);

  /// Makes a file of one blank formatted image: a header with the name, write-protect byte and
  /// media byte, the track table pointing at cylinders * heads tracks laid out in index order,
  /// each of sectorsPerTrack records with IDs C = index / heads, H = index % heads, R = 1 to
  /// sectorsPerTrack in order, N = sizeCode, the sector count, the density byte, status 0, no
  /// deleted mark, and 128 << N bytes of the track's fill (or of format.data). Fails with
  /// kBadFormat or kBadName.
  static ImageResult<MemoryImage> blank(const BlankFormat& format);

  /// The whole file's bytes, with the changes made.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  /// Hands the whole file's bytes over without a copy, leaving the object empty (as a failed
  /// result's is).
  std::vector<std::uint8_t> release();

  /// Number of images in the file (as DiskImage counts them); index of the one parsed.
  std::int32_t imageCount() const { return imageCount_; }
  std::int32_t imageIndex() const { return imageIndex_; }
  /// Where the image starts in the file, and its size field.
  std::int64_t imageStart() const { return imageStart_; }
  std::uint32_t imageSize() const;

  /// The disk name: the name bytes up to the first 0, at most 16.
  std::string diskName() const;
  /// Stores `name` in the 16 name bytes, the rest of them 0; byte 16 is kept. Fails with
  /// kBadName, changing nothing, for more than 16 bytes or a 0 byte (kNoSuchImage when empty).
  ImageStatus setDiskName(const std::string& name);
  /// True when the write-protect byte is not 0.
  bool writeProtected() const;
  /// Sets the write-protect byte to 0x10, or to 0 (kNoSuchImage when empty).
  ImageStatus setWriteProtected(bool on);
  /// The media byte (0x00 2D, 0x10 2DD, 0x20 2HD); setting it fails only when empty.
  std::uint8_t mediaType() const;
  ImageStatus setMediaType(std::uint8_t type);

  /// Track table entry `track` as the header has it; 0 for an index outside 0 to 163.
  std::uint32_t trackOffset(std::int32_t track) const;
  /// True when track index `track` is usable: 0 to 163, its entry neither 0 nor past the size
  /// field (as DiskImage decides).
  bool trackPresent(std::int32_t track) const;
  /// The records of a usable track in file order, as DiskImage::readTrackIds lists them (past
  /// records with a sector count of 0); empty for a track that is not usable. Positions are
  /// offsets into bytes().
  std::vector<TrackRecord> trackRecords(std::int32_t track) const;
  /// The first `capacity` of those records, into `out` (which must hold that many), without a
  /// vector of its own; returns how many were stored, 0 for a track that is not usable.
  std::int32_t trackRecords(std::int32_t track, TrackRecord* out, std::int32_t capacity) const;

  /// The data of the first record with ID (c, h, r, n) among those the sector search of track
  /// `track` passes (up to a record whose sector count is 0): what DiskImage::readSector reads.
  /// Fails with kTrackAbsent or kSectorAbsent.
  ImageResult<SectorData> sector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                                 std::int32_t n) const;

  /// Overwrites the data of the sector (c, h, r, n) of track `track` in place with `size` bytes
  /// from `data`, which must be the record's data size. Fails, changing nothing, with
  /// kTrackAbsent, kSectorAbsent, kSectorAmbiguous (two records the search passes have the ID:
  /// readers take the first, but a disk that holds both may mean either, so no write guesses),
  /// kSizeMismatch or kDataCut. Afterwards the tracks are walked again, since the data written
  /// may be what other records' headers are read from.
  ImageStatus writeSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, const std::uint8_t* data, std::int32_t size);

 private:
  // One track's records: a range of recordAt_, and how many of them the sector search passes
  // (those, by ID, are the range of byId_ from searchedFirst).
  struct TrackList {
    std::int64_t start = -1;  // the file position the walk begins at; -1 for none
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t searched = 0;
    std::size_t searchedFirst = 0;
  };

  void parse();
  // True when the `size` bytes at file position `from` hold a byte the walks read: an image
  // header, or a record header of a track's walk. Writing other bytes leaves the walks as they are.
  bool readByWalks(std::int64_t from, std::int64_t size);
  // The image's header, whole; null for an empty object.
  const std::uint8_t* header() const;
  std::uint8_t* header();
  ImageError find(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                  std::int32_t n, bool unique, TrackRecord* found) const;

  std::vector<std::uint8_t> bytes_;
  std::int32_t imageCount_ = 0;
  std::int32_t imageIndex_ = 0;
  std::int64_t imageStart_ = 0;
  // Tracks that begin at the same place share one list.
  std::vector<TrackList> lists_;
  std::int32_t trackList_[ImageHeader::kTrackCount];  // index into lists_, -1 for none
  std::vector<std::uint32_t> recordAt_;               // where each listed record's header lies
  // The records the sector search passes, each list's in order of ID and, for one ID, of place
  // in the list: the ID (C, H, R, N as one number) above, the place below. A sector is found by a
  // binary search, where a walk of the list for each would make an edit of a track's sectors
  // cost the square of its records.
  std::vector<std::uint64_t> byId_;
  // recordAt_ in order of place, for readByWalks, where the walks met the records in another
  // order (else empty); made on the first write after a parse.
  std::vector<std::uint32_t> headerAt_;
  bool headersSorted_ = false;
};

}  // namespace d88

#endif  // DISKIMAGE_MEMORY_IMAGE_H
