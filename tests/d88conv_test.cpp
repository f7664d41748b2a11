// SPDX-License-Identifier: MIT
// Runs the real d88conv on files made by the image builder, in scratch directories: raw images
// to D88 and back for every usual geometry, a disk's files through a raw image, irregular images
// refused with their track, files split and joined byte for byte, header fields, and an OUT that
// is never lost, never one of the INs, and written whole or not at all.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/d88conv_test.h"
#include "tests/option_words.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88build::DiskBuilder;
using d88build::ImageBuilder;
using d88build::pattern;
using d88build::Sector;
using d88build::standardTrack;
using d88convtest::contents;
using d88convtest::conv;
using d88convtest::put;
using d88test::asString;
using d88test::RunResult;
using d88test::ScratchDir;

// The usage line names the program as it was invoked, which a wrapper (valgrind) changes to its
// path: the line is compared with the name d88conv.
std::string asInvoked(const std::string& text) {
  if (text.rfind("Usage: ", 0) != 0) {
    return text;
  }
  const std::size_t end = text.find(' ', 7);
  return end == std::string::npos ? text : "Usage: d88conv" + text.substr(end);
}

// A regular two-sided image of `tracks` tracks of 16 sectors of 256 bytes.
ImageBuilder regular(int tracks) {
  ImageBuilder builder;
  for (int t = 0; t < tracks; ++t) {
    builder.track(t, standardTrack(t, t));
  }
  return builder;
}

// ---------------------------------------------------------------------------------------------
// Between raw and D88

// Each usual size becomes a D88 image of its geometry and media byte, and comes back the same;
// the name says which way, whatever its case.
TEST(D88conv, RawImagesOfEveryUsualSizeGoToD88AndBack) {
  struct Case {
    const char* raw;
    int size;
    int tracks;
    int recordBytes;  // one record: 16 + the sector size
    int sectors;
    std::uint8_t media;
  };
  const Case cases[] = {
      {"disk.2d", 327680, 80, 16 + 256, 16, 0x00},
      {"disk.2DD", 655360, 160, 16 + 256, 16, 0x10},
      {"disk.img", 737280, 160, 16 + 512, 9, 0x10},
      {"disk.hdm", 1261568, 154, 16 + 1024, 8, 0x20},
      {"disk.xdf", 1261568, 154, 16 + 1024, 8, 0x20},
      {"disk.2hd", 1474560, 160, 16 + 512, 18, 0x20},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const Bytes raw = pattern(static_cast<std::size_t>(c.size), c.size % 101);
    put(dir, c.raw, raw);
    const RunResult in = conv({c.raw, "disk.d88"}, dir);
    EXPECT_EQ(in.status, 0) << c.raw << in.err;
    EXPECT_EQ(in.err, "") << c.raw;
    EXPECT_EQ(in.out, "") << c.raw;
    const std::string d88 = contents(dir, "disk.d88");
    ASSERT_EQ(d88.size(), static_cast<std::size_t>(688 + c.tracks * c.sectors * c.recordBytes))
        << c.raw;
    EXPECT_EQ(static_cast<std::uint8_t>(d88[27]), c.media) << c.raw;
    const RunResult out = conv({"disk.d88", "back.raw", "--to", "raw"}, dir);
    EXPECT_EQ(out.status, 0) << c.raw << out.err;
    EXPECT_EQ(out.err, "") << c.raw;
    EXPECT_TRUE(contents(dir, "back.raw") == asString(raw)) << c.raw;
  }
}

