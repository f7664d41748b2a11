// SPDX-License-Identifier: MIT
#include "tests/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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
bool runWithReadErrorAt(const std::string& strace, const std::string& program,
                        const std::vector<std::string>& args, const std::string& image, long after,
                        long offset, const std::string& cwd, RunResult* result) {
  ScratchDir trace;
  const std::string log = trace.path() + "/log";
  RunOptions plain;
  plain.useWrapper = false;
  // An instrumented build's leak check can't run under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  plain.environment = {
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
  std::vector<std::string> traceArgs = {"-qq",  "-o", log, "-e", "trace=openat,read,lseek,close",
                                        program};
  traceArgs.insert(traceArgs.end(), args.begin(), args.end());
  const RunResult traced = runProgram(strace, "strace", traceArgs, trace.path(), plain);
  std::FILE* f = std::fopen(log.c_str(), "r");
  if (traced.status != 0 || f == nullptr) {
    if (f != nullptr) {
      std::fclose(f);
    }
    return false;
  }
  int imageFd = -1;
  long position = 0;
  long reads = 0;
  long failing = 0;
  bool armed = false;
  char line[4096];
  while (std::fgets(line, sizeof line, f) != nullptr && failing == 0) {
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
      if (fd == imageFd && value > 0) {
        if (armed && offset >= position && offset < position + value) {
          failing = reads;
        }
        armed = armed || (after >= position && after < position + value);
        position += value;
      }
    }
  }
  std::fclose(f);
  if (failing == 0) {
    ADD_FAILURE() << "no read of the image brings in byte " << offset << " after byte " << after;
    return true;
  }
  std::vector<std::string> failArgs = {
      "-qq",
      "-o",
      "/dev/null",
      "-e",
      "trace=read",
      "-e",
      "inject=read:error=EIO:when=" + std::to_string(failing) + "+",
      program};
  failArgs.insert(failArgs.end(), args.begin(), args.end());
  *result = runProgram(strace, "strace", failArgs, cwd, plain);
  return true;
}

}  // namespace d88test
