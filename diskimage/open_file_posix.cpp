// SPDX-License-Identifier: MIT
#include "diskimage/open_file.h"

namespace d88 {

std::FILE* openForReading(const char* path) {
  return std::fopen(path, "rb");
}

}  // namespace d88
