// SPDX-License-Identifier: MIT
// Updating an image file in place without ever losing it: the writers' host side.
//
// The image is never written where it lies. Its new bytes go into a temporary file beside it,
// which is flushed to the disk and only then renamed over the image's name, and the directory is
// flushed after the rename; so at every moment the name holds either the old file whole or the
// new one whole, also when the system stops half-way. A write that fails (a full file system, a
// file-size limit) leaves the old file as it was, and the temporary file is removed. The new file
// gets the old one's permission bits. A symbolic link is followed: its target is what is replaced,
// and the link stays a link.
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
#include <vector>

/// What went wrong with an image update.
enum class UpdateError : std::uint8_t {
  kNone = 0,
  kOpen,        ///< the image can't be opened (errno value in UpdateStatus::error)
  kNotRegular,  ///< the path leads to no regular file (a directory, a FIFO, a device)
  kTooLarge,    ///< the file is larger than ImageUpdate::kMaxBytes
  kBusy,        ///< another writer held the lock for longer than the wait allowed
  kRead,        ///< reading the file failed
  kWrite,       ///< the new file could not be written, flushed or renamed into place
  kExists,      ///< createImageFile: a file of that name is there, and was kept
  kInUse,       ///< Windows: another program holds the file open without sharing it; kept as it was
  kDevice,      ///< Windows: the path names a device (NUL, CON, AUX.d88), not a file
};

/// The result of an ImageUpdate operation: ok(), or what failed and the errno value.
struct UpdateStatus {
  UpdateError what = UpdateError::kNone;
  int error = 0;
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
  /// the path still names the file locked, and reads the whole file into bytes(). Fails with
  /// kOpen, kNotRegular, kTooLarge, kBusy or kRead (on Windows also kInUse and kDevice), holding
  /// nothing; the file is never changed.
  UpdateStatus open(const char* path, int waitMilliseconds);

  /// The file's bytes as open() read them.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  /// Takes the bytes out (for an in-memory image to own); bytes() is empty afterwards.
  std::vector<std::uint8_t> takeBytes() { return std::move(bytes_); }

  /// Replaces the file open() read with the `size` bytes at `data`: written to a new file in the
  /// same directory with the old file's permission bits, flushed, renamed over the old file's
  /// name, the directory flushed, and the lock let go. Fails with kWrite (on Windows kInUse when
  /// another program holds the file open without sharing it for deletion), the old file then as
  /// it was and no temporary file left; the lock is let go either way. Only after a successful
  /// open().
  UpdateStatus replace(const std::uint8_t* data, std::size_t size);

  /// Lets go of the lock and the file, changing nothing (what the destructor does).
  void close();

 private:
  std::vector<std::uint8_t> bytes_;
  std::string target_;  // the file's own path, any symbolic link resolved
  std::uint32_t mode_ = 0;
  std::intptr_t handle_ = -1;  // the locked file: a descriptor, or a Windows HANDLE
};

/// Writes the `size` bytes at `data` as a new file `path`, with the permissions a new file gets:
/// written beside it, flushed, and only then given the name, so that nothing ever has the name
/// with half the bytes. A file of that name is never replaced (kExists, nothing written) unless
/// `replace` is set; then it is replaced as ImageUpdate replaces an image, under its lock, its
/// permission bits kept. Fails with kExists, kOpen, kNotRegular, kBusy or kWrite (on Windows
/// also kInUse and kDevice), leaving no temporary file and any old file as it was.
UpdateStatus createImageFile(const char* path, const std::uint8_t* data, std::size_t size,
                             bool replace);

#endif  // HOST_IMAGE_UPDATE_H
