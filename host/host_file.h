// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Host files: how an extracted file reaches the host's file system without ever losing one that
// is already there.
//
// A file is written into a directory held open (host_directory.h), never after changing into it.
// It is written whole into a new temporary file beside its target and only then renamed over
// the target's name. Until that rename nothing of the old file has changed, so a write that fails
// (a full disk, a file-size limit) leaves it as it was; and a rename replaces a file, a symbolic
// link or a hard link of that name without following it, so nothing outside the directory is
// ever written through a link. Where nothing has the name yet and the system can (Linux), the
// temporary file has no name at all and is linked into place when complete: that spares the
// rename, and a run killed half-way leaves nothing behind. A file that must not replace one is
// never written under its name either: it is linked into place, which fails rather than replace
// anything, so that a run that dies half-way leaves no truncated file that a later run would keep.
// A run told to stop removes the named temporary file it is writing. The files that the run itself
// is using (the image it reads, and whatever its standard output and standard error write to) are
// never replaced at all.
#ifndef HOST_HOST_FILE_H
#define HOST_HOST_FILE_H

#include <cstddef>
#include <cstdint>

#include "host/host_directory.h"

/// Makes a closed pipe or a file-size limit fail the write that meets it (with EPIPE or EFBIG,
/// which the tools report) instead of killing the program half-way through a disk. Nothing on
/// systems without those signals.
void ignoreWriteSignals();

/// Makes SIGINT, SIGTERM and SIGHUP (on Windows, the console's Ctrl+C, Ctrl+Break and close)
/// remove the temporary file of the file being written, then end the program as the signal's own
/// action does, so that a stopped run leaves only whole files, each the old one or the new one.
/// A signal ignored when the program starts stays ignored. Call it once, before any file is
/// written.
void removeTemporaryOnStop();

/// Records which files the run is using: the image file at `imagePath`, and the files that
/// standard output and standard error write to. Call it once, after the image is open.
void recordFilesInUse(const char* imagePath);

/// A file as the host tells files apart: the device (on Windows the volume) and the file's number
/// on it, whatever name leads to it.
struct HostFileIdentity {
  bool known = false;  ///< false when nothing had the name, or the host could not say
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

/// What writeHostFile did.
enum class HostWrite {
  kWritten,     ///< the file holds the new bytes
  kKept,        ///< a file of that name exists and was kept, as asked; nothing was written
  kInUse,       ///< the name is that of a file the run is using; nothing was written
  kNotRegular,  ///< with regularOnly: the name has a device, FIFO or socket; nothing was written
  kFailed,      ///< nothing was written or replaced
};

/// The outcome of writeHostFile.
struct HostWriteResult {
  HostWrite status = HostWrite::kFailed;
  int error = 0;                ///< for kFailed: the errno value that says why
  const char* inUse = nullptr;  ///< for kInUse: why ("it is the image being read", ...)
  /// For kWritten by writeHostFile: the file now under the name (unknown where the host can't
  /// say), so that a run can tell a later name that leads to it (hostFileIdentity).
  HostFileIdentity identity;
};

/// How writeHostFile treats the target.
struct HostFileOptions {
  /// Never replace an existing file (of any kind, links included): keep it and write nothing. A
  /// directory of that name is no file kept: it fails (EISDIR) as without this option.
  bool keepExisting = false;
  /// Replace only a regular file or a symbolic link (the link itself, never what it leads to):
  /// a device node, a FIFO or a socket of that name stays what it is (kNotRegular).
  bool regularOnly = false;
  /// Give the file this modification time (seconds since the epoch) instead of the time of writing.
  bool setTime = false;
  std::int64_t time = 0;
};

/// Writes the `size` bytes at `data` as the file `host` in `directory`, created with
/// the permissions a new file gets (0666 less the umask). An existing file, symbolic link or hard
/// link of that name is replaced only once the new file is complete. Returns kWritten on success;
/// kKept when options.keepExisting is set and the name exists; kInUse, writing nothing, when the
/// name is that of one of the files recorded by recordFilesInUse(); kNotRegular with
/// options.regularOnly, writing nothing, when the name has a node of another kind (POSIX);
/// kFailed with the errno value
/// when the file can't be written (an empty name, a directory of that name, no permission, a full
/// disk): then any file of that name is left untouched and no temporary file remains.
HostWriteResult writeHostFile(const HostDirectory& directory, const char* host,
                              const std::uint8_t* data, std::size_t size,
                              const HostFileOptions& options);

/// What writeHostFile would do with `host` in `directory` as it stands now, writing nothing:
/// kWritten when it would write, or the kKept, kInUse, kNotRegular or kFailed it would return
/// before writing.
HostWriteResult checkHostFile(const HostDirectory& directory, const char* host,
                              const HostFileOptions& options);

/// What the name `host` in `directory` leads to now, a link itself rather than what it leads to:
/// its identity; known = false when nothing has the name or the host can't look at it. A host
/// that folds case (FAT, NTFS, APFS) leads another spelling of a name to the same file.
HostFileIdentity hostFileIdentity(const HostDirectory& directory, const char* host);

/// True when the listing of `directory` has an entry spelled exactly `host` (byte for byte; on
/// Windows character for character). False when it has none, or it can't be read. Where a host
/// numbers a file by the name it is reached by (FUSE), this is what tells that a name leads to an
/// entry of another spelling: two spellings of one entry are never both listed.
bool hostNameListed(const HostDirectory& directory, const char* host);

#endif  // HOST_HOST_FILE_H
