// SPDX-License-Identifier: MIT
// Conversions between D88 files and plain sector images, and between files of several images.
//
// A plain ("raw") sector image is the disk's sectors and nothing else: the tracks in index order
// (cylinder by cylinder, head 0 before head 1), each track's sectors in ascending sector number,
// 128 << N bytes each. It carries no IDs, no statuses and no marks, so only a disk whose every
// track is the same plain pattern can become one without losing anything; a copy-protected disk
// is irregular on purpose and stays D88. The other way, the geometry comes from the file's size
// (the sizes the usual formats have) or is given, and the D88 image is a blank formatted one with
// the raw bytes as its sectors' data.
//
// Files of several images are images laid end to end; joining and splitting them moves each
// image's bytes as they are, so that split and join give back the file they came from. Nothing
// here reads or writes files or prints: results and refusals are data, for the program to word.
#ifndef DISKIMAGE_RAW_IMAGE_H
#define DISKIMAGE_RAW_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/memory_image.h"

namespace d88 {

/// The shape of a plain sector image: cylinders × heads tracks of `sectors` sectors of
/// `sectorSize` bytes, track index = cylinder × heads + head.
struct RawGeometry {
  std::int32_t cylinders = 0;
  std::int32_t heads = 0;
  std::int32_t sectors = 0;
  std::int32_t sectorSize = 0;
};

/// A geometry that a raw image's size alone names, with the media byte and name of its format.
struct KnownGeometry {
  std::int64_t size;
  RawGeometry geometry;
  std::uint8_t mediaType;
  const char* format;  ///< "2D", "2DD" or "2HD"
};

/// The sizes of the usual raw images, smallest first.
extern const KnownGeometry kKnownGeometries[];
extern const std::int32_t kKnownGeometryCount;

/// The known geometry of a raw image of `size` bytes; null when the size names none.
const KnownGeometry* geometryForSize(std::int64_t size);

/// True when a D88 image can hold the geometry: 1 or 2 heads, 1 to 164 tracks in all, 1 to 255
/// sectors a track, a sector size of 128 << N for N from 0 to 8.
bool validGeometry(const RawGeometry& geometry);

/// The bytes of a raw image of the geometry (0 for an invalid one).
std::int64_t rawSize(const RawGeometry& geometry);

/// The media byte a geometry's disk has: 0x20 (2HD) for tracks of more than 6,400 bytes (the
/// high-density formats hold 8,192 or 9,216), else 0x10 (2DD) for more than 42 cylinders, else
/// 0x00 (2D).
std::uint8_t mediaTypeFor(const RawGeometry& geometry);

/// Why an image is not a plain sector image.
enum class Irregular : std::uint8_t {
  kNone = 0,
  kNoTracks,      ///< no track is present
  kTrackAbsent,   ///< `track` is absent, though a later track is present (`other` is the last)
  kRecordCount,   ///< `track` holds `value` records, track 0 holds `expected`
  kSectorCount,   ///< the record states a sector count of `value`, its track holds `expected`
  kWrongId,       ///< the record's C, H are not the track's: `expected` is C, `other` is H
  kSizeCode,      ///< the record's N is `value`, track 0's first record has `expected`
  kSectorNumber,  ///< the record's R is `value`, outside 1 to `expected`
  kDuplicateId,   ///< the record's R was already that of record `other` of the track
  kDataSize,      ///< the record holds `value` data bytes, its size code says `expected`
  kDataCut,       ///< the record's data runs past the end of the file
};

/// The first place where an image breaks the pattern of a plain sector image: the reason, the
/// track index, and the record (its number in the track from 0, and its ID); `record` is -1 when
/// the whole track is meant.
struct Irregularity {
  Irregular reason = Irregular::kNone;
  std::int32_t track = -1;
  std::int32_t record = -1;
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 0;
  std::uint8_t n = 0;
  std::int64_t value = 0;
  std::int64_t expected = 0;
  std::int64_t other = 0;
};

/// A record whose status byte or deleted-data mark a raw image can't carry.
struct LostMark {
  std::int32_t track = 0;
  std::uint8_t r = 0;
  std::uint8_t status = 0;
  std::uint8_t deleted = 0;
};

/// The outcome of toRaw: the raw bytes and geometry when ok(), else where the image is
/// irregular (and no bytes).
struct RawConversion {
  std::vector<std::uint8_t> bytes;
  RawGeometry geometry;
  Irregularity irregular;
  std::vector<LostMark> lost;  ///< records converted whose status or mark the bytes lose
  bool ok() const { return irregular.reason == Irregular::kNone; }
};

/// Converts the image `image` holds to a raw image. The image is regular when tracks 0 to the
/// last present one are all present; each holds the same number S of records, every record
/// stating that count, with the same N as track 0's first record, IDs C = index / 2,
/// H = index % 2 (or, on a disk of one head, C = index, H = 0), R = 1 to S once each, and data
/// sizes of 128 << N lying whole in the file. Anything else is refused with the first track and
/// record that break it: with two heads as the pattern unless only the one-head pattern fits.
RawConversion toRaw(const MemoryImage& image);

/// Makes a D88 file of one image from the raw image `data` of `size` bytes with the geometry:
/// a blank formatted image (records of density 0x00, status 0x00, a track table of 164 entries)
/// whose sectors hold the raw bytes, with the media byte, disk name and write-protect byte given.
/// Fails with kBadFormat for an invalid geometry, kSizeMismatch when `size` is not its raw size,
/// kBadName for a name MemoryImage refuses.
ImageResult<std::vector<std::uint8_t>> fromRaw(const std::uint8_t* data, std::size_t size,
                                               const RawGeometry& geometry, std::uint8_t mediaType,
                                               const std::string& name, bool writeProtected);

/// Where one image of a D88 file lies.
struct ImageSpan {
  std::int64_t start = 0;
  std::uint32_t size = 0;
};

/// Why the images of a file can't be taken apart.
enum class SpanProblem : std::uint8_t {
  kNone = 0,
  kNoImage,   ///< not even one whole header
  kTooSmall,  ///< the first image's size field is smaller than its header
  kCut,       ///< image `image`'s size field runs past the end of the file
};

/// The images of a D88 file, as the programs count them (realImages: at most 64, up to one whose
/// size field is below 688), and the bytes past the last.
struct FileImages {
  std::vector<ImageSpan> images;
  std::int64_t trailing = 0;  ///< bytes after the end of the last image, part of none
  /// The scan stopped at 64 images with a whole header after them: the file holds more images
  /// than the readers take, and `trailing` counts theirs.
  bool pastLimit = false;
  SpanProblem problem = SpanProblem::kNone;
  std::int32_t image = -1;      ///< for kTooSmall and kCut: the image
  std::uint32_t sizeField = 0;  ///< for kTooSmall and kCut: that image's size field
  bool ok() const { return problem == SpanProblem::kNone; }
};

/// Finds the images of the D88 file `bytes`. An image after the first whose size field is below
/// 688 bytes ends them: it and what follows are `trailing`. Refuses (problem set, `images`
/// holding those before it) a file without a whole header, a first image whose size field is
/// below 688 (the next would start inside it or at the same place), and an image whose size field
/// runs past the end of the file, since such an image has no bytes of its own to move.
FileImages findImages(const std::vector<std::uint8_t>& bytes);

/// Which header fields a conversion sets; every other byte is kept.
struct HeaderChanges {
  bool setName = false;
  std::string name;  ///< at most 16 bytes, no 0 byte
  bool setWriteProtect = false;
  bool writeProtected = false;
  bool setMediaType = false;
  std::uint8_t mediaType = 0;
  bool any() const { return setName || setWriteProtect || setMediaType; }
};

/// Appends the `size` bytes of one image at `image` to `out`, with the changes made in its
/// header. Returns ok(); kBadName (nothing appended) for a name MemoryImage refuses, kNoSuchImage
/// for bytes shorter than a header.
ImageStatus appendImage(const std::uint8_t* image, std::size_t size, const HeaderChanges& changes,
                        std::vector<std::uint8_t>* out);

}  // namespace d88

#endif  // DISKIMAGE_RAW_IMAGE_H
