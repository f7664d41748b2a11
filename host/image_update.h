// SPDX-License-Identifier: MIT
// Updating an image file in place without ever losing it: the writers' host side.
//
// The image is never written where it lies. Its new bytes go into a temporary file beside it,
// which is flushed to the disk and only then renamed over the image's name, and the directory is
// flushed after the rename; so at every moment the name holds either the old file whole or the
// new one whole, also when the system stops half-way. A write that fails (a full file system, a
// file-size limit) leaves the old file as it was, and the temporary file is removed. A symbolic
// link is followed: its target is what is replaced, and the link stays a link.
//
// The new file is the old one in all but its bytes: it gets the old one's owner, group,
// permission bits, extended attributes and ACLs before a byte is written, and a user who can't
// give it those (another user's file, which only root can give away) is refused rather than
// left with a file that is now theirs. Only a regular file is replaced (a device or a FIFO under
// the name stays what it is), only one the user could open for writing (a read-only image is
// how a user protects a disk), and only one of a single name: a rename would leave a file's other
// names (hard links) on the old bytes without a word. Once the new file has the name, the stop
// signals no longer end the run: it finishes and says what it did.
//
// Two writers on one image must never both read the old bytes and both rename: the second's
// change would silently drop the first's. So a writer takes an exclusive lock on the image file
// before it reads it, and keeps it until its new file has replaced it. A writer that waited for
// the lock then finds that its path names another file (the one the first renamed into place):
// it lets go and starts again on the new file, so that it reads what the first wrote. (Windows
// renames over no file held open, so there the lock is a mutex named after the file's identity,
// its volume and file ID, which outlives the rename.)
#ifndef HOST_IMAGE_UPDATE_H
#define HOST_IMAGE_UPDATE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// What went wrong with an image update.
enum class UpdateError : std::uint8_t {
  kNone = 0,
  kOpen,         ///< the image can't be opened (errno value in UpdateStatus::error)
  kNotRegular,   ///< the path leads to no regular file (a directory, a FIFO, a device)
  kTooLarge,     ///< the file is larger than ImageUpdate::kMaxBytes
  kBusy,         ///< another writer held the lock for longer than the wait allowed
  kRead,         ///< reading the file failed
  kWrite,        ///< the new file could not be written, flushed or renamed into place
  kExists,       ///< createImageFile: a file of that name is there, and was kept
  kLinked,       ///< the file has other names (hard links); `error` is how many names it has
  kNotWritable,  ///< the user could not open the file for writing (errno value in `error`)
  kDirectory,    ///< the directory is not writable: no new file can be made in it
  kOwner,        ///< the owner and group ("UID:GID" in `detail`) can't be given to a new file
  kAttributes,   ///< the extended attribute `detail` (an ACL too) can't be copied to a new file
  kInUse,   ///< Windows: another program holds the file open without sharing it; kept as it was
  kDevice,  ///< Windows: the path names a device (NUL, CON, AUX.d88), not a file
};

/// The result of an ImageUpdate operation: ok(), or what failed, the errno value, and for kOwner
/// and kAttributes what could not be kept.
struct UpdateStatus {
  UpdateStatus() = default;
  UpdateStatus(UpdateError what_, int error_, std::string detail_ = std::string())
      : what(what_), error(error_), detail(std::move(detail_)) {}
  UpdateError what = UpdateError::kNone;
  int error = 0;
  std::string detail;
  bool ok() const { return what == UpdateError::kNone; }
};

/// One image file, held locked from open() until replace() or destruction.
class ImageUpdate {
 public:
  /// The largest file taken: a D88 file of floppy images is a few megabytes at most.
  static constexpr std::int64_t kMaxBytes = 64 * 1024 * 1024;

  ImageUpdate();
  ~ImageUpdate();
  ImageUpdate(const ImageUpdate&) = delete;
  ImageUpdate& operator=(const ImageUpdate&) = delete;

  /// Opens the image file `path` (a symbolic link followed to the file it leads to), takes the
  /// update lock on it, waiting up to `waitMilliseconds` for another writer to let go, makes sure
  /// the path still names the file locked, that it is a regular file of one name the user could
  /// open for writing, in a directory the user can write and with an owner and group a new file
  /// can be given (POSIX), and (with `readBytes`) reads the whole file into bytes(). Fails with
  /// kOpen, kNotRegular, kBusy, kLinked, kNotWritable, kDirectory, kOwner (kWrite: a read-only
  /// file system), and with `readBytes` kTooLarge or kRead (on Windows also kInUse and kDevice),
  /// holding nothing; the file is never changed. A device or FIFO is refused without being opened.
  UpdateStatus open(const char* path, int waitMilliseconds, bool readBytes = true);

  /// The file's bytes as open() read them.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  /// Takes the bytes out (for an in-memory image to own); bytes() is empty afterwards.
  std::vector<std::uint8_t> takeBytes() { return std::move(bytes_); }

  /// Replaces the file open() read with the `size` bytes at `data`: written to a new file in the
  /// same directory with the old file's owner, group, permission bits and extended attributes,
  /// flushed, renamed over the old file's name, the directory flushed, and the lock let go; with
  /// `lastChange` (the run's last) the stop signals are then held to the end of the run. Fails
  /// with kDirectory, kOwner, kAttributes or kWrite (on Windows kInUse when another program holds
  /// the file open without sharing it for deletion), the old file then as it was and no temporary
  /// file left; the lock is let go either way. Only after a successful open().
  UpdateStatus replace(const std::uint8_t* data, std::size_t size, bool lastChange = true);

  /// Lets go of the lock and the file, changing nothing (what the destructor does).
  void close();

 private:
  std::vector<std::uint8_t> bytes_;
  std::string target_;  // the file's own path, any symbolic link resolved
  std::uint32_t mode_ = 0;
  std::uint32_t owner_ = 0;  // POSIX: the file's owner and group, which the new file keeps
  std::uint32_t group_ = 0;
  std::intptr_t handle_ = -1;  // the locked file: a descriptor, or a Windows HANDLE
};

/// Writes the `size` bytes at `data` as a new file `path`, with the permissions a new file gets:
/// written beside it, flushed, and only then given the name, so that nothing ever has the name
/// with half the bytes. A file of that name is never replaced (kExists, nothing written) unless
/// `replace` is set; then it is replaced as ImageUpdate replaces an image, under its lock, what
/// it is kept, its old bytes never read. A name that leads to no regular file is refused with
/// kNotRegular, `replace` or not; a symbolic link that leads nowhere is, with `replace`, followed
/// to the new file it names (as a shell's `>` does), and stays a link. Fails with kExists,
/// kNotRegular, kOpen, kBusy, kLinked, kNotWritable, kDirectory, kOwner, kAttributes or kWrite
/// (on Windows also kInUse and kDevice), leaving no temporary file and any old file as it was.
UpdateStatus createImageFile(const char* path, const std::uint8_t* data, std::size_t size,
                             bool replace);

#endif  // HOST_IMAGE_UPDATE_H
