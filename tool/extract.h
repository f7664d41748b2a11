// The directory stage of d88extract: reads the disk's directory and copies every file it lists
// into the current working directory.
//
// The disk's file system is fixed: 256-byte sectors numbered 1 to 16 on every track, a directory
// of 128 entries of 32 bytes in the 16 sectors of track index 1 (cylinder 0, head 1), and files
// stored as contiguous runs of sectors from their start sector on, across tracks. An entry's start
// track, start sector and size say everything about where a file lies; there is no allocation
// table to follow.
#ifndef TOOL_EXTRACT_H
#define TOOL_EXTRACT_H

#include <cstdint>

#include "diskimage/disk_image.h"

/// The tool's one reader, of static lifetime: constructed before main runs and destroyed, closing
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
/// silently and don't make it fail.
bool extractAll();

/// Flushes the listing. Returns true when every line of it reached standard output; false after
/// writing a message to standard error when some of it could not be written.
bool finishListing();

/// Reads skip + size bytes of the run of sectors that starts at sector (c, h, r, n) of track index
/// `track` and writes the `size` of them from position skip on to the host file `name` in the
/// current working directory, replacing any file of that name once the new one is complete (a
/// link of that name is replaced, never written through). Bytes past the point where the run
/// broke off are zeros. Returns true when the file was written whole. Returns false, creating no
/// file, when nothing of the run can be read, skip + size is negative or larger than the
/// extraction buffer, or the name is longer than 16 bytes; false with a message on
/// standard error when reading met an I/O error, when the host file would replace a file the run
/// is using, or when it can't be written (any existing file of that name then stays as it was).
bool extractFile(const char* name, std::int32_t track, std::int32_t c, std::int32_t h,
                 std::int32_t r, std::int32_t n, std::int32_t skip, std::int32_t size);

#endif  // TOOL_EXTRACT_H
