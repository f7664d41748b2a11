// SPDX-License-Identifier: MIT
// The disk's own file system, as all the tools read it: where the directory lies, what an entry
// holds, and how a file's bytes are read.
//
// The layout is fixed: 256-byte sectors numbered 1 to 16 on every track; a directory of 128
// entries of 32 bytes that fills the 16 sectors of track index 1 (cylinder 0, head 1); files
// stored as contiguous runs of sectors from their start sector on, across tracks (head 0, then
// head 1 of the same cylinder, then the next cylinder). There is no allocation table: an entry's
// start track, start sector and size say everything about where a file lies.
//
// An entry's 32 bytes, by offset from its first: 0 the mode byte (0 ends the directory, any other
// value marks the entry in use); 1 to 16 the name; 20 and 21 the size, little-endian; 26 to 28
// the date stamp; 30 the start track; 31 the start sector. Bytes 17 to 19, 22 to 25 and 29 are
// not read.
#ifndef TOOL_DISK_DIRECTORY_H
#define TOOL_DISK_DIRECTORY_H

#include <cstdint>

#include "diskimage/disk_image.h"

/// The file system's fixed layout.
constexpr std::int32_t kDirectoryTrack = 1;
constexpr std::int32_t kDirectoryBytes = 4096;
constexpr std::int32_t kDirectoryEntries = 128;
constexpr std::int32_t kEntryBytes = 32;
constexpr std::int32_t kNameBytes = 16;
constexpr std::int32_t kSizeCode = 1;  ///< 256-byte sectors
constexpr std::int32_t kFirstSector = 1;
constexpr std::int32_t kLastSector = 16;

/// One directory entry in use.
struct DirectoryEntry {
  std::int32_t index = 0;          ///< its position in the directory, 0 to 127
  char name[kNameBytes + 1] = {};  ///< the stored name, 0-terminated
  std::uint8_t date[3] = {};       ///< the date stamp's three bytes, in their order
  std::int32_t track = 0;          ///< track index of the file's first sector
  std::int32_t sector = 0;         ///< sector number of the file's first sector
  std::int32_t size = 0;           ///< the file's size in bytes, 0 to 65,535
};

/// Reads the directory of the image selected in `image` into `directory` (kDirectoryBytes bytes,
/// set to 0 first) with one run over the 16 sectors of track 1. Returns true when all of it was
/// read; false when a sector of it is missing or short, or reading met an I/O error (which
/// image.ioError() then tells, cleared before the read).
bool readDirectory(d88::DiskImage& image, std::uint8_t* directory);

/// Takes entry `index` (0 to 127) of `directory`. Returns false, leaving `entry` unchanged, when
/// the entry's byte 0, its mode byte, is 0, which ends the directory; any other value marks it in
/// use. The name is the bytes from offset 1 up to the first carriage return or 0 byte, at most 16
/// (offsets 1 to 16).
bool directoryEntry(const std::uint8_t* directory, std::int32_t index, DirectoryEntry* entry);

/// The date stamp `date` read as binary-coded decimal year, month and day, two-digit years 80 to
/// 99 meaning 1980 to 1999 and 00 to 79 meaning 2000 to 2079. Returns true with `*time` set to
/// midnight of that day, local time, in seconds since the epoch; false, leaving it unchanged,
/// when the three bytes are no such date.
bool stampTime(const std::uint8_t* date, std::int64_t* time);

/// What reading a run of sectors gave.
struct RunRead {
  /// The bytes of the sectors read whole: readSectors' count. The run broke off after them when
  /// this is less than was asked.
  std::int32_t whole = 0;
  /// Those, and the bytes that arrived of the sector where the run broke off: the bytes of the
  /// buffer that hold data read from the disk. The rest of the buffer is zeros.
  std::int32_t arrived = 0;
  /// The errno value of an I/O error that reading met, or 0; the bytes then can't be trusted.
  int error = 0;
};

/// Reads the `length` bytes of the run that starts at sector (c, h, r, n) of track index `track`
/// into `buffer`, as readSectors does, and sets every byte past those that arrived to 0.
RunRead readRun(d88::DiskImage& image, std::int32_t track, std::int32_t c, std::int32_t h,
                std::int32_t r, std::int32_t n, std::uint8_t* buffer, std::int32_t length);

/// Reads the file of `entry` into `buffer` (at least entry.size bytes), as d88extract does.
RunRead readEntry(d88::DiskImage& image, const DirectoryEntry& entry, std::uint8_t* buffer);

/// What becomes of a directory entry's file when it is extracted.
enum class Fate {
  kOk,          ///< every byte can be read
  kShort,       ///< the run breaks off: only RunRead::arrived bytes are read, the rest is zeros
  kUnreadable,  ///< the first sector can't be read: no file is written
  kEmpty,       ///< size 0: no file is written
  kReadError,   ///< reading met an I/O error: no file is written
};

/// The fate of a file of `size` bytes whose run gave `read`.
Fate fateOf(std::int32_t size, const RunRead& read);

/// True when a file of this fate is written.
inline bool isWritten(Fate fate) {
  return fate == Fate::kOk || fate == Fate::kShort;
}

#endif  // TOOL_DISK_DIRECTORY_H
