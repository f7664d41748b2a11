// SPDX-License-Identifier: MIT
// The image formats the library reads and writes, behind one interface, in one table.
//
// Each format is an entry: its name, the file name endings it goes by, how a file of it is
// recognised from its first bytes and its size, how it is read (into a DiskModel, or straight
// into the bytes of a D88 file) and how a disk is written in it, saying which track it can't hold.
// The formats with a signature or a header (NFD, IMD, FDI) are recognised by their content, D88
// by its plausibility, the headerless ones (raw, HDM) only by their size, which the file name's
// ending then settles. D88 and raw are entries like the others, over what MemoryImage and
// raw_image already do: a D88 file is read as its own bytes, a raw one as fromRaw makes it.
// A program that holds a file's bytes takes them as D88 bytes in place (takeD88: a D88 file's
// are not copied) and writes an image it holds (writeImage, through its model); raw writes from
// the image's own records instead, and its refusal (toRaw's Irregularity, the record's ID) and
// lost marks come back as data in FormatStatus and FormatBytes, for a program to word.
#ifndef DISKIMAGE_IMAGE_FORMAT_H
#define DISKIMAGE_IMAGE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/disk_model.h"
#include "diskimage/raw_image.h"

namespace d88 {

/// The formats of the table.
enum class FormatId : std::uint8_t { kD88, kRaw, kHdm, kFdi, kNfdR0, kNfdR1, kImd };

/// How sure a recognition is.
enum class Recognition : std::uint8_t {
  kNo = 0,
  kBySize,     ///< nothing in the bytes says so, but the size is one the format has
  kByContent,  ///< a signature, or header fields that agree with each other and the size
};

/// What a read may be told beyond the bytes.
struct ReadOptions {
  /// Raw: the geometry, where the size alone does not name it (cylinders 0: from the size).
  RawGeometry geometry;
  /// Raw: the media byte given with `geometry` (from the size, the known geometry's).
  std::uint8_t mediaType = 0x00;
};

/// What a write may be told beyond the disk.
struct WriteOptions {
  /// IMD: the signature line's date and time, "dd/mm/yyyy hh:mm:ss"; the library has no clock.
  std::string stamp = "01/01/2000 00:00:00";
};

/// A disk read, with what the conversion could not carry over.
struct FormatRead {
  DiskModel disk;
  std::vector<FormatNote> notes;
};

/// A file's bytes read or written, with what the conversion could not carry over.
struct FormatBytes {
  std::vector<std::uint8_t> bytes;
  std::vector<FormatNote> notes;
  /// Raw and HDM writes: each sector whose status byte or deleted mark the bytes lose, in the
  /// order of the disk (the kMarksLost note counts them), for a program that names them one by
  /// one; empty for the other formats, whose notes say all they drop.
  std::vector<LostMark> lost;
};

/// One format of the table. Every function leaves its output unchanged when it refuses.
struct ImageFormat {
  FormatId id;
  const char* name;        ///< "D88", "FDI", "NFD r0", ...
  const char* extensions;  ///< the endings it goes by, lower case, space-separated: ".fdi"
  bool writable;           ///< false: write() refuses with kReadOnly
  /// How `bytes[0..size)` looks as this format.
  Recognition (*recognise)(const std::uint8_t* bytes, std::size_t size);
  /// Reads `bytes[0..size)` into `*out`; refusals name the field and place.
  FormatStatus (*read)(const std::uint8_t* bytes, std::size_t size, const ReadOptions& options,
                       FormatRead* out);
  /// Reads `bytes[0..size)` into the bytes of a D88 file.
  FormatStatus (*readD88)(const std::uint8_t* bytes, std::size_t size, const ReadOptions& options,
                          FormatBytes* out);
  /// Writes `disk` in this format; refuses with kCannotHold naming the first track that the
  /// format can't hold. The notes open with the disk name and write-protect flag the format has
  /// no place for (kNameLost, kProtectLost), as do writeImage's.
  FormatStatus (*write)(const DiskModel& disk, const WriteOptions& options, FormatBytes* out);
  /// Replaces `*bytes`, a file of this format, with the bytes of a D88 file, as readD88 makes
  /// them, and `*notes` with its notes; a D88 file's bytes are already those and stay where they
  /// are, uncopied. On a refusal both are left as they were.
  FormatStatus (*takeD88)(std::vector<std::uint8_t>* bytes, const ReadOptions& options,
                          std::vector<FormatNote>* notes);
  /// Writes the first image `image` holds in this format, as write() writes its model
  /// (modelFromImage). Raw alone reads the image's own records instead (toRaw), so that its
  /// refusal names what the file holds and a model laid out anew no longer has: a record
  /// stating another sector count than its track holds, data past the end of the file, a
  /// track whose entry points past the end; its status carries toRaw's Irregularity.
  FormatStatus (*writeImage)(const MemoryImage& image, const WriteOptions& options,
                             FormatBytes* out);
};

/// The table, in the order recognition tries them.
extern const ImageFormat kImageFormats[];
extern const std::int32_t kImageFormatCount;

/// The entry of `id` (never null).
const ImageFormat& imageFormat(FormatId id);

/// The entry named `name` (the table's name, any case, spaces and dashes ignored: "nfd-r0",
/// "NFDR0"); null when there is none.
const ImageFormat* findImageFormat(const std::string& name);

/// The entry whose endings include the ending of `path` (any case); null when none does. ".nfd"
/// goes to NFD r0, whose signature tells r1 apart on reading (recogniseImage).
const ImageFormat* formatForPath(const std::string& path);

/// The format of `bytes[0..size)`: the first by content in the table's order; else the one that
/// the ending of `path` names, where it takes that size; else the first by size; null when none.
const ImageFormat* recogniseImage(const std::uint8_t* bytes, std::size_t size,
                                  const std::string& path);

/// Where a file's content doesn't settle its format, how its name does: the two ways the
/// programs differ on purpose.
enum class NameRule : std::uint8_t {
  /// The readers' (d88info, d88cp, the writers' words for another format): a file judgeD88 takes
  /// is D88 whatever its name, and a raw or HDM ending counts only at a size that format has.
  kReader,
  /// d88conv's: a raw image's ending (.hdm among them, taken as raw) makes the file raw whatever
  /// its size and before judgeD88, since -g gives the geometry that a size does not name.
  kConverter,
};

/// The format of the file `path` of `bytes[0..size)`: the first entry of the table that
/// recognises the bytes by their content (a signature, an agreeing header, D88's plausibility);
/// else raw or HDM as `rule` says of the name; else the format the name's ending names when it is
/// one with a header (FDI, NFD, IMD: its read then says what is wrong) and judgeD88 does not take
/// the bytes; else D88. Reads nothing but the bytes and the name.
const ImageFormat& formatOfFile(const std::uint8_t* bytes, std::size_t size,
                                const std::string& path, NameRule rule);

/// Says whether `format` can hold `disk`: ok(), or the refusal write() would give.
FormatStatus canHold(const ImageFormat& format, const DiskModel& disk);

}  // namespace d88

#endif  // DISKIMAGE_IMAGE_FORMAT_H
