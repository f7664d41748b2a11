// SPDX-License-Identifier: MIT
// Runs a built program as a user would, in a directory of its own, and collects what it did.
#ifndef TESTS_RUN_PROGRAM_H
#define TESTS_RUN_PROGRAM_H

#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"

namespace d88test {

/// Every entry directly inside `dir`: name -> contents for regular files, and "<dir>", "<link>"
/// or "<other>" for anything else. Names are the bytes of the file system; on Windows, UTF-8.
std::map<std::string, std::string> listDirectory(const std::string& dir);

/// Makes the directory `path` (for the owner only, where permissions exist); false on failure.
bool makeDirectory(const std::string& path);

/// Sets the environment variable `name` of the test itself (to pass a time zone to the C library
/// as the program under test gets it).
void setEnvironment(const std::string& name, const std::string& value);

/// Windows only: the names in `dir` as Windows stores them, in UTF-16.
std::vector<std::wstring> wideNames(const std::string& dir);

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
  int status = -1;          ///< exit status, or -1 when the program did not exit normally
  std::string out;          ///< everything written to standard output
  std::string err;          ///< everything written to standard error
  std::string terminal;     ///< everything written to the pseudo-terminal, if one was asked for
  bool noTerminal = false;  ///< a pseudo-terminal was asked for, but the system has none to give
  int signal = 0;           ///< the signal that ended the program, or 0 when it was none
};

/// How runProgram sets up the program's surroundings.
struct RunOptions {
  /// Standard output goes to this file (opened for appending) instead of being collected.
  const char* stdoutPath = nullptr;
  /// Standard output is a pipe whose reading end is already closed, as after `| head -1`.
  bool brokenPipe = false;
  /// With 0 or more, no file the program writes may grow past that many bytes, as on a full
  /// disk; the signal for it keeps its default action, so a program that doesn't guard against
  /// it is killed.
  long fileSizeLimit = -1;
  /// The umask the program starts with.
  int umask = 022;
  /// POSIX only: with more than 0, the program is ended by SIGALRM after that many seconds, so
  /// that one that hangs fails its test (status -1) instead of stopping the run.
  unsigned timeLimit = 0;
  /// Run under D88_TEST_WRAPPER when it is set (tests that run another tracer turn it off).
  bool useWrapper = true;
  /// Environment variables set for the program, on top of the test's own.
  std::vector<std::pair<std::string, std::string>> environment;
  /// POSIX only: standard output, standard error or both go to a pseudo-terminal instead, as when
  /// a person runs the program; what it shows there is in RunResult::terminal.
  bool stdoutTerminal = false;
  bool stderrTerminal = false;
  /// With a signal number, the program is sent that signal `signalDelay` microseconds after an
  /// entry whose name begins with `signalOnEntry` first shows in `cwd`, to stop it in the middle
  /// of its work as a user would. On POSIX systems its standard output is then a pipe that holds
  /// a few kilobytes and is read only after the signal, so that a program that writes more can't
  /// end before the signal reaches it. On Windows the program runs in a console of its own, which
  /// is sent Ctrl+C for SIGINT (2) and Ctrl+Break for any other; RunResult::signal says whether it
  /// was sent (Wine ends the program with status 0 then).
  int signal = 0;
  std::string signalOnEntry;
  int signalDelay = 0;
};

/// Runs `program` with `argv0` as its first word and `args` after it, in directory `cwd` (a
/// relative `program` is found from there), with standard input from /dev/null and every signal
/// at its default action, and returns what it printed and its exit status.
RunResult runProgram(const std::string& program, const std::string& argv0,
                     const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options = RunOptions());

/// A way to start `program` under the name `./name` from directory `dir`, so that the name it is
/// invoked by is that, also under D88_TEST_WRAPPER: on POSIX systems a symbolic link `name` in
/// `dir`, whose path is returned; on Windows `program` itself (its first word is given apart).
/// Run it with "./" + name as the first word.
std::string programNamed(const std::string& program, const std::string& dir,
                         const std::string& name);

/// The full path of `name` found on PATH, or an empty string when it isn't there (always, on
/// Windows, where the tracers and namespace tools the tests use don't exist).
std::string findProgram(const std::string& name);

/// Runs `program` with `args` in directory `cwd` under `strace` (the path findProgram gives), with
/// the read(2) that first brings in byte `offset` of the file `image` (the path as `args` give
/// it) after a read has brought in byte `after` (with `after` < 0: the first that brings in
/// `offset`), and every read after that one, failing with
/// EIO; `*result` is what that run did. The program must succeed when traced without a failure:
/// a first run under strace finds the read. Returns false, `*result` unchanged, when strace
/// can't trace here; true otherwise (with a test failure when no read brings in that byte).
bool runWithReadErrorAt(const std::string& strace, const std::string& program,
                        const std::vector<std::string>& args, const std::string& image, long after,
                        long offset, const std::string& cwd, RunResult* result);

/// Sets the modification time (and access time) of the file `path` to `time` seconds since the
/// epoch; false when it can't.
bool setFileTime(const std::string& path, long long time);

/// The bytes as a string, for comparing file contents.
std::string asString(const d88build::Bytes& bytes);

}  // namespace d88test

#endif  // TESTS_RUN_PROGRAM_H
