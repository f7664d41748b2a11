// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// The one temporary file a Windows program is writing at a time, which the console's Ctrl+C,
// Ctrl+Break and close remove: what host files, the writers' images and d88conv's OUT share.
//
// Its name is `.d88-` and six random characters in the target's directory, short whatever the
// target is called, so that a target whose name is near the system's limit of 255 characters
// can still be written beside. It is made with CREATE_NEW, so it can't be anything already there,
// and shared for deletion, so that the console's handler may remove it while it is being written.
#ifndef HOST_TEMPORARY_FILE_WINDOWS_H
#define HOST_TEMPORARY_FILE_WINDOWS_H

#include <windows.h>

namespace temporary_file_windows {

/// Has the console's Ctrl+C, Ctrl+Break and close remove the temporary file being written, then
/// end the program as their default action does. Call it once, before any file is written.
void removeOnStop();

/// Makes a new temporary file in `directory` (a path ending in its separator, or empty for the
/// current directory), open for writing. Returns its handle; INVALID_HANDLE_VALUE, with the
/// system's error set, when none can be made. Only one exists at a time: make the next after
/// moveIntoPlace() or remove().
HANDLE create(const wchar_t* directory);

/// The temporary file's full name, as create() made it.
const wchar_t* name();

/// Gives the complete (closed) temporary file the name `target`, replacing a file of that name
/// when `replace` is set. Returns true when it has the name; false with the system's error set,
/// the temporary file then removed and any file of that name as it was.
bool moveIntoPlace(const wchar_t* target, bool replace);

/// Removes the temporary file (after a write that failed).
void remove();

}  // namespace temporary_file_windows

#endif  // HOST_TEMPORARY_FILE_WINDOWS_H
