// SPDX-License-Identifier: MIT
// What the POSIX writers of host files, output files and images share: writing a whole buffer,
// flushing a directory, and the one named temporary file that a stop signal removes.
#ifndef HOST_FILE_IO_POSIX_H
#define HOST_FILE_IO_POSIX_H

#include <signal.h>

#include <cstddef>
#include <cstdint>

namespace file_io_posix {

/// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that a temporary file and the record
/// of it (registerTemporary, forgetTemporary) always change together. Restores the signal mask
/// it found.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

/// Records the temporary file `name` (relative to the directory descriptor `directory`, or to
/// the current directory with AT_FDCWD) as the one a stop signal removes (removeTemporaryOnStop).
/// Call it with the stop signals held, just after the file is made; `name` must stay as it is
/// until forgetTemporary.
void registerTemporary(int directory, const char* name);

/// Clears that record. Call it with the stop signals held, as the file is renamed or removed.
void forgetTemporary();

/// Writes all `size` bytes to `fd`, again after an interruption. Returns true when all were
/// written; false with errno set when a write failed (some may have been written).
bool writeAll(int fd, const std::uint8_t* data, std::size_t size);

/// Flushes the directory `path` to the disk, so that a rename in it lasts. A directory that
/// can't be opened or flushed (some network file systems) is passed over: the file is in place
/// either way.
void syncDirectory(const char* path);

}  // namespace file_io_posix

#endif  // HOST_FILE_IO_POSIX_H
