// SPDX-License-Identifier: MIT
// Records why a test was skipped, for ctest to show: its summary names skipped tests without a
// reason and shows none of their output. Linked into every test program, this listener writes
// one file per skipped test into the directory that ctest empties before the tests and prints
// after them (see the build's CTestCustom.cmake): "NAME: REASON". Run outside ctest, where that
// directory does not exist, it writes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class SkipRecorder : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    const testing::TestResult* result = test.result();
    if (result == nullptr || !result->Skipped()) {
      return;
    }
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    std::string reason;
    for (int i = 0; i < result->total_part_count(); ++i) {
      const testing::TestPartResult& part = result->GetTestPartResult(i);
      if (part.type() == testing::TestPartResult::kSkip) {
        reason += part.message();
      }
    }
    for (char& c : reason) {
      if (c == '\n') {
        c = ' ';
      }
    }
    std::string file = name;
    for (char& c : file) {
      if (c == '/') {  // a parameterised test's name
        c = '_';
      }
    }
    std::FILE* f = std::fopen((std::string(SKIP_REASONS_DIR) + "/" + file).c_str(), "w");
    if (f != nullptr) {
      std::fprintf(f, "%s: %s\n", name.c_str(),
                   reason.empty() ? "(no reason given)" : reason.c_str());
      std::fclose(f);
    }
  }
};

// Registered before main, so that no test program needs its own main for it.
const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SkipRecorder);
  return true;
}();

}  // namespace
