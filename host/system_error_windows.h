// SPDX-License-Identifier: MIT
// What a Windows error means in the errno values whose messages the tools print.
#ifndef HOST_SYSTEM_ERROR_WINDOWS_H
#define HOST_SYSTEM_ERROR_WINDOWS_H

#include <windows.h>

namespace system_error_windows {

/// The errno value whose message says what the system's error `error` (GetLastError) says: EIO
/// for one it does not know.
int errnoOf(DWORD error);

}  // namespace system_error_windows

#endif  // HOST_SYSTEM_ERROR_WINDOWS_H