// A disk's files, through a raw image and back, come out of d88extract as they went in; the
// geometry and media byte may be given.
TEST(D88conv, DiskThroughARawImageKeepsItsFiles) {
  DiskBuilder disk(80);
  disk.addFile("GAME.BAS", pattern(3000, 1));
  disk.addFile("DATA.BIN", pattern(65535, 2));
  disk.addFile("NOTE.TXT", pattern(10, 3));
  ScratchDir dir;
  put(dir, "disk.d88", disk.build());
  ASSERT_EQ(conv({"disk.d88", "disk.2d"}, dir).status, 0);
  const RunResult back =
      conv({"-g", "40,2,16,256", "-t", "2dd", "-L", "BACK", "disk.2d", "back.d88"}, dir);
  ASSERT_EQ(back.status, 0) << back.err;
  const std::string again = contents(dir, "back.d88");
  EXPECT_EQ(again.substr(0, 5), std::string("BACK\0", 5));
  EXPECT_EQ(static_cast<std::uint8_t>(again[27]), 0x10);
  ScratchDir before;
  ScratchDir after;
  const RunResult e1 =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {dir.path() + "/disk.d88"}, before.path());
  const RunResult e2 =
      d88test::runProgram(D88EXTRACT_PATH, "d88extract", {dir.path() + "/back.d88"}, after.path());
  EXPECT_EQ(e1.status, 0);
  EXPECT_EQ(e2.out, e1.out);
  EXPECT_EQ(after.entries(), before.entries());
  EXPECT_EQ(after.entries().size(), 3u);
}

