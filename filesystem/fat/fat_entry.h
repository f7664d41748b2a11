// SPDX-License-Identifier: MIT
// FAT directory entries: 32 bytes each, in the root directory's sectors or a directory's
// clusters. By offset: 0 to 7 the name and 8 to 10 the extension, each padded with spaces
// (Shift_JIS bytes on these disks; a first byte 0xE5 marks the entry deleted, 0x00 ends the
// directory, and 0x05 stands for a name that really begins with 0xE5, a Shift_JIS lead byte);
// 11 the attributes; 12 the case bits (0x08 the name, 0x10 the extension are shown in lower
// case); 22 and 23 the time, 24 and 25 the date of the last change; 26 and 27 the first cluster;
// 28 to 31 the size.
//
// A long name (VFAT) is held in entries of attributes 0x0F just before its entry, last part
// first: each holds 13 UTF-16 characters, its order number (the last marked 0x40) and a checksum
// of the 11 name bytes of the entry it belongs to. It is taken only where the parts run 1 to N
// without a gap and every checksum matches; otherwise the entry has its 8.3 name alone.
#ifndef FILESYSTEM_FAT_FAT_ENTRY_H
#define FILESYSTEM_FAT_FAT_ENTRY_H

#include <cstdint>
#include <string>

#include "filesystem/file_system.h"

constexpr std::int32_t kFatEntryBytes = 32;
/// The attributes of a long name's part.
constexpr std::uint8_t kLongNamePart = 0x0F;
/// The first byte of a deleted entry, and the one that ends a directory.
constexpr std::uint8_t kDeletedEntry = 0xE5;
constexpr std::uint8_t kEndOfDirectory = 0x00;

/// An 8.3 name made from a name's bytes.
struct ShortName {
  std::uint8_t bytes[11] = {};  ///< as stored: upper case, padded with spaces, 0xE5 as 0x05
  std::uint8_t caseBits = 0;    ///< 0x08 and 0x10 when the name or the extension was lower case
  ShortNameFault fault = ShortNameFault::kNone;
  std::uint8_t character = 0;  ///< for kBadCharacter
  /// True when the name can be stored.
  bool ok() const { return fault == ShortNameFault::kNone; }
};

/// The 8.3 name of `name` (Shift_JIS bytes): a name of 1 to 8 bytes, then optionally a dot and
/// an extension of 1 to 3, of bytes a short name may hold; ASCII letters are stored upper case,
/// with the case bits set for a part that was all lower case. Says why not in `fault` (a part
/// of mixed case included: only a long name would keep it).
ShortName makeShortName(const std::string& name);

/// What is wrong with the 11 stored name bytes at `entry`, as fsck.fat and DOS see them: kNone
/// for a name DOS could have made; kBadCharacter with `*character` for a control byte, 0x7F, a
/// byte DOS refuses in a name or a lower-case ASCII letter, outside a Shift_JIS double-byte
/// character; kEmpty for a name that begins with a space; kReservedName for "." or "..", which
/// are good only as a directory's own first two entries (the caller knows where it is).
ShortNameFault storedNameFault(const std::uint8_t* entry, std::uint8_t* character);

/// What is wrong with the long name `name` (UTF-8) as a file's name: kNone for a good one;
/// kReservedName for "." or ".."; kBadCharacter with `*character` for the first of / \ : * ? " <
/// > | or a control character (below 0x20, and 0x7F) it holds, which Windows refuses in a name
/// and a terminal may take as a command; kEmpty for one of spaces only, and kTrailingDotOrSpace
/// with `*character` for the '.' or ' ' it ends in: Windows strips those from a name's end, so
/// such a name reaches no file there (or another file).
ShortNameFault longNameFault(const std::string& name, std::uint8_t* character);

/// The name an entry's 11 name bytes and case bits show: "NAME.EXT", or "NAME" without an
/// extension, spaces dropped, 0x05 as 0xE5, the case bits applied to ASCII letters.
std::string shownName(const std::uint8_t* entry);

/// True when the 11 name bytes of two entries name the same file (0x05 and 0xE5 alike).
bool sameShortName(const std::uint8_t* a, const std::uint8_t* b);

/// True when the 11 name bytes of two entries name the same file to a lookup: as
/// sameShortName, but ASCII letters match in either case (some tools store lower-case 8.3
/// names, and the listing shows them as stored). Bytes of a Shift_JIS pair match exactly.
bool shortNamesMatch(const std::uint8_t* a, const std::uint8_t* b);

/// The 11 name bytes of an entry as a key two names have alike exactly when shortNamesMatch
/// holds: ASCII letters in capitals (not the trail byte of a Shift_JIS pair), 0x05 as 0xE5.
std::string shortNameKey(const std::uint8_t* name);

/// shortNameKey's key, into the 11 bytes at `key`: no string is made (a lookup folds the name
/// of each entry it meets).
void foldShortName(const std::uint8_t* name, std::uint8_t* key);

/// The checksum a long name's parts carry of the 11 name bytes at `name`.
std::uint8_t longNameChecksum(const std::uint8_t* name);

/// The UTF-8 form of `length` UTF-16 units; false (and `*out` untouched) for an unpaired
/// surrogate.
bool utf16ToUtf8(const std::uint16_t* units, std::int32_t length, std::string* out);

/// Collects a long name from the entries before a short one, in the order they lie.
class LongNameReader {
 public:
  /// Forgets what was collected.
  void reset() {
    expected_ = 0;
    parts_ = 0;
  }
  /// Takes the long-name part `entry` (attributes 0x0F, not deleted).
  void part(const std::uint8_t* entry);
  /// The long name of the short entry `entry` that follows the parts taken: true with `*name` in
  /// UTF-8 when they make one whose checksum matches; then resets.
  bool finish(const std::uint8_t* entry, std::string* name);

 private:
  std::int32_t expected_ = 0;  // the order number the next part must have; 0 for none
  std::int32_t parts_ = 0;
  std::uint8_t checksum_ = 0;
  std::uint16_t units_[20 * 13] = {};
};

/// The date and time fields at `entry` + 22 as a stamp: the date when it is a real day of 1980
/// to 2107, the time with it when that is a real time.
FileStamp entryStamp(const std::uint8_t* entry);

/// Stores `stamp` as the entry's time and date (offsets 22 to 25): zeros when it holds no date
/// of 1980 to 2107, a time of 00:00:00 without a time; seconds are kept to two.
void setEntryStamp(const FileStamp& stamp, std::uint8_t* entry);

#endif  // FILESYSTEM_FAT_FAT_ENTRY_H
