// SPDX-License-Identifier: MIT
// The media byte of an image's header in the words people use for the disk.
#ifndef VIEW_MEDIA_NAME_H
#define VIEW_MEDIA_NAME_H

#include <cstdint>

/// "2D", "2DD" or "2HD" for the media bytes 0x00, 0x10 and 0x20; "" for any other.
const char* mediaName(std::int32_t type);

#endif  // VIEW_MEDIA_NAME_H
