// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Host paths: what the tools learn of a file or directory by its path (the directory files are
// written into is host_directory.h). Paths are as the tools take them: bytes on POSIX
// systems, UTF-8 on Windows (program_arguments.h).
#ifndef HOST_HOST_PATH_H
#define HOST_HOST_PATH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// True when `path` leads to a directory; false when it leads to anything else or nothing.
bool isDirectory(const char* path);

/// The length in bytes of the regular file `path`; -1 when it is no regular file or can't be
/// reached.
std::int64_t regularFileLength(const char* path);

/// True on Windows when the last part of `path` is a name the system gives to a device (NUL, CON,
/// AUX.d88, COM1, whatever the case): opening it opens the device, never a file. False on POSIX
/// systems, where devices are files of their own.
bool namesDevice(const char* path);

/// The bytes of `path` that name the file: on Windows all but the dots and spaces at its end,
/// which the system drops from a name (`out.2d.` is the file `out.2d`); elsewhere all of them.
std::size_t significantLength(const char* path);

/// The paths the operand `operand` stands for. On Windows, where the command line reaches a
/// program as it was typed, a `*` or `?` in its last part is the program's to expand: the paths
/// of the files (not directories) whose names match, in order of name, each the operand's
/// directory part and the name; the operand itself when nothing matches, so that it is reported
/// as the file it names. Elsewhere the shell has expanded it: the operand itself.
std::vector<std::string> expandWildcards(const char* operand);

#endif  // HOST_HOST_PATH_H
