// SPDX-License-Identifier: MIT
// What the POSIX writers of host files, output files and images share: writing a whole buffer,
// flushing a directory, and the one named temporary file that a stop signal removes.
#ifndef HOST_FILE_IO_POSIX_H
#define HOST_FILE_IO_POSIX_H

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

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

  /// Keeps the stop signals held after this object is gone, to the end of the run: once a
  /// change is in place, a stop must not turn the finished run into a death by signal. A stop
  /// that arrives later is dropped as the program exits.
  void keepToTheEnd() { kept_ = true; }

 private:
  sigset_t saved_;
  bool kept_ = false;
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

/// Gives the complete temporary file `temporary` the new name `target`, both relative to the
/// directory descriptor `directory` (AT_FDCWD for the current directory), without ever replacing
/// anything that has that name: a rename that doesn't replace; where the system has none, a hard
/// link; where that is missing too (FAT through FUSE), an exclusive create of the name, then a
/// rename over that empty file. Call it with the stop signals held. Returns true when the file
/// has the name (`temporary` gone); false with errno set (EEXIST when something has the name),
/// `target` as it was and `temporary` still there.
bool giveNewName(int directory, const char* temporary, const char* target);

/// The file a new one takes the place of, and what the new one keeps of it.
struct ReplacedFile {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;         ///< its permission bits (07777)
  std::string attributes;  ///< the path whose extended attributes (ACLs too) are copied, or ""
};

/// How placeNewFile puts the bytes into place.
struct NewFile {
  /// The path the file gets, any symbolic link already resolved: the temporary file is made in
  /// its directory.
  std::string target;
  /// The file replaced, renamed over; null for a new name, which is then never replaced.
  const ReplacedFile* replaced = nullptr;
  /// The temporary file is named after the target (".NAME.XXXXXX", shortened to ".d88-XXXXXX"
  /// when that would exceed the system's limit on a name); otherwise always ".d88-XXXXXX".
  bool namedAfterTarget = false;
  /// Once the file is in place, the stop signals stay held to the end of the run.
  bool finishAfterRename = false;
};

/// Which step of placeNewFile failed.
enum class PlaceStep : std::uint8_t {
  kDone = 0,
  kDirectory,   ///< the temporary file could not be made: the directory is not writable to us
  kOwner,       ///< the replaced file's owner and group could not be given to the new one
  kAttributes,  ///< an extended attribute of the replaced file could not be copied
  kWrite,       ///< making, writing, flushing or renaming the new file failed
  kExists,      ///< a new name was taken meanwhile; nothing replaced
};

/// The outcome of placeNewFile: the step, the errno value, and for kOwner "UID:GID", for
/// kAttributes the attribute's name.
struct PlaceResult {
  PlaceResult() = default;
  PlaceResult(PlaceStep step_, int error_, std::string detail_ = std::string())
      : step(step_), error(error_), detail(std::move(detail_)) {}
  PlaceStep step = PlaceStep::kDone;
  int error = 0;
  std::string detail;
};

/// Tells, without making anything, what placeNewFile would find wrong before it writes a byte: a
/// directory of `target` the user can't write in (kDirectory with the errno value; kWrite for
/// another reason, a read-only file system), and for `replaced` an owner and group that a new
/// file of the user's can't be given (kOwner, EPERM, "UID:GID": another user's file, or a group
/// the user is not in, to one without CAP_CHOWN, on a file system that keeps owners). kDone when
/// neither stands in the way.
PlaceResult checkPlaceable(const std::string& target, const ReplacedFile* replaced);

/// Writes the `size` bytes at `data` into a temporary file beside `file.target` and puts it in
/// place: the replaced file's owner, group, extended attributes (and no ACL it had not) and mode
/// given to it before the bytes, then written, flushed, and renamed over the target; or, for a
/// new name, a file made with 0666 as the kernel gives it (less the umask, or as a default ACL
/// says), given the name without ever replacing what has it (a rename that doesn't replace;
/// where the system has none, a hard link; where that is missing too, an exclusive create of the
/// name, then a rename over that empty file). The directory is flushed after. On a file system
/// that keeps no owners or modes (FAT, exFAT, NTFS), owners and modes that can't be set are no
/// failure. Returns kDone when the file is in place; otherwise the failed step, the target as it
/// was and no temporary file left. A stop signal meanwhile removes the temporary file
/// (removeTemporaryOnStop); a SIGKILL, which nothing can catch, may leave it (".NAME.XXXXXX").
PlaceResult placeNewFile(const NewFile& file, const std::uint8_t* data, std::size_t size);

}  // namespace file_io_posix

#endif  // HOST_FILE_IO_POSIX_H