// What a raw image can't be or can't carry: refused with the track that breaks the pattern,
// nothing written; a status or deleted mark is converted with a warning naming the sector.
TEST(D88conv, IrregularImagesAreRefusedWithTheirTrack) {
  struct Case {
    const char* what;
    Bytes image;
    std::string says;
  };
  std::vector<Sector> missing = standardTrack(2);
  missing.erase(missing.begin() + 3);
  for (Sector& s : missing) {
    s.count = 15;
  }
  std::vector<Sector> duplicate = standardTrack(1);
  duplicate[9].r = 4;
  std::vector<Sector> otherN = standardTrack(3);
  for (Sector& s : otherN) {
    s.n = 2;
    s.data.resize(512);
  }
  const Case cases[] = {
      {"a missing sector", regular(4).track(2, missing).build(),
       "track 2 holds 15 records, track 0 holds 16"},
      {"a duplicate ID", regular(4).track(1, duplicate).build(),
       "track 1 record 9 (C H R N = 00 01 04 01): the same ID as record 3 of the track"},
      {"a track of other N", regular(4).track(3, otherN).build(),
       "track 3 record 0 (C H R N = 01 01 01 02): its N is not track 0's 01"},
      {"an absent track in the middle",
       ImageBuilder().track(0, standardTrack(0)).track(2, standardTrack(2)).build(),
       "track 1 is absent, but track 2 is present"},
      {"an absent track 0",
       ImageBuilder().track(1, standardTrack(1)).track(2, standardTrack(2)).build(),
       "track 0 is absent, but track 2 is present"},
      {"a track 0 whose entry points past the end of the file",
       regular(2).sizeField(0x100000).trackOffset(0, 0xF0000).build(),
       "track 0 is absent: its entry points past the end of the file"},
      {"a last record whose data is cut short",
       [] {
         Bytes b = regular(2).build();
         b.resize(b.size() - 10);
         return b;
       }(),
       "track 1 record 15 (C H R N = 00 01 10 01): its data runs past the end of the file"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put(dir, "odd.d88", c.image);
    const RunResult r = conv({"odd.d88", "odd.2d"}, dir);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "d88conv: 'odd.d88' image 0 can't be a raw image: " + c.says +
                         "; keep it as D88 (copy-protected disks are irregular by design)\n")
        << c.what;
    EXPECT_EQ(dir.entries().size(), 1u) << c.what;
  }

  std::vector<Sector> marked = standardTrack(1);
  marked[4].status = 0xB0;
  marked[6].deleted = 0x10;
  ScratchDir dir;
  put(dir, "marked.d88", regular(2).track(1, marked).build());
  const RunResult r = conv({"marked.d88", "marked.2d"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "d88conv: warning: 'marked.d88' image 0 track 1 sector 5: its status B0 can't be kept "
            "in a raw image\n"
            "d88conv: warning: 'marked.d88' image 0 track 1 sector 7: its deleted-data mark can't "
            "be kept in a raw image\n");
  EXPECT_EQ(contents(dir, "marked.2d").size(), 2u * 16 * 256);
}

// A raw image of a size no format has needs its geometry, and says which sizes it knows.
TEST(D88conv, UnknownRawSizeIsRefusedWithTheSizesKnown) {
  ScratchDir dir;
  put(dir, "odd.img", pattern(40 * 2 * 16 * 128, 1));
  const RunResult r = conv({"odd.img", "odd.d88"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "d88conv: 'odd.img' is 163840 bytes, a size no usual raw image has: give its geometry "
            "with -g C,H,S,SIZE\n"
            "the sizes known:\n"
            "     327680  2D   40 x 2 x 16 x 256\n"
            "     655360  2DD  80 x 2 x 16 x 256\n"
            "     737280  2DD  80 x 2 x 9 x 512\n"
            "    1261568  2HD  77 x 2 x 8 x 1024\n"
            "    1474560  2HD  80 x 2 x 18 x 512\n");
  const RunResult wrong = conv({"-g", "40,2,16,256", "odd.img", "odd.d88"}, dir);
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err,
            "d88conv: 'odd.img' is 163840 bytes, but the geometry 40,2,16,256 makes 327680\n");
  EXPECT_EQ(dir.entries().size(), 1u);
  const RunResult given = conv({"-g", "40,2,16,128", "odd.img", "odd.d88"}, dir);
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(static_cast<std::uint8_t>(contents(dir, "odd.d88")[27]), 0x00);
}

// A raw image is one disk: from a file of several, which one is named with -i, never guessed;
// -i 1 gives image 1's sectors.
TEST(D88conv, ARawOutOfSeveralImagesNeedsAnIndex) {
  const Bytes second = regular(4).name("SECOND").build();
  ScratchDir dir;
  put(dir, "two.d88", d88build::concat({regular(2).build(), second}));
  put(dir, "second.d88", second);
  const RunResult guessed = conv({"two.d88", "out.2d"}, dir);
  EXPECT_EQ(guessed.status, 1);
  EXPECT_EQ(guessed.err,
            "d88conv: 'two.d88' holds 2 images, and a raw image is one disk: name the one to "
            "convert with -i (0 to 1), or -i all for a file each\n");
  EXPECT_EQ(contents(dir, "out.2d"), "<missing>");
  const RunResult chosen = conv({"-i", "1", "two.d88", "out.2d"}, dir);
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(conv({"second.d88", "alone.2d"}, dir).status, 0);
  EXPECT_EQ(contents(dir, "out.2d").size(), 4u * 16 * 256);
  EXPECT_TRUE(contents(dir, "out.2d") == contents(dir, "alone.2d"));
}

// A name ending in .raw tells no geometry, so the file is read as D88; when it is none, the
// message points to --from raw (and only for such a name).
TEST(D88conv, AnInNamedRawThatIsNoD88FilePointsToFromRaw) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string hint = "; for a raw sector image give --from raw\n";
  const Case cases[] = {
      {{"dump.raw", "out.d88"}, "d88conv: 'dump.raw' holds no disk image" + hint},
      {{"DUMP.RAW", "out.d88"}, "d88conv: 'DUMP.RAW' holds no disk image" + hint},
      {{"dump.bin", "out.d88"}, "d88conv: 'dump.bin' holds no disk image\n"},
      {{"big.raw", "out.d88"},
       "d88conv: 'big.raw' is not a D88 image: its size field 4294967295 is more than twice the "
       "file's 5000 bytes; its media byte FF is no drive's (00 2D, 10 2DD, 20 2HD, 30 1D, 40 1DD); "
       "its first track entry (track 0) is 4294967295, not 688, where the header ends; no track's "
       "first record header is sane (a sector count of 1 or more, a size code of 0 to 8 and the "
       "data size it means)" +
           hint},
      {{"--from", "raw", "dump.raw", "out.d88"},
       "d88conv: 'dump.raw' is 600 bytes, a size no usual raw image has: give its geometry "
       "with -g C,H,S,SIZE\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // Too short for a header, or a header whose size field is far past the file.
    for (const char* name : {"dump.raw", "DUMP.RAW", "dump.bin"}) {
      put(dir, name, Bytes(600, 0));
    }
    put(dir, "big.raw", Bytes(5000, 0xFF));
    const RunResult r = conv(c.args, dir);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args[0];
    EXPECT_EQ(contents(dir, "out.d88"), "<missing>") << c.args[0];
  }
}

// -n works everything out and refuses what the real run refuses before writing, with its status,
// and says what it would write; it writes nothing.
TEST(D88conv, DryRunSaysWhatItWouldWriteAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"-n", "two.d88", "new.d88"},
       0,
       "would write 'new.d88': 27488 bytes, a D88 file of 2 images\n",
       ""},
      {{"two.d88", "-n", "-i", "1", "new.2d"},
       0,
       "would write 'new.2d': 16384 bytes, a raw sector image\n",
       ""},
      {{"-n", "-i", "all", "two.d88", "disk-%d.d88"},
       0,
       "would write 'disk-0.d88': 9392 bytes, a D88 file of 1 image\n"
       "would write 'disk-1.d88': 18096 bytes, a D88 file of 1 image\n",
       ""},
      {{"-n", "two.d88", "old.d88"}, 1, "", "d88conv: 'old.d88' exists: -f replaces it\n"},
      {{"-n", "-f", "two.d88", "old.d88"},
       0,
       "would write 'old.d88': 27488 bytes, a D88 file of 2 images\n",
       ""},
      {{"-n", "-f", "two.d88", "two.d88"},
       1,
       "",
       "d88conv: 'two.d88' is the IN 'two.d88' (the same file): a conversion never writes over "
       "what it reads\n"},
      {{"-n", "two.d88", "new.2d"},
       1,
       "",
       "d88conv: 'two.d88' holds 2 images, and a raw image is one disk: name the one to convert "
       "with -i (0 to 1), or -i all for a file each\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const Bytes two = d88build::concat({regular(2).build(), regular(4).build()});
    put(dir, "two.d88", two);
    put(dir, "old.d88", Bytes(5, 1));
    const RunResult r = conv(c.args, dir);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_EQ(dir.entries().size(), 2u) << c.args[1];
    EXPECT_EQ(contents(dir, "old.d88"), asString(Bytes(5, 1))) << c.args[1];
    EXPECT_TRUE(contents(dir, "two.d88") == asString(two)) << c.args[1];
  }
}

