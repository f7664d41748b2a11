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

// Where the bytes go: the path itself, or the file its links lead to; and `replaced` what a new
// file keeps of the one it replaces.
struct Target {
  OutputResult check;
  std::string path;
  bool replacing = false;
  ReplacedFile replaced;
};

// What checkPlaceable found in the way, as an outcome: kRefused for the directory and the owner,
// kFailed for the rest; kWritten when nothing is.
OutputResult placeable(const std::string& path, const ReplacedFile* replaced) {
  const PlaceResult found = file_io_posix::checkPlaceable(path, replaced);
  switch (found.step) {
    case PlaceStep::kDone:
      return result(OutputStatus::kWritten);
    case PlaceStep::kDirectory:
      return refused(UpdateError::kDirectory, found.error);
    case PlaceStep::kOwner: {
      OutputResult out = refused(UpdateError::kOwner, found.error);
      out.why.detail = found.detail;
      return out;
    }
    default:
      return result(OutputStatus::kFailed, found.error);
  }
}

// How long a replace waits for another writer to let go of the file: as long as the writers wait.
constexpr int kLockMilliseconds = 10000;

Target findTarget(const char* path, const OutputOptions& options) {
  Target target;
  target.path = path;
  target.check = result(OutputStatus::kWritten);
  struct stat status;
  if (lstat(path, &status) != 0) {
    target.check =
        errno != ENOENT ? result(OutputStatus::kFailed, errno) : placeable(path, nullptr);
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
  target.check = placeable(target.path, &target.replaced);
  return target;
}

// Replaces the existing file `path` as the writers replace an image: under its lock (ImageUpdate),
// so that a writer changing it meanwhile and this replace take turns, and neither silently undoes
// the other. The path is looked at again once the lock is held: it may by then name the file the
// other writer renamed into place, which must be as free to replace as the first was.
OutputResult replaceUnderLock(const char* path, const std::uint8_t* data, std::size_t size,
                              const OutputOptions& options) {
  ImageUpdate update;
  const UpdateStatus opened = update.open(path, kLockMilliseconds, false);
  if (!opened.ok()) {
    if (opened.what == UpdateError::kOpen || opened.what == UpdateError::kWrite) {
      return result(OutputStatus::kFailed, opened.error);
    }
    OutputResult out = refused(opened.what, opened.error);
    out.why = opened;
    return out;
  }
  const Target again = findTarget(path, options);
  if (again.check.status != OutputStatus::kWritten) {
    return again.check;
  }
  const UpdateStatus replaced = update.replace(data, size, options.lastChange);
  if (replaced.ok()) {
    return result(OutputStatus::kWritten);
  }
  if (replaced.what == UpdateError::kWrite) {
    return result(OutputStatus::kFailed, replaced.error);
  }
  OutputResult out = refused(replaced.what, replaced.error);
  out.why = replaced;
  return out;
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
  if (target.replacing) {
    return replaceUnderLock(path, data, size, options);
  }
  NewFile file;
  file.target = target.path;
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
