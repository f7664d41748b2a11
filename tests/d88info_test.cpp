// Runs the real d88info on images made by the image builder and checks its exact output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88build::ImageBuilder;
using d88build::Sector;
using d88build::standardTrack;
using d88build::TempFile;
using d88test::RunResult;
using d88test::ScratchDir;

RunResult info(const std::vector<std::string>& args) {
  ScratchDir dir;
  RunResult r = d88test::runProgram(D88INFO_PATH, "d88info", args, dir.path());
  EXPECT_TRUE(dir.entries().empty()) << "d88info wrote a file";
  return r;
}

TEST(D88info, ListsEveryImageOfTheFile) {
  ImageBuilder first;
  first.name("GAME DISK A").mediaType(0x00).track(0, standardTrack(0)).track(1, standardTrack(1));
  ImageBuilder second;
  second.name("SIXTEEN-BYTES-AB").mediaType(0x10).track(5, standardTrack(5));
  second.trackOffset(6, 0xFFFFFF);  // past the size field: not usable, so not counted
  ImageBuilder third;
  third.name("ESC\x1b[31m").mediaType(0x20);
  ImageBuilder fourth;
  fourth.mediaType(0x42);
  TempFile file(d88build::concat({first.build(), second.build(), third.build(), fourth.build()}));
  const RunResult r = info({file.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "IMAGE  NAME              MEDIA        SIZE  TRACKS\n"
            "    0  GAME DISK A       00 2D         9392       2\n"
            "    1  SIXTEEN-BYTES-AB  10 2DD        5040       1\n"
            "    2  ESC\\x1B[31m       20 2HD         688       0\n"
            "    3                    42             688       0\n");
}

TEST(D88info, ListsTheSectorIdsOfNamedTracksInFileOrder) {
  std::vector<Sector> track = standardTrack(3, 0, 1, 3);
  std::swap(track[0], track[2]);
  track[1].n = 2;
  ImageBuilder builder;
  builder.track(3, track).track(163, standardTrack(163, 0, 9, 9));
  const Bytes second = ImageBuilder().track(7, standardTrack(7)).build();
  TempFile file(d88build::concat({builder.build(), second}));
  const RunResult r = info({file.path(), "3", "7", "163", "003"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "track 3: 3 sectors\n"
            "     C   H   R   N\n"
            "    01  01  03  01\n"
            "    01  01  02  02\n"
            "    01  01  01  01\n"
            "track 7: not in the image\n"  // only the second image has it
            "track 163: 1 sectors\n"
            "     C   H   R   N\n"
            "    51  01  09  01\n"
            "track 3: 3 sectors\n"
            "     C   H   R   N\n"
            "    01  01  03  01\n"
            "    01  01  02  02\n"
            "    01  01  01  01\n");
}

TEST(D88info, NoArgumentPrintsUsageNamingTheProgramAsInvoked) {
  ScratchDir dir;
  ASSERT_EQ(symlink(D88INFO_PATH, (dir.path() + "/info").c_str()), 0);
  const RunResult r = d88test::runProgram("./info", "./info", {}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Usage: ./info IMAGE [TRACK...]\n");
}

TEST(D88info, FailuresHaveAMessageAndStatusOne) {
  TempFile good(ImageBuilder().track(0, standardTrack(0)).build());
  Bytes shortBytes = ImageBuilder().build();
  shortBytes.resize(600);
  TempFile shortFile(shortBytes);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string goodPath = good.path();
  const std::string shortPath = shortFile.path();
  const Case cases[] = {
      {{"/nonexistent/x.d88"},
       "d88info: cannot open '/nonexistent/x.d88': No such file or directory\n"},
      {{shortPath}, "d88info: '" + shortPath + "' holds no disk image\n"},
      {{shortPath, "1"}, "d88info: '" + shortPath + "' holds no disk image\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = info(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  for (const std::string bad : {"164", "-1", "x", "", "1x", " 1", "+1", "99999999999999999999"}) {
    const RunResult r = info({goodPath, "0", bad});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_EQ(r.out, "") << bad;  // nothing is listed before the arguments are checked
    EXPECT_EQ(r.err, "d88info: bad track index '" + bad + "': give a number from 0 to 163\n");
  }
}

}  // namespace