// ---------------------------------------------------------------------------------------------
// Between D88 files

// Split into a file per image and joined again, a file is what it was, byte for byte; -i takes
// one image exactly.
TEST(D88conv, SplitThenJoinGivesTheFileBack) {
  const Bytes one = regular(2).name("ONE").headerByte(20, 0x55).build();
  const Bytes two = ImageBuilder().name("TWO").mediaType(0x10).writeProtected(true).build();
  Bytes three = regular(3).build();
  three.push_back(0xAA);  // a byte past the tracks, inside the image's size field
  three[28] = static_cast<std::uint8_t>(three.size() & 0xFF);
  three[29] = static_cast<std::uint8_t>((three.size() >> 8) & 0xFF);
  const Bytes file = d88build::concat({one, two, three});
  ScratchDir dir;
  put(dir, "all.d88", file);
  const RunResult split = conv({"-i", "all", "all.d88", "disk-%d.d88"}, dir);
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_TRUE(contents(dir, "disk-0.d88") == asString(one));
  EXPECT_TRUE(contents(dir, "disk-1.d88") == asString(two));
  EXPECT_TRUE(contents(dir, "disk-2.d88") == asString(three));
  const RunResult join = conv({"disk-0.d88", "disk-1.d88", "disk-2.d88", "joined.d88"}, dir);
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_TRUE(contents(dir, "joined.d88") == asString(file));
  EXPECT_EQ(conv({"-i", "1", "all.d88", "second.d88"}, dir).status, 0);
  EXPECT_TRUE(contents(dir, "second.d88") == asString(two));
  const RunResult past = conv({"-i", "3", "all.d88", "fourth.d88"}, dir);
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.err, "d88conv: bad image index '3': 'all.d88' holds 3 images (0 to 2)\n");
}

