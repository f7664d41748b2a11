// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Host directories: the directory the files of a disk are written into, held open, so that every
// file lands in the directory that was chosen, whatever happens to the current directory or to
// the path that named it meanwhile, and so that the program never has to change its current
// directory (which would change what a relative path given to it means).
//
// On POSIX systems a directory is held by a descriptor, and files are made, linked, renamed and
// removed relative to it; on Windows by its full path, fixed when it is opened, which every name
// is put after. The current directory needs no resource of its own: the process already holds
// it, and a name relative to it is relative to the directory itself, not to a path.
#ifndef HOST_HOST_DIRECTORY_H
#define HOST_HOST_DIRECTORY_H

/// A directory of the host's file system that files are written into (host_file.h). Made as the
/// current directory; no copies (each holds its own descriptor or path).
class HostDirectory {
 public:
  /// The current directory, which it takes as it is when a file is written. Allocates nothing and
  /// opens nothing.
  HostDirectory();
  ~HostDirectory();
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;

  /// Holds the existing directory `path` (bytes on POSIX systems, UTF-8 on Windows, as the tools
  /// take paths) instead of the one held before. Returns true on success; false with errno set
  /// (ENOENT, ENOTDIR, EACCES when it can't be entered, as changing into it would say), the
  /// directory held before then kept.
  bool open(const char* path);

  /// The system's own hold on the directory, for host_file's halves: a descriptor on POSIX
  /// systems (AT_FDCWD for the current directory), on Windows the full path's slot in
  /// host_directory_windows.cpp (-1 for the current directory).
  int native() const { return native_; }

 private:
  int native_;
};

/// Makes the directory `path` and any of its parents that are missing, as `mkdir -p` does.
/// Returns true when all of them are directories now; false with errno set when one can't be made
/// (ENOTDIR when something else has its name), leaving those made before it. With `onlyLook`,
/// makes nothing and tells only what the parts that are there say: false (ENOTDIR) when one of
/// them is not a directory; what only making can find (no permission, a full file system) is not
/// known then.
bool makeDirectories(const char* path, bool onlyLook);

#endif  // HOST_HOST_DIRECTORY_H
