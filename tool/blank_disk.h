// SPDX-License-Identifier: MIT
// The blank disks d88format makes: a disk type and a file system, chosen by -t and -F.
//
// The run file system lives on 2D (40 cylinders) and 2DD (80) disks of 16 sectors of 256 bytes;
// FAT12 on the four layouts MS-DOS formats these drives to (filesystem/fat/fat_format.h). Each
// file system's format step is a row of one table: the types it is made on and its blank-disk
// maker. 2D and 2DD make the run file system unless FAT is asked for (2DD then being FAT's 640 KB
// disk); 2HD, 2DD9 and 1.44, which the run file system can't hold, always make FAT.
#ifndef TOOL_BLANK_DISK_H
#define TOOL_BLANK_DISK_H

#include <cstdint>
#include <string>

#include "diskimage/memory_image.h"
#include "filesystem/file_system.h"
#include "view/file_system_choice.h"

/// The disk types -t names.
enum class DiskType : std::uint8_t { k2D, k2DD, k2HD, k2DD9, k1440 };

/// Reads -t's word (2D, 2DD, 2HD, 2DD9, 1.44; the letters in either case) into `*type`. False
/// for any other word, `*type` unchanged.
bool parseDiskType(const char* text, DiskType* type);

/// The words for `type`: "2D", "2DD", "2HD", "2DD9", "1.44".
const char* diskTypeName(DiskType type);

/// One file system's format step: what d88format and the page consult to make a blank disk.
struct BlankFormat {
  FileSystemKind kind;      ///< the file system it makes
  FileSystemWanted wanted;  ///< the -F that names it
  const char* title;        ///< its name in a message: "the run file system", "FAT"
  const char* described;    ///< what a dry run says of it after the disk's tracks ("", "FAT12, ")
  /// The disk types it is made on, in the order -t's messages name them; `typeCount` of them.
  const DiskType* types;
  std::int32_t typeCount;
  DiskType defaultType;  ///< the type -F naming it gives without -t
  /// A D88 file of one blank disk of `type` (one of `types`) formatted for the file system, with
  /// the disk name `name` and the write-protect byte when `writeProtected`. Fails with kBadName
  /// for a name that can't be stored.
  d88::ImageResult<d88::MemoryImage> (*make)(DiskType type, const std::string& name,
                                             bool writeProtected);
  /// True when it is made on `type`.
  bool holds(DiskType type) const;
};

/// The format the name `wanted` names, or (kFound) the first of the table, whose default type is
/// d88format's; never null.
const BlankFormat& namedBlankFormat(FileSystemWanted wanted);

/// The format a blank disk of `type` gets when `wanted` asks: the one it names, or with kFound the
/// first in the table that is made on the type (the run file system's on 2D and 2DD, which FAT
/// is made on too, then FAT's). Null when the one asked for is not made on the type.
const BlankFormat* blankFormat(DiskType type, FileSystemWanted wanted);

/// The types `format` is made on in words: "2D or 2DD", "2DD, 2HD, 2DD9 or 1.44".
std::string diskTypeList(const BlankFormat& format);

/// The tracks a blank disk of `type` has.
std::int32_t blankTracks(DiskType type);

#endif  // TOOL_BLANK_DISK_H
