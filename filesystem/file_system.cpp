// SPDX-License-Identifier: MIT
#include "filesystem/file_system.h"

bool samePathFolded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (foldPathByte(a[k]) != foldPathByte(b[k])) {
      return false;
    }
  }
  return true;
}

std::int32_t FileSystem::entryAt(const std::string& path) const {
  const std::vector<FileEntry>& listing = entries();
  const bool caseBlind = namesCaseBlind();
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (caseBlind ? samePathFolded(listing[i].path, path) : listing[i].path == path) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}
