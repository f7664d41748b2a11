// SPDX-License-Identifier: MIT
// A path as Windows takes it: UTF-16 from the tools' UTF-8, for the host sources of that system.
#ifndef HOST_WIDE_PATH_WINDOWS_H
#define HOST_WIDE_PATH_WINDOWS_H

namespace wide_path_windows {

/// The longest path the system takes, and its terminator.
constexpr int kPathUnits = 32768;

/// Writes `path` in UTF-16, terminated, to `wide` (room for kPathUnits units); a path that is no
/// UTF-8 (where no byte of a character of two or more is ever that of '\' or '/') is taken in
/// the ANSI code page. Returns true when it fits; false with errno ENAMETOOLONG when not.
bool widenPath(const char* path, wchar_t* wide);

/// True when the last part of `path` (after its last '\', '/' or ':') is a name Windows gives
/// to a device, whatever its case, its extension, and the dots and spaces at its end: a file of
/// that name is the device.
bool isDeviceName(const wchar_t* path);

}  // namespace wide_path_windows

#endif  // HOST_WIDE_PATH_WINDOWS_H
