// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// The POSIX way of writing a host file (host_file.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/file_io_posix.h"
#include "host/host_file.h"
#include "host/host_file_common.h"

using namespace file_io_posix;
using namespace host_file_detail;

namespace host_file_detail {

std::uint64_t temporarySeed() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
         (static_cast<std::uint64_t>(getpid()) << 40);
}

}  // namespace host_file_detail

void ignoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

FileIdentity identityOf(const struct stat& status) {
  FileIdentity id;
  id.known = true;
  id.device = static_cast<std::uint64_t>(status.st_dev);
  id.file = static_cast<std::uint64_t>(status.st_ino);
  return id;
}

// Writes the bytes and sets the time if asked; false with errno set on failure.
bool fill(int fd, const std::uint8_t* data, std::size_t size, const HostFileOptions& options) {
  if (!writeAll(fd, data, size)) {
    return false;
  }
  if (!options.setTime) {
    return true;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays the time of writing
  times[1].tv_sec = static_cast<time_t>(options.time);
  times[1].tv_nsec = 0;
  return futimens(fd, times) == 0;
}

// fill(), then closes `fd` (whatever happened); false with errno set on any failure.
bool fillAndClose(int fd, const std::uint8_t* data, std::size_t size,
                  const HostFileOptions& options) {
  const bool ok = fill(fd, data, size, options);
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (!ok) {
    errno = error;
  }
  return ok && closed;
}

// The name of the named temporary file being written; its letters change only while no file
// of that name is registered (registerTemporary) for the stop signals to remove.
char temporaryName[] = ".d88-XXXXXX";
// The directory it is in, while it exists.
int temporaryDirectory = AT_FDCWD;

// Makes a new file named .d88-XXXXXX (drawTemporaryLetters) in temporaryName that nothing else
// has, with mode 0666, so that it gets exactly the permissions the umask gives a new file.
// Returns the descriptor; -1 with errno set when no file can be made.
int createTemporary(int directory) {
  for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
    drawTemporaryLetters(temporaryName + 5);
    const StopSignalsHeld held;
    const int fd = openat(directory, temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temporaryDirectory = directory;
      registerTemporary(directory, temporaryName);
      return fd;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

// Removes the temporary file, keeping errno.
void removeTemporary() {
  const int error = errno;
  const StopSignalsHeld held;
  unlinkat(temporaryDirectory, temporaryName, 0);
  forgetTemporary();
  errno = error;
}

// Gives the complete temporary file the name `host`: renamed over whatever has that name, or,
// when an existing file is to be kept, given the name as placeNewFile gives a new file one
// (giveNewName: a rename that doesn't replace, a link, an exclusive create), which never
// replaces anything (EEXIST then means that something has the name), on any file system where
// files can be made (FAT through FUSE has neither such a rename nor links). The temporary name
// is gone afterwards, whatever happened. False with errno set on failure.
bool moveIntoPlace(int directory, const char* host, bool keepExisting) {
  const StopSignalsHeld held;
  const bool moved = keepExisting ? giveNewName(directory, temporaryName, host)
                                  : renameat(directory, temporaryName, directory, host) == 0;
  const int error = errno;
  unlinkat(directory, temporaryName, 0);
  forgetTemporary();
  errno = error;
  return moved;
}

#ifdef O_TMPFILE
// Cleared when the system has no unnamed files, or no /proc to link them by.
bool unnamedFiles = true;

// For a name that nothing has: the file is made with no name at all in the directory,
// written, and only then linked under `host`, so that it appears there complete or not at all,
// and a run that is killed half-way leaves nothing behind. Linking never replaces anything: if
// the name has appeared meanwhile, that is a file to keep when keepExisting is set (kKept);
// otherwise, or when the system can't do this, `*tryRenaming` is set and the caller writes
// through a named temporary file instead.
HostWriteResult writeUnnamed(int directory, const char* host, const std::uint8_t* data,
                             std::size_t size, const HostFileOptions& options, bool* tryRenaming) {
  *tryRenaming = false;
  const int fd = openat(directory, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Not supported here (an older kernel, a file system without it): EISDIR, EOPNOTSUPP,
    // EINVAL. Anything else (no permission, a full disk) is the answer for a named file too.
    if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL) {
      unnamedFiles = false;
      *tryRenaming = true;
      return HostWriteResult();
    }
    return failed(errno);
  }
  if (!fill(fd, data, size, options)) {
    const int error = errno;
    close(fd);  // the unnamed file goes with its descriptor
    return failed(error);
  }
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, directory, host, AT_SYMLINK_FOLLOW) != 0) {
    const int error = errno;
    close(fd);
    // No /proc, or a file system that makes unnamed files but links none (EPERM, EOPNOTSUPP):
    // a named temporary file does there what this can't.
    const bool cannotLink = error == ENOENT || error == EPERM || error == EOPNOTSUPP;
    if (cannotLink) {
      unnamedFiles = false;
    }
    if (error == EEXIST && options.keepExisting) {
      return done(HostWrite::kKept);
    }
    *tryRenaming = cannotLink || error == EEXIST;
    return failed(error);
  }
  if (close(fd) != 0) {
    // Written data that the system could not keep (a network file system) must not stand as
    // the file.
    const int error = errno;
    unlinkat(directory, host, 0);
    return failed(error);
  }
  return done(HostWrite::kWritten);
}
#endif

