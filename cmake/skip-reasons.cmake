# Prints why each test of the ctest run that was skipped was skipped: ctest's own summary names
# them without a reason, and shows no skipped test's output, not even with --output-on-failure.
# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST, set in the build's CTestCustom.cmake,
# which also empties DIR before them); each skipped test has left a file "NAME: REASON" in DIR
# (tests/skip_reasons.cpp for GoogleTest's, D88_SKIP_FILE for a script's):
#   cmake -DDIR=BUILD/Testing/Skipped -P skip-reasons.cmake
cmake_minimum_required(VERSION 3.20)
file(GLOB files LIST_DIRECTORIES false "${DIR}/*")
if(files)
  list(SORT files)
  set(report "Why they were skipped:")
  foreach(f IN LISTS files)
    file(READ "${f}" line)
    string(STRIP "${line}" line)
    string(APPEND report "\n  ${line}")
  endforeach()
  # On standard output: ctest shows a command's standard error only when verbose.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${report}")
endif()
