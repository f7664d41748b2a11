// SPDX-License-Identifier: MIT
// The blank disks d88format makes: a disk type and a file system, chosen by -t and -F.
//
// The run file system lives on 2D (40 cylinders) and 2DD (80) disks of 16 sectors of 256 bytes;
// FAT12 on the four layouts MS-DOS formats these drives to (filesystem/fat/fat_format.h). 2D
// and 2DD make the run file system unless FAT is asked for (2DD then being FAT's 640 KB disk);
// 2HD, 2DD9 and 1.44, which the run file system can't hold, always make FAT.
#ifndef TOOL_BLANK_DISK_H
#define TOOL_BLANK_DISK_H

#include <cstdint>
#include <string>

#include "diskimage/memory_image.h"
#include "view/file_system_choice.h"

/// The disk types -t names.
enum class DiskType : std::uint8_t { k2D, k2DD, k2HD, k2DD9, k1440 };

/// Reads -t's word (2D, 2DD, 2HD, 2DD9, 1.44; the letters in either case) into `*type`. False
/// for any other word, `*type` unchanged.
bool parseDiskType(const char* text, DiskType* type);

/// The words for `type`: "2D", "2DD", "2HD", "2DD9", "1.44".
const char* diskTypeName(DiskType type);

/// The file system a blank disk of `type` gets when `wanted` asks (kFound: the type's own), or
/// kNone when the type can't hold the one asked for (the run file system on 2HD, 2DD9, 1.44;
/// FAT on 2D).
FileSystemKind blankFileSystem(DiskType type, FileSystemWanted wanted);

/// A D88 file of one blank disk of `type` formatted for `kind` (kRuns or kFat, as
/// blankFileSystem chose), with the disk name `name` and the write-protect byte when
/// `writeProtected`. Fails with kBadName for a name that can't be stored.
d88::ImageResult<d88::MemoryImage> makeBlankDisk(DiskType type, FileSystemKind kind,
                                                 const std::string& name, bool writeProtected);

/// The tracks a blank disk of `type` has.
std::int32_t blankTracks(DiskType type);

#endif  // TOOL_BLANK_DISK_H
