// SPDX-License-Identifier: MIT
#include "view/media_name.h"

const char* mediaName(std::int32_t type) {
  switch (type) {
    case 0x00:
      return "2D";
    case 0x10:
      return "2DD";
    case 0x20:
      return "2HD";
    default:
      return "";
  }
}
