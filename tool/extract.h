// SPDX-License-Identifier: MIT
// Extraction: copying the files of the disk's directory out into host files, with the listing
// and the messages. d88extract runs it over every entry with fixed settings; d88cp over the
// entries chosen, with the settings its options give. Both write byte-identical files.
#ifndef TOOL_EXTRACT_H
#define TOOL_EXTRACT_H

#include <cstdint>
#include <vector>

#include "diskimage/disk_image.h"
#include "filesystem/file_system.h"
#include "filesystem/runs/date_stamp.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/file_read.h"
#include "host/host_directory.h"
#include "host/host_file.h"

/// The tools' one reader, of static lifetime: constructed before main runs and destroyed, closing
/// the image file, after it returns.
extern d88::DiskImage toolImage;

/// Size of the buffer that each file's run of sectors is read into.
constexpr std::int32_t kExtractionBufferSize = 655360;

/// Reads the directory of the image selected in toolImage and extracts every entry in use, printing
/// one listing line on standard output for each file written. Returns false after writing a
/// message to standard error when the directory can't be read whole (nothing is extracted then),
/// or when some file could not be read because of an I/O error, or its host file could not be
/// written or would replace a file the run is using (each such file has its own message, and the
/// walk goes on with the next entry). Entries whose sectors are simply not there are passed over
/// silently and don't make it fail. An I/O error that toolImage still notes when it is called
/// (one of the open or the selection, which left nothing selected) is named as the reason the
/// directory can't be read.
bool extractAll();

/// Reads skip + size bytes of the run of sectors that starts at sector (c, h, r, n) of track index
/// `track` and writes the `size` of them from position skip on to the host file `name` in the
/// current working directory, replacing any file of that name once the new one is complete (a
/// link of that name is replaced, never written through). When an earlier file of this
/// extractAll run was written under that host name from a different stored name, the file is
/// written under a name of its own instead (WrittenNames, with `index` its directory position),
/// with a line on standard error. Bytes past the point where the run broke off are zeros. Returns
/// true when the file was written whole. Returns false, creating no file, when nothing of the
/// run can be read, skip + size is negative or larger than the extraction buffer, or the name is
/// longer than 16 bytes; false with a message on standard error when reading met an I/O error,
/// when the host file would replace a file the run is using, when it has no name of its own to
/// be written as, or when it can't be written (any existing file of that name then stays as it
/// was).
bool extractFile(std::int32_t index, const char* name, std::int32_t track, std::int32_t c,
                 std::int32_t h, std::int32_t r, std::int32_t n, std::int32_t skip,
                 std::int32_t size);

/// Says on standard error why the host file `host` was not written, as `result` tells it
/// ("PROGRAM: keeping 'HOST': a file of that name is already there", "not replacing" a file the
/// run is using, "cannot write" with the reason), the name shown as the listings show names.
/// Returns true, saying nothing, when it was written; false otherwise, a file kept under -k too.
bool hostFileWritten(const HostWriteResult& result, const char* program, const char* host);

/// How copyEntry extracts a file and what it says about it.
struct CopyOptions {
  const char* program = "d88cp";  ///< the name the messages begin with
  bool utf8Names = false;         ///< host names converted from Shift_JIS to UTF-8
  bool keep = false;              ///< never replace an existing file
  bool dates = false;             ///< files get the time of their date stamp, when it is a date
  bool dryRun = false;            ///< write nothing, only list what would be written
  bool quiet = false;             ///< no listing
  /// The directory the files go to; null for the current directory.
  const HostDirectory* target = nullptr;
  /// For a dry run: whether the directory the files would go to exists, held in `target` (else
  /// it does not exist yet, and holds nothing).
  bool inTarget = true;
};

/// Writes the file of `file`, entry `index` of a flat directory (the run file system's, through
/// FileSystem), into options.target as `options` say, from `data` and `read` (what
/// FileSystem::read gave for it), printing its listing line as d88extract's walk prints it (the
/// stamp's stored bytes, the start track and sector and the size; the name's control bytes
/// escaped; in a dry run followed by " as HOST" when the host name differs from the stored one).
/// The calls of one run remember the names written: a file whose
/// host name an earlier call wrote from a different stored name gets a name of its own
/// (WrittenNames), with a line on standard error, and a dry run decides this, and whether a kept
/// or replaced file is met, as the real run would.
/// An empty file (size 0) is written as an empty host file, unlike d88extract's walk, which writes
/// none. Returns true when the file was written whole (in a dry run: would be), or when it was kept
/// (with a line on standard error); false with a message on standard error when it can't be read
/// (an I/O error, or no first sector), when it came out short (written, with zeros past the break),
/// when it can't be written (a directory of that name, with or without keep, "." and ".." among
/// them), when it has no name of its own to be written as, or when it would replace a file the run
/// is using.
bool copyEntry(const FileEntry& file, std::int32_t index, const FileRead& read,
               const std::vector<std::uint8_t>& data, const CopyOptions& options);

#endif  // TOOL_EXTRACT_H
