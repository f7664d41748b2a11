// SPDX-License-Identifier: MIT
// Writes the disks the browser test opens into a directory:
//   damaged.d88   files cut short, unreadable, empty, and one replaced by a later one of its name
//   japanese.d88  Shift_JIS names: half-width katakana, kanji (one with a '\' as its second
//                 byte), two codes of one character, a byte that begins no character, and two
//                 names that meet as one host name
//   lost-directory.d88  a disk whose directory lacks a sector
//   notes.txt     a text file long enough to hold an image's header, which is no D88 image
//   short.txt     a text file shorter than any image
#include <cstdio>
#include <string>

#include "imagebuilder/image_builder.h"

using d88build::Bytes;
using d88build::DirectoryEntry;
using d88build::DiskBuilder;

namespace {

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes damaged() {
  DiskBuilder disk(20);
  disk.addFile("GOOD.TXT", text("still here\r\n"));
  const DirectoryEntry cut = disk.addFile("CUT.DAT", d88build::pattern(1000, 1));
  // The run breaks off in its third sector, of which 100 bytes are there.
  disk.shortenSector(cut.track, cut.sector + 2, 100);
  const DirectoryEntry lost = disk.addFile("LOST.DAT", d88build::pattern(300, 2));
  disk.dropSector(lost.track, lost.sector);
  disk.addFile("TWICE.DAT", text("the first\r\n"));
  disk.addFile("EMPTY.DAT", Bytes());
  disk.addFile("TWICE.DAT", text("the second, which an extraction leaves\r\n"));
  return disk.build();
}

Bytes japanese() {
  DiskBuilder disk(12);
  disk.addFile("\xB9\xDE\xB0\xD1.BAS", text("10 PRINT \"GAME\"\r\n"));
  disk.addFile("\x93\xFA\x96\x7B\x8C\xEA.TXT", text("Japanese text\r\n"));
  disk.addFile("\x95\x5C\x8E\xA6.DAT", d88build::pattern(700, 3));
  disk.addFile("\x87\x54.TXT", text("numeral one, the code of one maker\r\n"));
  disk.addFile("\xFA\x4A.TXT", text("numeral one, the code of another\r\n"));
  disk.addFile(
      "\x80"
      "AB",
      text("a byte that begins no character\r\n"));
  disk.addFile("A/B", text("a slash\r\n"));
  disk.addFile("A_B", text("an underscore\r\n"));
  return disk.image().name("\x93\xFA\x96\x7B").writeProtected(true).build();
}

Bytes lostDirectory() {
  DiskBuilder disk(4);
  disk.addFile("FILE.DAT", text("out of reach\r\n"));
  disk.dropSector(1, 9);
  return disk.build();
}

Bytes notes() {
  std::string lines;
  for (int day = 1; day <= 31; ++day) {
    lines += "Day " + std::to_string(day) + ": copied two more disks, both read fine.\n";
  }
  return text(lines);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 1;
  }
  const std::string dir = argv[1];
  const struct {
    const char* name;
    Bytes bytes;
  } files[] = {{"damaged.d88", damaged()},
               {"japanese.d88", japanese()},
               {"lost-directory.d88", lostDirectory()},
               {"notes.txt", notes()},
               {"short.txt", text("Shopping list\n- floppy disks\n- a drive to read them\n")}};
  for (const auto& file : files) {
    const std::string path = dir + "/" + file.name;
    if (!d88build::writeFile(path, file.bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
