// SPDX-License-Identifier: MIT
#include "tests/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

// What both systems share, on the helpers of each (run_program_posix.cpp, run_program_windows.cpp).
namespace d88test {

std::string asString(const d88build::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The program under strace, with the read(2) that brings in byte `offset` of the image, and every
// read after it, failing with EIO, as a disk that has just failed would. (Every later read, not
// only that one: the C library retries a read that its seek made on its own account.) The read
// meant is the first one that brings in `offset` after one has brought in `after`, so that reads
// of the whole image by the scan don't count. A first run under strace finds which read that is;
// the second one fails it.
namespace {

// What a log of strace's says of the reads of the image: in a clean run, `failing` is the count of
// the read (of every read the program made, 1 for the first) that first brings in byte `offset`
// after a read has brought in byte `after`, 0 when none does; in a run with the failure injected,
// `landed` tells whether the first read failed by injection was that read of the image.
struct ReadLog {
  long failing = 0;
  bool injected = false;
  bool landed = false;
};

ReadLog readLog(const std::string& log, const std::string& image, long after, long offset) {
  ReadLog found;
  std::FILE* f = std::fopen(log.c_str(), "r");
  if (f == nullptr) {
    return found;
  }
  int imageFd = -1;
  long position = 0;
  long reads = 0;
  bool armed = after < 0;
  char line[4096];
  while (std::fgets(line, sizeof line, f) != nullptr && found.failing == 0 && !found.injected) {
    const std::string l = line;
    const std::size_t equals = l.rfind(" = ");
    if (equals == std::string::npos) {
      continue;
    }
    const long value = std::strtol(l.c_str() + equals + 3, nullptr, 10);
    const int fd = std::atoi(l.c_str() + l.find('(') + 1);
    if (l.rfind("openat(", 0) == 0 && l.find("\"" + image + "\"") != std::string::npos) {
      imageFd = static_cast<int>(value);
      position = 0;
    } else if (l.rfind("lseek(", 0) == 0 && fd == imageFd) {
      position = value;
    } else if (l.rfind("read(", 0) == 0) {
      ++reads;
      if (l.find("(INJECTED)") != std::string::npos) {
        // The length asked for is the call's last argument: "read(3, "...", 4096) = -1 ...".
        const std::size_t close = l.rfind(')', equals);
        const std::size_t comma = l.rfind(',', close);
        const long asked =
            comma == std::string::npos ? 0 : std::strtol(l.c_str() + comma + 1, nullptr, 10);
        found.injected = true;
        found.landed = fd == imageFd && armed && offset >= position && offset < position + asked;
      } else if (fd == imageFd && value > 0) {
        if (armed && offset >= position && offset < position + value) {
          found.failing = reads;
        }
        armed = armed || (after >= position && after < position + value);
        position += value;
      }
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

// The program under strace, with the read(2) that brings in byte `offset` of the image, and every
// read after it, failing with EIO, as a disk that has just failed would. (Every later read, not
// only that one: the C library retries a read that its seek made on its own account.) The read
// meant is the first one that brings in `offset` after one has brought in `after`, so that reads
// of the whole image by the scan don't count. A first run under strace finds which read that is;
// the second one fails it. strace counts every read the process makes, and an instrumented
// build's runtime makes a number of its own that can change from run to run (it reads the
// process's memory map, whose length changes with the addresses): the second run's log says
// whether the failure landed on the read meant, and the pair is run again when it did not.
bool runWithReadErrorAt(const std::string& strace, const std::string& program,
                        const std::vector<std::string>& args, const std::string& image, long after,
                        long offset, const std::string& cwd, RunResult* result) {
  ScratchDir trace;
  const std::string log = trace.path() + "/log";
  const std::string failedLog = trace.path() + "/failed";
  RunOptions plain;
  plain.useWrapper = false;
  // An instrumented build's leak check can't run under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  plain.environment = {
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
  // What a run whose failure landed elsewhere left in `cwd` goes before the next try, so that the
  // caller finds only what the run it is given made.
  std::set<std::string> before;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(cwd, ignored)) {
    before.insert(entry.path().filename().string());
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::vector<std::string> traceArgs = {"-qq",  "-o", log, "-e", "trace=openat,read,lseek,close",
                                          program};
    traceArgs.insert(traceArgs.end(), args.begin(), args.end());
    const RunResult traced = runProgram(strace, "strace", traceArgs, trace.path(), plain);
    if (traced.status != 0) {
      return false;
    }
    const ReadLog clean = readLog(log, image, after, offset);
    if (clean.failing == 0) {
      ADD_FAILURE() << "no read of the image brings in byte " << offset << " after byte " << after;
      return true;
    }
    std::vector<std::string> failArgs = {
        "-qq",
        "-o",
        failedLog,
        "-e",
        "trace=openat,read,lseek,close",
        "-e",
        "inject=read:error=EIO:when=" + std::to_string(clean.failing) + "+",
        program};
    failArgs.insert(failArgs.end(), args.begin(), args.end());
    *result = runProgram(strace, "strace", failArgs, cwd, plain);
    if (readLog(failedLog, image, after, offset).landed) {
      return true;
    }
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(cwd, ignored)) {
      if (before.count(entry.path().filename().string()) == 0) {
        made.push_back(entry.path());
      }
    }
    for (const auto& path : made) {
      std::filesystem::remove_all(path, ignored);
    }
  }
  ADD_FAILURE() << "the injected read error never landed on the read of byte " << offset;
  return true;
}

}  // namespace d88test
