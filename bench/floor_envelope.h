// SPDX-License-Identifier: MIT
// The safe envelope of the writers' floors, with plain system calls: the calls a writer must
// make to change an image without ever leaving it torn or losing another writer's change, and
// nothing else. The floors of bench/ do their job's own work between these, so that a writer is
// measured against the least that keeps its promise.
//
// Changing an image (d88put, d88rm, d88mv, d88conv -f):
//   stat (a device or FIFO is never opened), open, fstat, flock, stat again (the name may by
//   now be another writer's new file), faccessat (the user may write it), one read; then a new
//   file beside it by mkstemp, fstat, fchown where the owner differs, fchmod to the old mode,
//   listxattr (the attributes and ACLs to keep), one write, fsync, close, rename over the old,
//   and the directory opened, fsync'd and closed.
// Making a new file (d88format, d88conv):
//   lstat (the name must be free), mkstemp, fchmod to 0666 & ~umask, one write, fsync, close,
//   link to the name (which fails where the name is taken) and unlink of the temporary one, and
//   the directory flushed as above.
// The floors run in the directory of the image, so names are plain and no path is resolved.
#ifndef BENCH_FLOOR_ENVELOPE_H
#define BENCH_FLOOR_ENVELOPE_H

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace floor_envelope {

/// An image opened for a change: its descriptor (locked) and what fstat said of it.
struct Held {
  int fd = -1;
  struct stat status {};
};

/// Opens, locks and re-checks `path` as a writer must, then reads it whole into `buffer` (of
/// `capacity` bytes) with one read. Returns the bytes read, -1 on any failure.
inline long openAndRead(const char* path, unsigned char* buffer, std::size_t capacity, Held* held) {
  struct stat seen {};
  if (stat(path, &seen) != 0 || !S_ISREG(seen.st_mode)) {
    return -1;
  }
  held->fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat named {};
  if (held->fd < 0 || fstat(held->fd, &held->status) != 0 || flock(held->fd, LOCK_EX) != 0 ||
      stat(path, &named) != 0 || named.st_ino != held->status.st_ino ||
      faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
    return -1;
  }
  return read(held->fd, buffer, capacity);
}

/// Writes `size` bytes of `data` to a new file, flushed, beside `target`; `mode` < 0 for a new
/// file (0666 & ~umask, made by link), else `old` is the file it replaces (owner, mode and
/// attributes kept, renamed over it). Then the directory is flushed. Returns false on failure.
inline bool placeFile(const char* target, const unsigned char* data, long size, const Held* old) {
  char temporary[4096];
  std::snprintf(temporary, sizeof temporary, ".%s.XXXXXX", target);
  const int fd = mkstemp(temporary);
  if (fd < 0) {
    return false;
  }
  bool ok = true;
  if (old != nullptr) {
    struct stat made {};
    ok = fstat(fd, &made) == 0;
    if (ok && (made.st_uid != old->status.st_uid || made.st_gid != old->status.st_gid)) {
      ok = fchown(fd, old->status.st_uid, old->status.st_gid) == 0;
    }
    ok = ok && fchmod(fd, old->status.st_mode & 07777) == 0;
    ok = ok && listxattr(target, nullptr, 0) >= 0;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    ok = fchmod(fd, 0666 & ~mask) == 0;
  }
  ok = ok && write(fd, data, static_cast<std::size_t>(size)) == size && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && old != nullptr) {
    ok = rename(temporary, target) == 0;
  } else if (ok) {
    ok = link(temporary, target) == 0;
    unlink(temporary);
  }
  if (old != nullptr) {
    close(old->fd);
  }
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dir >= 0 && fsync(dir) == 0;
  if (dir >= 0) {
    close(dir);
  }
  return ok;
}

/// True when `path` names nothing yet (lstat fails with ENOENT): a new file may take the name.
inline bool nameIsFree(const char* path) {
  struct stat existing {};
  return lstat(path, &existing) != 0;
}

/// A host file as a writer must take it: looked at before it is opened (a FIFO or a device is
/// never opened), its day from fstat, and read to its end whatever size it says, into `*buffer`
/// (of `capacity` bytes; with none, memory of its own of the size it says and a byte more).
/// Returns the bytes, -1 on failure.
inline long readHostFile(const char* path, unsigned char** buffer, long capacity, tm* day) {
  struct stat status {};
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
    return -1;
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 || fstat(fd, &status) != 0) {
    return -1;
  }
  if (*buffer == nullptr) {
    capacity = status.st_size + 1;
    *buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(capacity)));
  }
  const long got = read(fd, *buffer, static_cast<std::size_t>(capacity));
  const long end = got < 0 ? -1 : read(fd, *buffer + got, static_cast<std::size_t>(capacity - got));
  close(fd);
  localtime_r(&status.st_mtime, day);
  return end == 0 ? got : -1;
}

}  // namespace floor_envelope

#endif  // BENCH_FLOOR_ENVELOPE_H
