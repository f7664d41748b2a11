// SPDX-License-Identifier: MIT
// The POSIX half of the image update: flock on the image file, mkstemp beside it, fsync, rename.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/file_io_posix.h"
#include "host/image_update.h"

using file_io_posix::NewFile;
using file_io_posix::placeNewFile;
using file_io_posix::PlaceResult;
using file_io_posix::PlaceStep;
using file_io_posix::ReplacedFile;

namespace {

// Milliseconds of a monotonic clock, for the wait for the lock.
std::int64_t nowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads the whole of `fd` (of `length` bytes, as fstat said) into `out`. A file that grows while
// it is read can only be one written without the lock; what was there at the start is taken.
bool readAll(int fd, std::int64_t length, std::vector<std::uint8_t>* out) {
  out->assign(static_cast<std::size_t>(length), 0);
  std::size_t done = 0;
  while (done < out->size()) {
    const ssize_t got = read(fd, out->data() + done, out->size() - done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      out->resize(done);  // shorter than it was: someone truncated it without the lock
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// While the new file is made, SIGQUIT (whose handler is the system's: it dumps core) waits, so
// that it leaves no temporary file behind; the stop signals are placeNewFile's to hold. A
// file-size limit must fail the write (EFBIG) rather than kill the program with the file
// half-written.
class QuitHeld {
 public:
  QuitHeld() {
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGQUIT);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &quit, &before);
    wasHeld_ = sigismember(&before, SIGQUIT) == 1;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &oldFileSize_);
  }
  ~QuitHeld() {
    sigaction(SIGXFSZ, &oldFileSize_, nullptr);
    if (!wasHeld_) {
      // Only SIGQUIT is let go: the stop signals may be held to the end of the run by now.
      sigset_t quit;
      sigemptyset(&quit);
      sigaddset(&quit, SIGQUIT);
      sigprocmask(SIG_UNBLOCK, &quit, nullptr);
    }
  }
  QuitHeld(const QuitHeld&) = delete;
  QuitHeld& operator=(const QuitHeld&) = delete;

 private:
  bool wasHeld_ = false;
  struct sigaction oldFileSize_ {};
};

UpdateStatus statusOf(const PlaceResult& placed) {
  switch (placed.step) {
    case PlaceStep::kDone:
      return {};
    case PlaceStep::kDirectory:
      return {UpdateError::kDirectory, placed.error, std::string()};
    case PlaceStep::kOwner:
      return {UpdateError::kOwner, placed.error, placed.detail};
    case PlaceStep::kAttributes:
      return {UpdateError::kAttributes, placed.error, placed.detail};
    case PlaceStep::kExists:
      return {UpdateError::kExists, placed.error, std::string()};
    case PlaceStep::kWrite:
      break;
  }
  return {UpdateError::kWrite, placed.error, std::string()};
}

}  // namespace

ImageUpdate::ImageUpdate() = default;

ImageUpdate::~ImageUpdate() {
  close();
}

void ImageUpdate::close() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));  // lets go of the lock too
    handle_ = -1;
  }
}

