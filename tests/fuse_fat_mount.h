// SPDX-License-Identifier: MIT
// A real FAT file system for a test to write into: made with mkfs.fat and mounted through FUSE
// with fusefat, case-blind as FAT is (a name found whatever its case), with neither hard links
// nor a rename that refuses to replace. Unmounted when the test is done.
#ifndef TESTS_FUSE_FAT_MOUNT_H
#define TESTS_FUSE_FAT_MOUNT_H

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/run_program.h"

namespace d88test {

/// A FAT file system mounted at mountPoint() while it lives, made in its own scratch directory.
class FuseFatMount {
 public:
  /// Makes and mounts it. Afterwards skipReason() is empty when it is mounted, else why not (a
  /// tool missing, no /dev/fuse, a mount refused), for the test to skip with.
  FuseFatMount() {
    const std::string mkfs = findProgram("mkfs.fat");
    const std::string fusefat = findProgram("fusefat");
    fusermount_ = findProgram("fusermount3");
    if (fusermount_.empty()) {
      fusermount_ = findProgram("fusermount");
    }
    if (mkfs.empty() || fusefat.empty() || fusermount_.empty()) {
      reason_ = "needs mkfs.fat, fusefat and fusermount (apt-get install dosfstools fusefat fuse3)";
      return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "needs /dev/fuse to mount a FAT file system through FUSE";
      return;
    }
    RunOptions plain;
    plain.useWrapper = false;
    plain.timeLimit = 60;
    const RunResult made =
        runProgram(mkfs, "mkfs.fat", {"-C", "fat.img", "4096"}, work_.path(), plain);
    if (made.status != 0 || mkdir(mountPoint().c_str(), 0755) != 0) {
      reason_ = "mkfs.fat could not make a FAT file system: " + made.err;
      return;
    }
    const RunResult mounted =
        runProgram(fusefat, "fusefat", {"-o", "rw+", "fat.img", "mnt"}, work_.path(), plain);
    if (mounted.status != 0) {
      reason_ = "mounting the FAT file system through FUSE is refused here: " + mounted.err;
      return;
    }
    mounted_ = true;
  }
  ~FuseFatMount() {
    if (mounted_) {
      RunOptions quiet;
      quiet.useWrapper = false;
      runProgram(fusermount_, "fusermount", {"-u", "mnt"}, work_.path(), quiet);
    }
  }
  FuseFatMount(const FuseFatMount&) = delete;
  FuseFatMount& operator=(const FuseFatMount&) = delete;

  /// Empty when mounted; else why it is not.
  const std::string& skipReason() const { return reason_; }
  /// Where the file system is mounted.
  std::string mountPoint() const { return work_.path() + "/mnt"; }

 private:
  ScratchDir work_;
  std::string fusermount_;
  std::string reason_;
  bool mounted_ = false;
};

}  // namespace d88test

#endif  // TESTS_FUSE_FAT_MOUNT_H