// What follows a file's last image is left out, with a warning, and OUT is its images' bytes:
// junk, and zero padding (which the reader takes for more images, of size 0) alike. -i takes one
// of the images, and a raw OUT is that image's sectors.
TEST(D88conv, BytesAfterTheLastImageAreLeftOut) {
  const Bytes first = regular(2).build();
  const Bytes second = regular(2).track(1, standardTrack(1, 0x40)).build();
  const Bytes two = d88build::concat({first, second});
  const struct {
    const char* what;
    Bytes tail;
  } cases[] = {{"junk", Bytes(100, 0xE5)}, {"zero padding", Bytes(4096, 0)}};
  for (const auto& c : cases) {
    ScratchDir dir;
    put(dir, "in.d88", d88build::concat({two, c.tail}));
    const RunResult r = conv({"in.d88", "out.d88"}, dir);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, "d88conv: warning: 'in.d88' has " + std::to_string(c.tail.size()) +
                         " bytes past its last image, which are left out\n")
        << c.what;
    EXPECT_TRUE(contents(dir, "out.d88") == asString(two)) << c.what;
    const RunResult past = conv({"-i", "2", "in.d88", "third.d88"}, dir);
    EXPECT_EQ(past.status, 1) << c.what;
    EXPECT_EQ(past.err, "d88conv: bad image index '2': 'in.d88' holds 2 images (0 to 1)\n")
        << c.what;
    const RunResult raw = conv({"-i", "1", "in.d88", "second.2d"}, dir);
    EXPECT_EQ(raw.status, 0) << c.what << raw.err;
    put(dir, "second.d88", second);
    ASSERT_EQ(conv({"second.d88", "alone.2d"}, dir).status, 0) << c.what;
    EXPECT_TRUE(contents(dir, "second.2d") == contents(dir, "alone.2d")) << c.what;
  }
}

// A file that is not plausibly a D88 image is said to be none, with why, and nothing is written.
TEST(D88conv, FileThatIsNoD88ImageIsRefused) {
  ScratchDir dir;
  put(dir, "notes.d88", Bytes(4000, 'x'));
  for (const char* out : {"out.d88", "out.2d"}) {
    const RunResult r = conv({"notes.d88", out}, dir);
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_EQ(r.err,
              "d88conv: 'notes.d88' is not a D88 image: its size field 2021161080 is more than "
              "twice the file's 4000 bytes; its media byte 78 is no drive's (00 2D, 10 2DD, 20 "
              "2HD, 30 1D, 40 1DD); its first track entry (track 0) is 2021161080, not 688, "
              "where the header ends; no track's first record header is sane (a sector count of "
              "1 or more, a size code of 0 to 8 and the data size it means)\n")
        << out;
    EXPECT_EQ(dir.entries().size(), 1u) << out;
  }
}

// A file of more images than the readers take (64) is refused whole rather than cut short: the
// images past the 64th would be lost without a word. One image of the first 64 can still be had.
TEST(D88conv, FileOfMoreImagesThanCanBeReadIsRefused) {
  std::vector<Bytes> images;
  for (int i = 0; i < 70; ++i) {
    images.push_back(ImageBuilder().name("DISK " + std::to_string(i)).build());
  }
  ScratchDir dir;
  put(dir, "many.d88", d88build::concat(images));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"many.d88", "joined.d88"},
        std::vector<std::string>{"-i", "all", "many.d88", "disk-%d.d88"}}) {
    const RunResult r = conv(args, dir);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err,
              "d88conv: 'many.d88' holds more images than can be read: only the first 64 can; "
              "take one out with -i\n")
        << args[0];
    EXPECT_EQ(dir.entries().size(), 1u) << args[0];  // nothing written
  }
  EXPECT_EQ(conv({"-i", "63", "many.d88", "last.d88"}, dir).status, 0);
  EXPECT_TRUE(contents(dir, "last.d88") == asString(images[63]));
}