UpdateStatus ImageUpdate::open(const char* path, int waitMilliseconds, bool readBytes) {
  close();
  bytes_.clear();
  const std::int64_t deadline = nowMilliseconds() + (waitMilliseconds > 0 ? waitMilliseconds : 0);
  for (;;) {
    // The link's target is the file to replace; it is looked up again on every round, since a
    // writer that waited must take the file that now has the name.
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) {
      return {UpdateError::kOpen, errno};
    }
    // A device is never opened: opening some does something (a tape rewinds). And O_NONBLOCK:
    // opening a FIFO that takes the name meanwhile must not wait for a writer at its other end.
    struct stat seen {};
    if (stat(resolved, &seen) != 0) {
      return {UpdateError::kOpen, errno};
    }
    if (!S_ISREG(seen.st_mode)) {
      return {UpdateError::kNotRegular, 0};
    }
    const int fd = ::open(resolved, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      return {UpdateError::kOpen, errno};
    }
    struct stat held {};
    if (fstat(fd, &held) != 0) {
      const int error = errno;
      ::close(fd);
      return {UpdateError::kOpen, error};
    }
    if (!S_ISREG(held.st_mode)) {
      ::close(fd);
      return {UpdateError::kNotRegular, 0};
    }
    // The file stays open while the lock is waited for: another writer may meanwhile rename its
    // new file over this one's name, which the check below then finds.
    bool locked = false;
    int failure = 0;
    while (!locked) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
      } else if (errno != EWOULDBLOCK && errno != EINTR) {
        failure = errno;
        break;
      } else if (nowMilliseconds() >= deadline) {
        break;
      } else {
        const timespec pause = {0, 2 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
    if (!locked) {
      ::close(fd);
      return failure != 0 ? UpdateStatus{UpdateError::kOpen, failure}
                          : UpdateStatus{UpdateError::kBusy, 0};
    }
    // The lock is the file's; the name may by now be another file's, renamed into place by the
    // writer that held the lock. Then that new file is the one to update.
    struct stat named {};
    if (stat(resolved, &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
      ::close(fd);
      continue;
    }
    if (held.st_nlink > 1) {
      ::close(fd);
      return {UpdateError::kLinked, static_cast<int>(held.st_nlink)};
    }
    // As the user, not the program, would open it (AT_EACCESS): root may write what root may.
    if (faccessat(AT_FDCWD, resolved, W_OK, AT_EACCESS) != 0) {
      const int error = errno;
      ::close(fd);
      return {UpdateError::kNotWritable, error};
    }
    // What the replace would be refused for, it is refused for now, before anything is read or
    // listed: so a dry run refuses what the real run would.
    ReplacedFile old;
    old.owner = held.st_uid;
    old.group = held.st_gid;
    const PlaceResult placeable = file_io_posix::checkPlaceable(resolved, &old);
    if (placeable.step != PlaceStep::kDone) {
      ::close(fd);
      return statusOf(placeable);
    }
    if (readBytes && held.st_size > kMaxBytes) {
      ::close(fd);
      return {UpdateError::kTooLarge, 0};
    }
    if (readBytes && !readAll(fd, static_cast<std::int64_t>(held.st_size), &bytes_)) {
      const int error = errno;
      ::close(fd);
      bytes_.clear();
      return {UpdateError::kRead, error};
    }
    handle_ = fd;
    target_ = resolved;
    mode_ = static_cast<std::uint32_t>(held.st_mode & 07777);
    owner_ = static_cast<std::uint32_t>(held.st_uid);
    group_ = static_cast<std::uint32_t>(held.st_gid);
    return {};
  }
}

namespace {

// The file a symbolic link that leads nowhere names at its end, links followed: "" when `path`
// is no such link (or the links go round).
std::string danglingTarget(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    if (lstat(at.c_str(), &status) != 0) {
      return errno == ENOENT && hops > 0 ? at : std::string();
    }
    if (!S_ISLNK(status.st_mode)) {
      return std::string();
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(at.c_str(), link, sizeof link - 1);
    if (length <= 0) {
      return std::string();
    }
    link[length] = 0;
    const std::size_t slash = at.rfind('/');
    at = link[0] == '/' || slash == std::string::npos ? std::string(link)
                                                      : at.substr(0, slash + 1) + link;
  }
  return std::string();
}

}  // namespace

UpdateStatus ImageUpdate::replace(const std::uint8_t* data, std::size_t size, bool lastChange) {
  if (handle_ < 0) {
    return {UpdateError::kWrite, EBADF, std::string()};
  }
  ReplacedFile old;
  old.owner = static_cast<uid_t>(owner_);
  old.group = static_cast<gid_t>(group_);
  old.mode = static_cast<mode_t>(mode_);
  old.attributes = target_;
  NewFile file;
  file.target = target_;
  file.replaced = &old;
  file.namedAfterTarget = true;
  file.finishAfterRename = lastChange;
  UpdateStatus status;
  {
    const QuitHeld held;
    status = statusOf(placeNewFile(file, data, size));
  }
  close();
  return status;
}

UpdateStatus createImageFile(const char* path, const std::uint8_t* data, std::size_t size,
                             bool replace) {
  NewFile file;
  file.target = path;
  file.namedAfterTarget = true;
  file.finishAfterRename = true;
  struct stat existing {};
  if (lstat(path, &existing) == 0) {
    struct stat followed {};
    if (stat(path, &followed) != 0) {
      // A link that leads nowhere: with `replace`, the file it names is made.
      if (!replace) {
        return {UpdateError::kExists, EEXIST, std::string()};
      }
      file.target = danglingTarget(path);
      if (file.target.empty()) {
        return {UpdateError::kOpen, ELOOP, std::string()};
      }
    } else if (!S_ISREG(followed.st_mode)) {
      return {UpdateError::kNotRegular, 0, std::string()};
    } else if (!replace) {
      return {UpdateError::kExists, EEXIST, std::string()};
    } else {
      ImageUpdate update;
      const UpdateStatus opened = update.open(path, 10000, false);
      return opened.ok() ? update.replace(data, size) : opened;
    }
  } else if (errno != ENOENT) {
    return {UpdateError::kOpen, errno, std::string()};
  }
  const QuitHeld held;
  return statusOf(placeNewFile(file, data, size));
}
