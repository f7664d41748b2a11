// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// What Windows' way of writing a host file (host_file_windows.cpp) needs of a HostDirectory.
#ifndef HOST_HOST_DIRECTORY_WINDOWS_H
#define HOST_HOST_DIRECTORY_WINDOWS_H

/// The full path, ending in a separator, of the directory whose HostDirectory::native() is
/// `native`; "" for the current directory, whose names need nothing in front.
const wchar_t* heldDirectoryPath(int native);

#endif  // HOST_HOST_DIRECTORY_WINDOWS_H
