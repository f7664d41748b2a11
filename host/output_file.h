// SPDX-License-Identifier: MIT
// Output files written so that nothing is ever lost: a new image file, or a new version of one.
//
// The bytes go into a temporary file beside the target (in the same directory, so that the last
// step is a rename within one file system), written whole and flushed to the disk; only then is
// it renamed over the target's name, and the directory flushed too. Until the rename the old file
// is as it was, so a write that fails (a full disk, a file-size limit) leaves it unchanged and
// removes the temporary file; after it the new file is there whole. A symbolic link as the target
// is followed, so that its target gets the new bytes and the link stays a link (a link that leads
// nowhere is refused). A file that is replaced keeps its owner, group, permission bits, extended
// attributes and ACLs (on POSIX systems; a user who can't give them to a new file is refused);
// a new one gets the permission bits a new file gets (0666 less the umask) and is never put over
// a file made under its name meanwhile. Only a regular file is replaced, only one the user could
// open for writing, and only one of a single name (a rename would leave its hard links on the
// old bytes). Files a run reads are named to the writer by identity, the
// device and file number (inode; on Windows the volume and file ID), so that no other name of
// them, a hard link or a link, can be written over.
//
// A file that is replaced is replaced under the lock the writers take on an image (ImageUpdate),
// taken here, so that a writer changing it meanwhile and this replace take turns and neither
// silently undoes the other; the path is looked at again once the lock is held. So a caller must
// not hold that lock on the target itself.
//
// Paths are as the tools take them: bytes on POSIX systems, UTF-8 on Windows.
#ifndef HOST_OUTPUT_FILE_H
#define HOST_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>

#include "host/image_update.h"

/// A file's identity: the device (or volume) and its number there. Two names lead to one file
/// exactly when both identities are known and equal.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

/// True when both are known and name the same file.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

/// The identity of what `path` leads to, symbolic links followed; not known when nothing is
/// there or it can't be looked at.
FileIdentity identityOf(const char* path);

/// How writeOutputFile treats the target.
struct OutputOptions {
  /// An existing target may be replaced; without it an existing name (a dangling link included)
  /// is refused with kExists.
  bool replace = false;
  /// Files that must never be written over: the target is refused with kProtected when it is one
  /// of these `protectedCount` files.
  const FileIdentity* protectedFiles = nullptr;
  std::size_t protectedCount = 0;
  /// The run's last change: once this file is in place, the stop signals no longer end the run
  /// (POSIX), so that a finished run is never reported as killed.
  bool lastChange = false;
};

/// What writeOutputFile did, or checkOutputFile says it would do.
enum class OutputStatus : std::uint8_t {
  kWritten,    ///< the target holds the new bytes
  kExists,     ///< the target exists and `replace` was not set; nothing written
  kProtected,  ///< the target is one of the protected files; nothing written
  kDevice,     ///< Windows: the target's name is a device's (NUL, CON, AUX.d88); nothing written
  kInUse,    ///< Windows: another program holds the target open without sharing it; kept as it was
  kFailed,   ///< nothing written, the target unchanged; `error` says why
  kRefused,  ///< the target is not to be replaced, or what it is can't be kept; `why` says why
};

/// The outcome, with the errno value for kFailed, which of the protected files the target is
/// for kProtected, and for kRefused what ImageUpdate would say of such a file (kNotRegular,
/// kLinked, kNotWritable, kDirectory, kOwner or kAttributes; kBusy when another writer held it
/// for longer than the writers wait).
struct OutputResult {
  OutputStatus status = OutputStatus::kFailed;
  int error = 0;
  std::size_t protectedIndex = 0;
  UpdateStatus why;
};

/// What writeOutputFile would do with `path` as things stand now, writing nothing: kWritten when
/// it would go on to write, or the kExists, kProtected, kRefused (no regular file, several names,
/// read-only, a directory the user can't write, an owner that can't be kept), kFailed (a link to
/// nothing with `replace`: ENOENT) or, on Windows, kDevice or kInUse it would return before
/// writing.
OutputResult checkOutputFile(const char* path, const OutputOptions& options);

/// Writes the `size` bytes at `data` as the file `path`, as the comment at the top says. Returns
/// kWritten when the file holds them; otherwise what checkOutputFile returns, or kFailed with the
/// errno value of the step that failed, the target unchanged and no temporary file left.
OutputResult writeOutputFile(const char* path, const std::uint8_t* data, std::size_t size,
                             const OutputOptions& options);

#endif  // HOST_OUTPUT_FILE_H
