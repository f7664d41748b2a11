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

using file_io_posix::NewFile;
using file_io_posix::placeNewFile;
using file_io_posix::PlaceResult;
using file_io_posix::PlaceStep;
using file_io_posix::ReplacedFile;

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

OutputResult refused(UpdateError why, int error = 0) {
  OutputResult out;
  out.status = OutputStatus::kRefused;
  out.error = error;
  out.why.what = why;
  out.why.error = error;
  return out;
}

// Where the bytes go: the path itself, or the file its links lead to; with `mode` the permission
// bits a new file gets, and `replaced` what a new file keeps of the one it replaces.
struct Target {
  OutputResult check;
  std::string path;
  mode_t mode = 0;
  bool replacing = false;
  ReplacedFile replaced;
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
  if (!S_ISREG(followed.st_mode)) {
    target.check = refused(UpdateError::kNotRegular);
    return target;
  }
  if (followed.st_nlink > 1) {
    target.check = refused(UpdateError::kLinked, static_cast<int>(followed.st_nlink));
    return target;
  }
  // A read-only OUT is how a user protects a file: unlike cp -f, which would remove it.
  if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
    target.check = refused(UpdateError::kNotWritable, errno);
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
  target.replacing = true;
  target.replaced.owner = followed.st_uid;
  target.replaced.group = followed.st_gid;
  target.replaced.mode = static_cast<mode_t>(followed.st_mode & 07777);
  target.replaced.attributes = target.path;
  return target;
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
  NewFile file;
  file.target = target.path;
  file.replaced = target.replacing ? &target.replaced : nullptr;
  file.newMode = target.mode;
  file.finishAfterRename = options.lastChange;
  const PlaceResult placed = placeNewFile(file, data, size);
  switch (placed.step) {
    case PlaceStep::kDone:
      return result(OutputStatus::kWritten);
    case PlaceStep::kExists:
      return result(OutputStatus::kExists);  // made under the name since the check
    case PlaceStep::kDirectory:
      return refused(UpdateError::kDirectory, placed.error);
    case PlaceStep::kOwner:
    case PlaceStep::kAttributes: {
      OutputResult out =
          refused(placed.step == PlaceStep::kOwner ? UpdateError::kOwner : UpdateError::kAttributes,
                  placed.error);
      out.why.detail = placed.detail;
      return out;
    }
    case PlaceStep::kWrite:
      break;
  }
  return result(OutputStatus::kFailed, placed.error);
}
