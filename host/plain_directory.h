// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Plain directories: a directory that is itself one, not a symbolic link (or, on Windows, a
// junction) to one elsewhere. A tree copied into a directory is made of such directories, so
// that no file of it lands outside the directory it was copied into.
#ifndef HOST_PLAIN_DIRECTORY_H
#define HOST_PLAIN_DIRECTORY_H

/// True when `path` names a directory itself, not a link to one; false for a link (whatever it
/// leads to), anything else or nothing.
bool isPlainDirectory(const char* path);

#endif  // HOST_PLAIN_DIRECTORY_H
