// Runs a built program as a user would, in a directory of its own, and collects what it did.
#ifndef TESTS_RUN_PROGRAM_H
#define TESTS_RUN_PROGRAM_H

#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"

namespace d88test {

/// Every entry directly inside `dir`: name -> contents for regular files, and "<dir>", "<link>"
/// or "<other>" for anything else.
std::map<std::string, std::string> listDirectory(const std::string& dir);

/// A fresh, empty directory under the system's temporary directory; removed with all it holds on
/// destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  /// Every entry directly inside the directory, as listDirectory gives them.
  std::map<std::string, std::string> entries() const { return listDirectory(path_); }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  ///< exit status, or -1 when the program did not exit normally
  std::string out;  ///< everything written to standard output
  std::string err;  ///< everything written to standard error
};

/// Runs `program` with `argv0` as its first word and `args` after it, in directory `cwd` (a
/// relative `program` is found from there), with standard input from /dev/null, and returns what
/// it printed and its exit status. With `stdoutPath` set, standard output goes to that file
/// instead of being collected. With `fileSizeLimit` of 0 or more, no file the program writes may
/// grow past that many bytes (writes beyond fail with EFBIG), as on a disk that is full.
RunResult runProgram(const std::string& program, const std::string& argv0,
                     const std::vector<std::string>& args, const std::string& cwd,
                     const char* stdoutPath = nullptr, long fileSizeLimit = -1);

/// The bytes as a string, for comparing file contents.
std::string asString(const d88build::Bytes& bytes);

}  // namespace d88test

#endif  // TESTS_RUN_PROGRAM_H
