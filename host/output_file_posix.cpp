// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/file_io_posix.h"
#include "host/output_file.h"

using file_io_posix::forgetTemporary;
using file_io_posix::registerTemporary;
using file_io_posix::StopSignalsHeld;
using file_io_posix::syncDirectory;
using file_io_posix::writeAll;

namespace {

FileIdentity identityOfStatus(const struct stat& status) {
  FileIdentity id;
  id.known = true;
  id.device = static_cast<std::uint64_t>(status.st_dev);
  id.file = static_cast<std::uint64_t>(status.st_ino);
  return id;
}

OutputResult result(OutputStatus status, int error = 0) {
  OutputResult out;
  out.status = status;
  out.error = error;
  return out;
}

// Where the bytes go: the path itself, or the file its links lead to; with `mode` the permission
// bits the new file gets, those of the file it replaces or of a new file.
struct Target {
  OutputResult check;
  std::string path;
  mode_t mode = 0;
};

mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

Target findTarget(const char* path, const OutputOptions& options) {
  Target target;
  target.path = path;
  target.mode = newFileMode();
  target.check = result(OutputStatus::kWritten);
  struct stat status;
  if (lstat(path, &status) != 0) {
    if (errno != ENOENT) {
      target.check = result(OutputStatus::kFailed, errno);
    }
    return target;  // a new file
  }
  // What the name leads to is never written over when it is a file the run reads, whatever
  // else is said of it.
  struct stat followed;
  const bool reached = stat(path, &followed) == 0;
  if (reached) {
    const FileIdentity id = identityOfStatus(followed);
    for (std::size_t k = 0; k < options.protectedCount; ++k) {
      if (sameFile(id, options.protectedFiles[k])) {
        target.check = result(OutputStatus::kProtected);
        target.check.protectedIndex = k;
        return target;
      }
    }
  }
  if (!options.replace) {
    target.check = result(OutputStatus::kExists);
    return target;
  }
  if (!reached) {
    target.check = result(OutputStatus::kFailed, errno);  // a link that leads nowhere
    return target;
  }
  if (S_ISDIR(followed.st_mode)) {
    target.check = result(OutputStatus::kFailed, EISDIR);
    return target;
  }
  if (S_ISLNK(status.st_mode)) {
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
      target.check = result(OutputStatus::kFailed, errno);
      return target;
    }
    target.path = resolved;
    std::free(resolved);
  }
  status = followed;
  target.mode = static_cast<mode_t>(status.st_mode & 07777);
  return target;
}

// The directory part of `path`, for the temporary file beside it: "." when there is none.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.file == b.file;
}

FileIdentity identityOf(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) {
    return FileIdentity();
  }
  return identityOfStatus(status);
}

OutputResult checkOutputFile(const char* path, const OutputOptions& options) {
  return findTarget(path, options).check;
}

OutputResult writeOutputFile(const char* path, const std::uint8_t* data, std::size_t size,
                             const OutputOptions& options) {
  const Target target = findTarget(path, options);
  if (target.check.status != OutputStatus::kWritten) {
    return target.check;
  }
  const std::string directory = directoryOf(target.path);
  std::string temporary = directory + "/.d88-XXXXXX";
  int fd = -1;
  {
    const StopSignalsHeld held;
    fd = mkstemp(&temporary[0]);
    if (fd >= 0) {
      registerTemporary(AT_FDCWD, temporary.c_str());
    }
  }
  if (fd < 0) {
    return result(OutputStatus::kFailed, errno);
  }
  int error = 0;
  if (fchmod(fd, target.mode) != 0 || !writeAll(fd, data, size) || fsync(fd) != 0) {
    error = errno;
  }
  if (close(fd) != 0 && error == 0) {
    error = errno;
  }
  {
    const StopSignalsHeld held;
    if (error == 0 && rename(temporary.c_str(), target.path.c_str()) != 0) {
      error = errno;
    }
    if (error != 0) {
      unlink(temporary.c_str());
    }
    forgetTemporary();
  }
  if (error != 0) {
    return result(OutputStatus::kFailed, error);
  }
  // The rename is made lasting with the directory's own flush; a system that can't flush a
  // directory (some network file systems) still has the file whole under its name.
  syncDirectory(directory.c_str());
  return result(OutputStatus::kWritten);
}
