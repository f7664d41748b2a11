// SPDX-License-Identifier: MIT
// Writes the disks the browser test opens into a directory:
//   damaged.d88   files cut short, unreadable, empty, and one replaced by a later one of its name
//   japanese.d88  Shift_JIS names: half-width katakana, kanji (one with a '\' as its second
//                 byte), two codes of one character, a byte that begins no character, and two
//                 names that meet as one host name
//   lost-directory.d88  a disk whose directory lacks a sector
//   notes.txt     a text file long enough to hold an image's header, which is no D88 image
//   verdict.d88   three files on a whole 2D disk: one dated 1986-04-01, one whose run breaks off
//                 1,152 bytes before its end and whose stamp is no date, one at track 10 sector 12
//   texts.d88     Shift_JIS texts with each kind of line end, a binary file, and one of 20,000
//                 bytes that takes five pages of the page's hex view
//   many.d88      128 files, a full directory
//   short.txt     a text file shorter than any image
#include <cstdint>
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

Bytes verdict() {
  DiskBuilder disk(80);
  DirectoryEntry dated = disk.addFile("A.TXT", text("dated\r\n"));
  dated.date[0] = 0x86;
  dated.date[1] = 0x04;
  dated.date[2] = 0x01;
  disk.entry(0, dated);
  DirectoryEntry cut = disk.addFile("B.BAS", d88build::pattern(1920, 4));
  // Three sectors (768 bytes) arrive; the fourth is gone, and with it the last 1,152 bytes.
  disk.dropSector(cut.track, cut.sector + 3);
  cut.date[0] = 0;
  cut.date[1] = 0;
  cut.date[2] = 0;
  disk.entry(1, cut);
  disk.writeRun(10, 12, text("far out\r\n"));
  disk.entry(2, d88build::entryAt("C.DAT", 10, 12, 9));
  return disk.build();
}

Bytes texts() {
  DiskBuilder disk(40);
  // "日本語" and "テキスト" in Shift_JIS, with each kind of line end.
  const std::string japanese = "\x93\xFA\x96\x7B\x8C\xEA";
  const std::string katakana = "\x83\x65\x83\x4C\x83\x58\x83\x67";
  disk.addFile("CRLF.TXT", text(japanese + "\r\n" + katakana + "\r\nEND\r\n"));
  disk.addFile("CR.TXT", text(japanese + "\r" + katakana + "\rEND\r"));
  disk.addFile("LF.TXT", text(japanese + "\n" + katakana + "\nEND\n\x1A"));
  Bytes binary;
  for (int b = 0; b < 32; ++b) {
    binary.push_back(static_cast<std::uint8_t>(b));
  }
  const std::string words = "BASIC \xB9\xDE\xB0\xD1 " + japanese;
  binary.insert(binary.end(), words.begin(), words.end());
  disk.addFile("BIN.DAT", binary);
  disk.addFile("BIG.DAT", d88build::pattern(20000, 5));
  return disk.build();
}

Bytes many() {
  DiskBuilder disk(80);
  for (int k = 0; k < 128; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", k);
    disk.addFile(name, text("file " + std::to_string(k) + "\r\n"));
  }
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
               {"verdict.d88", verdict()},
               {"texts.d88", texts()},
               {"many.d88", many()},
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
