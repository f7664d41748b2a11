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

using file_io_posix::syncDirectory;
using file_io_posix::writeAll;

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

// While the temporary file exists under its name, a signal that ends the program would leave it
// behind: those signals wait until it is renamed or removed. A file-size limit must fail the
// write (EFBIG) rather than kill the program with the file half-written.
class QuietSpell {
 public:
  QuietSpell() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigaddset(&stops, SIGQUIT);
    sigprocmask(SIG_BLOCK, &stops, &old_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &oldFileSize_);
  }
  ~QuietSpell() {
    sigaction(SIGXFSZ, &oldFileSize_, nullptr);
    sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  QuietSpell(const QuietSpell&) = delete;
  QuietSpell& operator=(const QuietSpell&) = delete;

 private:
  sigset_t old_{};
  struct sigaction oldFileSize_ {};
};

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

UpdateStatus ImageUpdate::open(const char* path, int waitMilliseconds) {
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
    // O_NONBLOCK: opening a FIFO must not wait for a writer at its other end.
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
    if (held.st_size > kMaxBytes) {
      ::close(fd);
      return {UpdateError::kTooLarge, 0};
    }
    if (!readAll(fd, static_cast<std::int64_t>(held.st_size), &bytes_)) {
      const int error = errno;
      ::close(fd);
      bytes_.clear();
      return {UpdateError::kRead, error};
    }
    handle_ = fd;
    target_ = resolved;
    mode_ = static_cast<std::uint32_t>(held.st_mode & 07777);
    return {};
  }
}

UpdateStatus ImageUpdate::replace(const std::uint8_t* data, std::size_t size) {
  if (handle_ < 0) {
    return {UpdateError::kWrite, EBADF};
  }
  const std::size_t slash = target_.rfind('/');
  const std::string directory = slash == 0 ? "/" : target_.substr(0, slash);
  // A dot name, as temporary files are, beside the image: the rename stays in one file system.
  std::string temporary =
      target_.substr(0, slash + 1) + "." + target_.substr(slash + 1) + ".XXXXXX";
  UpdateStatus status;
  {
    QuietSpell quiet;
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
      status = {UpdateError::kWrite, errno};
    } else {
      bool ok =
          fchmod(fd, static_cast<mode_t>(mode_)) == 0 && writeAll(fd, data, size) && fsync(fd) == 0;
      int error = ok ? 0 : errno;
      if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
      }
      if (ok && rename(temporary.c_str(), target_.c_str()) != 0) {
        ok = false;
        error = errno;
      }
      if (!ok) {
        unlink(temporary.c_str());
        status = {UpdateError::kWrite, error};
      }
    }
  }
  if (status.ok()) {
    // The rename is lasting only once the directory is on the disk too. The new file is in place
    // whatever this says: a failure here can't be undone, and no file was lost.
    syncDirectory(directory.c_str());
  }
  close();
  return status;
}

UpdateStatus createImageFile(const char* path, const std::uint8_t* data, std::size_t size,
                             bool replace) {
  struct stat existing {};
  if (replace && stat(path, &existing) == 0) {
    ImageUpdate update;
    const UpdateStatus opened = update.open(path, 10000);
    return opened.ok() ? update.replace(data, size) : opened;
  }
  const std::string name = path;
  const std::size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : name.substr(0, slash);
  std::string temporary = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) +
                          "." + name.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  const mode_t mask = umask(0);
  umask(mask);
  UpdateStatus status;
  {
    QuietSpell quiet;
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
      return {UpdateError::kWrite, errno};
    }
    bool ok = fchmod(fd, static_cast<mode_t>(0666 & ~mask)) == 0 && writeAll(fd, data, size) &&
              fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      error = errno;
    }
    // A link fails rather than replace what has the name, also one made since the check above;
    // with `replace` the name was free a moment ago, and a rename takes it either way.
    if (ok && !replace && link(temporary.c_str(), path) != 0) {
      ok = false;
      error = errno;
      status = {error == EEXIST ? UpdateError::kExists : UpdateError::kWrite, error};
    } else if (ok && replace && rename(temporary.c_str(), path) != 0) {
      ok = false;
      error = errno;
      status = {UpdateError::kWrite, error};
    } else if (!ok) {
      status = {UpdateError::kWrite, error};
    }
    unlink(temporary.c_str());
  }
  if (status.ok()) {
    syncDirectory(directory.c_str());
  }
  return status;
}