// A join is refused when OUT would hold more than the 64 images the readers take: a file no
// program could read whole. 64 are joined; 65 are refused, naming the count, and nothing is
// written.
TEST(D88conv, AJoinOfMoreThan64ImagesIsRefused) {
  const auto images = [](int count) {
    std::vector<Bytes> all;
    for (int i = 0; i < count; ++i) {
      all.push_back(ImageBuilder().name("DISK " + std::to_string(i)).build());
    }
    return d88build::concat(all);
  };
  const struct {
    const char* second;
    int status;
    const char* err;
  } cases[] = {{"32.d88", 0, ""},
               {"33.d88", 1,
                "d88conv: 'joined.d88' would hold 65 images, more than the 64 that can be read "
                "from one file; nothing is written\n"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    put(dir, "32.d88", images(32));
    put(dir, "33.d88", images(33));
    const RunResult r = conv({"32.d88", c.second, "joined.d88"}, dir);
    EXPECT_EQ(r.status, c.status) << c.second;
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(contents(dir, "joined.d88") ==
                (c.status == 0 ? asString(d88build::concat({images(32), images(32)}))
                               : std::string("<missing>")))
        << c.second;
  }
}

// -L (with -u, from UTF-8 to Shift_JIS), -w, -W and -t change their fields in every image
// written, and nothing else.
TEST(D88conv, HeaderFieldsChangeAndNothingElse) {
  const Bytes one = regular(2).name("OLD NAME").headerByte(17, 0x99).build();
  const Bytes two = ImageBuilder().name("SECOND").writeProtected(true).build();
  struct Case {
    std::vector<std::string> options;
    std::string name;  // the 16 name bytes, or empty to keep them
    int protect;       // -1 to keep the byte
    int media;         // -1 to keep the byte
  };
  const Case cases[] = {
      {{"-L", "NEW"}, std::string("NEW\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), -1, -1},
      {{"-w"}, "", 0x10, -1},
      {{"-W", "-t", "2HD"}, "", 0x00, 0x20},
      {{"-L", "SIXTEEN BYTES 16", "-w", "-t", "2dd"}, "SIXTEEN BYTES 16", 0x10, 0x10},
      // Eight characters of 24 bytes in UTF-8 are the 16 bytes of a name in Shift_JIS.
      {{"-u", "--label", "\u30b2\u30fc\u30e0\u30c7\u30a3\u30b9\u30af\u3060"},
       "\x83\x51\x81\x5b\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xbe",
       -1,
       -1},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put(dir, "in.d88", d88build::concat({one, two}));
    std::vector<std::string> args = c.options;
    args.push_back("in.d88");
    args.push_back("out.d88");
    const RunResult r = conv(args, dir);
    EXPECT_EQ(r.status, 0) << c.options[0] << r.err;
    std::string expected;
    for (const Bytes& image : {one, two}) {
      std::string bytes = asString(image);
      if (!c.name.empty()) {
        bytes.replace(0, 16, c.name);
      }
      if (c.protect >= 0) {
        bytes[26] = static_cast<char>(c.protect);
      }
      if (c.media >= 0) {
        bytes[27] = static_cast<char>(c.media);
      }
      expected += bytes;
    }
    EXPECT_TRUE(contents(dir, "out.d88") == expected) << c.options[0];
  }
}

// ---------------------------------------------------------------------------------------------
// The OUT

// An existing OUT is kept unless -f; an OUT that is an IN under any name is never written; a
// refused or failed run leaves nothing behind, the old OUT as it was.
TEST(D88conv, OutIsNeverLostNorAnIn) {
  const Bytes image = regular(2).build();
  ScratchDir dir;
  put(dir, "in.d88", image);
  put(dir, "old.d88", Bytes(5, 1));
  const RunResult kept = conv({"in.d88", "old.d88"}, dir);
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "d88conv: 'old.d88' exists: -f replaces it\n");
  EXPECT_EQ(contents(dir, "old.d88"), asString(Bytes(5, 1)));
  const RunResult same = conv({"-f", "-L", "X", "in.d88", "./in.d88"}, dir);
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err,
            "d88conv: './in.d88' is the IN 'in.d88' (the same file): a conversion never writes "
            "over what it reads\n");
  d88convtest::checkOutThroughLinksAndLimits(dir, image);
}

// Words that can't be taken are usage errors, and nothing is written.
TEST(D88conv, UsageErrorsWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string help = "Try 'd88conv --help' for more information.\n";
  const Case cases[] = {
      {{"in.d88"}, "Usage: d88conv [OPTION...] IN... OUT\n"},
      {{"-w", "-W", "in.d88", "out.d88"},
       "d88conv: -w sets the write-protect byte and -W clears it: give one\n" + help},
      {{"-L", "in.d88", "in.d88", "out.2d"},
       "d88conv: a raw image has no header: -L, -w, -W and -t are for a D88 OUT\n" + help},
      {{"in.d88", "in.d88", "out.2hd"},
       "d88conv: a raw image holds one disk: give one IN for a raw OUT\n" + help},
      {{"-i", "all", "in.d88", "out.d88"},
       "d88conv: -i all writes a file per image: OUT must hold %d once (and no other %), as in "
       "disk-%d.d88\n" +
           help},
      {{"-g", "40,2,16,256", "in.d88", "out.d88"},
       "d88conv: -g gives a raw IN's geometry, and no IN is raw: for a raw IN of another name give "
       "--from raw\n" +
           help},
      {{"-g", "40,3,16,256", "in.2d", "out.d88"},
       "d88conv: bad geometry '40,3,16,256': give C,H,S,SIZE: 1 or 2 heads, at most 164 tracks, "
       "1 to 255 sectors of 128, 256, ... 32768 bytes\n" +
           help},
      {{"-t", "3HD", "in.d88", "out.d88"},
       "d88conv: bad media type '3HD': give 2D, 2DD or 2HD\n" + help},
      {{"--name", "SEVENTEEN BYTES!!", "in.d88", "out.d88"},
       "d88conv: the disk name 'SEVENTEEN BYTES!!' is longer than 16 bytes\n" + help},
      // Nine characters: 18 bytes in Shift_JIS, though fewer than 16 characters.
      {{"-u", "-L", "\u30b2\u30fc\u30e0\u30c7\u30a3\u30b9\u30af\u3060\u3088", "in.d88", "out.d88"},
       "d88conv: the disk name "
       "'\u30b2\u30fc\u30e0\u30c7\u30a3\u30b9\u30af\u3060\u3088' is longer than 16 bytes in "
       "Shift_JIS\n" +
           help},
      // A number of the geometry with bytes after it is no number.
      {{"-g", "40,2,16,256junk", "in.2d", "out.d88"},
       "d88conv: bad geometry '40,2,16,256junk': give C,H,S,SIZE: 1 or 2 heads, at most 164 "
       "tracks, 1 to 255 sectors of 128, 256, ... 32768 bytes\n" +
           help},
      // An unknown option after the operands is named itself, not the operand before it.
      {{"in.d88", "out.d88", "-xyz"}, "d88conv: unknown option '-xyz'\n" + help},
      {{"-L", "-x", "in.d88", "out.d88", "-qz"}, "d88conv: unknown option '-qz'\n" + help},
      {{"in.d88", "out.d88", "-i"}, "d88conv: option '-i' needs a value\n" + help},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    put(dir, "in.d88", regular(1).build());
    const RunResult r = conv(c.args, dir);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(asInvoked(r.err), c.err) << c.args[0];
    EXPECT_EQ(dir.entries().size(), 1u) << c.args[0];
  }
}

// The options --help names are the manual page's, and each is taken.
TEST(D88conv, HelpAndManualPageNameTheOptionsTheProgramTakes) {
  ScratchDir dir;
  const RunResult help = conv({"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(asInvoked(help.out).rfind("Usage: d88conv [OPTION...] IN... OUT\n", 0), 0u);
  const std::set<std::string> inHelp = d88test::optionWords(help.out);
  EXPECT_EQ(inHelp, d88test::manualPageOptions(MAN_D88CONV_PATH));
  EXPECT_EQ(inHelp.size(), 25u);
  for (const std::string& option : inHelp) {
    if (option == "-h" || option == "--help" || option == "--version") {
      continue;
    }
    const RunResult r = conv({option}, dir);
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << option << ": " << r.err;
  }
}

}  // namespace
