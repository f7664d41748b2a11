// SPDX-License-Identifier: MIT
// fsck.fat, the peer that checks what the writers make on FAT disks, and the file of a test's
// disk read back.
#ifndef TESTS_FSCK_FAT_H
#define TESTS_FSCK_FAT_H

#include <fstream>
#include <iterator>
#include <string>

#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace fattest {

/// fsck.fat, on PATH or in the system directories a user's PATH may leave out; empty when it is
/// absent, and always on Windows, where the Linux program can't run.
inline std::string fsckFat() {
#ifdef _WIN32
  return "";
#else
  std::string found = d88test::findProgram("fsck.fat");
  for (const char* dir : {"/usr/sbin/", "/sbin/"}) {
    if (found.empty() && std::ifstream(std::string(dir) + "fsck.fat").good()) {
      found = std::string(dir) + "fsck.fat";
    }
  }
  return found;
#endif
}

/// The bytes of the file `path`.
inline d88build::Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return d88build::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fattest

#endif  // TESTS_FSCK_FAT_H
