// SPDX-License-Identifier: MIT
// The names the writers show: with -u a person types names in UTF-8 and reads the disk's names in
// UTF-8 too, in every listing line and message of d88put, d88rm, d88mv and d88mkdir, on FAT disks
// and on the run file system, wherever the output goes; without -u the listing is the disk's
// bytes, as scripts have always read it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88test::RunResult;
using d88test::ScratchDir;

const std::string kKanji = "\xE6\xBC\xA2\xE5\xAD\x97";  // 漢字
const std::string kHyo = "\xE8\xA1\xA8";                // 表, whose Shift_JIS 95 5C ends in '\'
const std::string kHyoSjis = "\x95\x5C";
const std::string kFresh = "\xE6\x96\xB0";  // 新

TEST(WriterNames, WithUtf8NamesEveryLineShowsTheDisksNamesInUtf8) {
  ScratchDir dir;
  const std::string cwd = dir.path();
  ASSERT_TRUE(d88build::writeFile(cwd + "/Q.TXT", Bytes{'q'}));
  const auto run = [&](const char* path, const char* name, std::vector<std::string> args) {
    return d88test::runProgram(path, name, args, cwd);
  };
  ASSERT_EQ(run(D88FORMAT_PATH, "d88format", {"-F", "fat", "F.D88"}).status, 0);
  ASSERT_EQ(run(D88FORMAT_PATH, "d88format", {"-F", "runs", "R.D88"}).status, 0);
  ASSERT_EQ(run(D88MKDIR_PATH, "d88mkdir", {"-u", "F.D88", kKanji}).status, 0);
  const std::string put = kKanji + "/" + kHyo + ".TXT";
  const std::string padded = kHyo + std::string(14, ' ');  // 16 columns, as Shift_JIS's 2 bytes
  // The stamps are of now: each line is checked up to where its stamp begins, and from its note.
  const struct {
    const char* path;
    const char* name;
    std::vector<std::string> args;
    std::string outStart;
    std::string outEnd;
    std::string err;
    int status = 0;
  } steps[] = {
      {D88PUT_PATH,
       "d88put",
       {"-u", "-D", kKanji, "-N", kHyo + ".TXT", "F.D88", "Q.TXT"},
       put + "  1  ",
       "\n",
       ""},
      {D88PUT_PATH,
       "d88put",
       {"-u", "-k", "-D", kKanji, "-N", kHyo + ".TXT", "F.D88", "Q.TXT"},
       "",
       "",
       "d88put: keeping '" + put + "': a file of that name is already on the disk\n"},
      {D88PUT_PATH,
       "d88put",
       {"-u", "-D", kFresh, "F.D88", "Q.TXT"},
       "",
       "",
       "d88put: the disk has no directory '" + kFresh +
           "': --parents makes it; the image is as it was\n",
       1},
      {D88MV_PATH,
       "d88mv",
       {"-u", "-n", "F.D88", put, kKanji + "/" + kFresh},
       kKanji + "/" + kFresh + "  1  ",
       " (would be renamed)\n",
       ""},
      {D88RM_PATH, "d88rm", {"-u", "-n", "F.D88", put}, put + "  1  ", " (would be removed)\n", ""},
      {D88MKDIR_PATH,
       "d88mkdir",
       {"-u", "-n", "F.D88", kKanji + "/" + kFresh},
       kKanji + "/" + kFresh + "/  ",
       " (would be made)\n",
       ""},
      {D88MKDIR_PATH,
       "d88mkdir",
       {"-u", "F.D88", put + "/X"},
       "",
       "",
       "d88mkdir: '" + put + "' is a file, not a directory; the image is as it was\n",
       1},
      {D88PUT_PATH,
       "d88put",
       {"-u", "-N", kHyo, "R.D88", "Q.TXT"},
       padded + " ",
       " SIZE:0001\n",
       ""},
      {D88PUT_PATH,
       "d88put",
       {"-u", "-k", "-N", kHyo, "R.D88", "Q.TXT"},
       "",
       "",
       "d88put: keeping '" + kHyo + "': a file of that name is already on the disk\n"},
      {D88PUT_PATH,
       "d88put",
       {"-u", "-N", kHyo, "R.D88", "Q.TXT"},
       "",
       "",
       "d88put: '" + kHyo + "' is already on the disk; -r replaces it, -k keeps it\n",
       1},
      {D88MV_PATH,
       "d88mv",
       {"-u", "-n", "R.D88", kHyo, kFresh},
       kFresh + std::string(14, ' '),
       " (would be renamed)\n",
       ""},
      {D88RM_PATH, "d88rm", {"-u", "-n", "R.D88", kHyo}, padded + " ", " (would be removed)\n", ""},
      {D88FORMAT_PATH,
       "d88format",
       {"-u", "-n", "-L", kKanji, "N.D88"},
       "would write 'N.D88': ",
       "disk name '" + kKanji + "'\n",
       ""},
#ifndef _WIN32
      // Without -u the listing is the stored bytes (Windows takes its arguments as Unicode).
      {D88RM_PATH,
       "d88rm",
       {"-n", "R.D88", kHyoSjis},
       kHyoSjis + std::string(14, ' ') + " ",
       " (would be removed)\n",
       ""},
#endif
  };
  for (const auto& step : steps) {
    std::string named = step.name;
    for (const std::string& arg : step.args) {
      named += " " + arg;
    }
    SCOPED_TRACE(named);
    const RunResult r = run(step.path, step.name, step.args);
    EXPECT_EQ(r.err, step.err);
    EXPECT_EQ(r.status, step.status);
    if (step.outStart.empty()) {
      EXPECT_EQ(r.out, "");
      continue;
    }
    EXPECT_EQ(r.out.substr(0, step.outStart.size()), step.outStart) << r.out;
    ASSERT_GE(r.out.size(), step.outEnd.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - step.outEnd.size()), step.outEnd) << r.out;
  }
}

}  // namespace
