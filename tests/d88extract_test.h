// SPDX-License-Identifier: MIT
// What d88extract's tests share, those of both systems and those of one: its messages, running it,
// and the helpers each system has its own half of (d88extract_posix_test.cpp,
// d88extract_windows_test.cpp).
#ifndef TESTS_D88EXTRACT_TEST_H
#define TESTS_D88EXTRACT_TEST_H

#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace d88extracttest {

using d88build::Bytes;
using d88build::TempFile;
using d88test::RunResult;
using d88test::ScratchDir;

/// The message the tool prints, in Shift_JIS, for an image file it can't open.
inline const std::string kOpenFailed =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1\n";
/// The message the tool prints, in Shift_JIS, for a directory it can't read whole.
inline const std::string kDirectoryFailed =
    "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82"
    "\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";

/// What a run of d88extract printed, and the files it left.
struct Extraction {
  RunResult run;
  std::map<std::string, std::string> files;
};

/// Runs d88extract on `image` in `dir`.
inline Extraction extract(const Bytes& image, ScratchDir& dir) {
  TempFile file(image);
  Extraction e;
  e.run = d88test::runProgram(D88EXTRACT_PATH, "d88extract", {file.path()}, dir.path());
  e.files = dir.entries();
  return e;
}

/// Runs d88extract on `image` in a scratch directory of its own.
inline Extraction extract(const Bytes& image) {
  ScratchDir dir;
  return extract(image, dir);
}

/// Runs the shell script `script` with `args` as $0, $1, ... as root of a user and mount namespace
/// of its own, where it may mount file systems that no one else sees. Returns false, with the
/// reason in `why`, when the system does not allow that. On Windows always false ("POSIX only:
/// mount namespaces").
bool runInNamespace(const std::string& script, const std::vector<std::string>& args,
                    RunResult* result, std::string* why);

/// The path, from `dir`, to give d88extract for the image DISK.D88 in `dir`: a symbolic link of
/// another name in a new directory `sub`, or on Windows, where symbolic links need a privilege,
/// DISK.D88 itself; `*entries` is how many entries `dir` then holds with LISTING and OTHER. An
/// empty string when the link can't be made.
std::string imageGivenThroughALink(const std::string& dir, std::size_t* entries);

/// Makes in `work` links to files outside it, their names in `*names`: LINKED to `precious` and
/// DANGLING to `nowhere` (which is not there) where anyone may make symbolic links, and HARD, a
/// hard link to `shared`, the link anyone can make on Windows. False when one can't be made.
bool makeLinks(const std::string& work, const std::string& precious, const std::string& shared,
               const std::string& nowhere, std::vector<std::string>* names);

/// Checks what d88extract did with `names`, the names of every byte value that
/// NamesOfEveryByteValueStayInTheWorkingDirectory stores, given its run `r` and the `files` it
/// wrote: on POSIX systems "." and ".." fail and every other lands under its name with '/' made
/// '_'; on Windows every name lands as a file.
void checkEveryByteValueNames(const RunResult& r, const std::vector<std::string>& names,
                              const std::map<std::string, std::string>& files);

}  // namespace d88extracttest

#endif  // TESTS_D88EXTRACT_TEST_H