// What is there now decides (replacing()). `*exists` tells whether the name has anything.
HostWriteResult examine(int directory, const char* host, const HostFileOptions& options,
                        bool* exists) {
  *exists = false;
  if (host[0] == 0) {
    return failed(ENOENT);
  }
  struct stat status;
  if (fstatat(directory, host, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return done(HostWrite::kWritten);
  }
  *exists = true;
  return replacing(
      S_ISDIR(status.st_mode), options, [&status] { return identityOf(status); },
      !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode));
}

}  // namespace

void recordFilesInUse(const char* imagePath) {
  struct stat status;
  imageFile = stat(imagePath, &status) == 0 ? identityOf(status) : FileIdentity();
  outputFile = fstat(STDOUT_FILENO, &status) == 0 ? identityOf(status) : FileIdentity();
  errorFile = fstat(STDERR_FILENO, &status) == 0 ? identityOf(status) : FileIdentity();
}

HostWriteResult checkHostFile(const HostDirectory& directory, const char* host,
                              const HostFileOptions& options) {
  bool exists = false;
  return examine(directory.native(), host, options, &exists);
}

namespace {

// writeHostFile's work, but for the identity of the file written.
HostWriteResult writeNamed(int at, const char* host, const std::uint8_t* data, std::size_t size,
                           const HostFileOptions& options) {
  bool exists = false;
  const HostWriteResult examined = examine(at, host, options, &exists);
  if (examined.status != HostWrite::kWritten) {
    return examined;
  }
  // Nothing is ever written under the name itself: a run that dies half-way must not leave a
  // truncated file there, which a later run with keepExisting would keep.
#ifdef O_TMPFILE
  if (!exists && unnamedFiles) {
    bool tryRenaming = false;
    const HostWriteResult result = writeUnnamed(at, host, data, size, options, &tryRenaming);
    if (!tryRenaming) {
      return result;
    }
  }
#endif
  // The temporary file lies in the same directory, so that the rename never crosses file systems.
  const int fd = createTemporary(at);
  if (fd < 0) {
    return failed(errno);
  }
  if (!fillAndClose(fd, data, size, options)) {
    removeTemporary();
    return failed(errno);
  }
  if (!moveIntoPlace(at, host, options.keepExisting)) {
    return errno == EEXIST && options.keepExisting ? done(HostWrite::kKept) : failed(errno);
  }
  return done(HostWrite::kWritten);
}

}  // namespace

HostWriteResult writeHostFile(const HostDirectory& directory, const char* host,
                              const std::uint8_t* data, std::size_t size,
                              const HostFileOptions& options) {
  HostWriteResult result = writeNamed(directory.native(), host, data, size, options);
  if (result.status == HostWrite::kWritten) {
    result.identity = hostFileIdentity(directory, host);
  }
  return result;
}

HostFileIdentity hostFileIdentity(const HostDirectory& directory, const char* host) {
  struct stat status;
  if (host[0] == 0 || fstatat(directory.native(), host, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return FileIdentity();
  }
  return identityOf(status);
}

bool hostNameListed(const HostDirectory& directory, const char* host) {
  // A listing of its own, which leaves the held descriptor where it was.
  const int fd = openat(directory.native(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
  if (listing == nullptr) {
    if (fd >= 0) {
      close(fd);
    }
    return false;
  }
  bool listed = false;
  for (const struct dirent* entry; !listed && (entry = readdir(listing)) != nullptr;) {
    listed = std::strcmp(entry->d_name, host) == 0;
  }
  closedir(listing);
  return listed;
}
