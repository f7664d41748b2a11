// SPDX-License-Identifier: MIT
// fsck.fat, the peer that checks what the writers make on FAT disks, its run over a disk, and the
// file of a test's disk read back.
#ifndef TESTS_FSCK_FAT_H
#define TESTS_FSCK_FAT_H

#include <fstream>
#include <iterator>
#include <string>

#include "imagebuilder/image_builder.h"
#include "tests/fat_disk.h"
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

/// fsck.fat -n, the program `fsck`, run over the raw volume of the D88 file `file`, which is
/// written as D.IMG in the directory `dir` for it. Returns its run; when the volume can't be
/// written, a run of status -1 that says so on standard error, so that a caller expecting 0
/// fails.
inline d88test::RunResult fsckVolume(const std::string& fsck, const d88build::Bytes& file,
                                     const std::string& dir) {
  if (!d88build::writeFile(dir + "/D.IMG", rawOf(file))) {
    d88test::RunResult unwritten;
    unwritten.err = "cannot write " + dir + "/D.IMG";
    return unwritten;
  }
  d88test::RunOptions options;
  options.useWrapper = false;
  return d88test::runProgram(fsck, "fsck.fat", {"-n", "D.IMG"}, dir, options);
}

/// The bytes of the file `path`.
inline d88build::Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return d88build::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fattest

#endif  // TESTS_FSCK_FAT_H
