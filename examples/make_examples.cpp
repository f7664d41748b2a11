// SPDX-License-Identifier: MIT
// Writes the bundled example images into a directory (examples/ in the sources), each one the
// disk that the README's and the manual pages' examples run on:
//   sample.d88   a small disk whose files show what d88extract does
//   game.d88     a file of two images, a game on two disks, for d88cp's examples
//   damaged.d88  a disk with the faults d88info -c finds, for its example
// Run with the directory as its only argument; a test checks the committed files are its output.
#include <cstdio>
#include <string>

#include "imagebuilder/image_builder.h"

using d88build::Bytes;
using d88build::DirectoryEntry;
using d88build::DiskBuilder;
using d88build::ImageBuilder;
using d88build::Sector;

namespace {

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Writes `data` as a run from (track, sector) and its directory entry, dated `yy`/`mm`/`dd`
// (binary-coded decimal, as the disks store dates).
void place(DiskBuilder& disk, int index, const std::string& name, const Bytes& data, int track,
           int sector, std::uint8_t yy, std::uint8_t mm, std::uint8_t dd) {
  DirectoryEntry entry;
  entry.name = name;
  entry.size = static_cast<std::uint16_t>(data.size());
  entry.track = static_cast<std::uint8_t>(track);
  entry.sector = static_cast<std::uint8_t>(sector);
  entry.date[0] = yy;
  entry.date[1] = mm;
  entry.date[2] = dd;
  disk.writeRun(track, sector, data).entry(index, entry);
}

Bytes sample() {
  DiskBuilder disk(10);
  const Bytes readme = text(
      "This is the sample disk of d88extract.\r\n"
      "\r\n"
      "Its directory, in track 1, lists four files:\r\n"
      "  README.TXT        this text.\r\n"
      "  CROSSING.BIN      8000 bytes that start at sector 9 of track 2 (cylinder 1, head 0),\r\n"
      "                    go on through track 3 (cylinder 1, head 1) and end in track 4\r\n"
      "                    (cylinder 2, head 0). Byte i of the file holds i mod 251.\r\n"
      "  SIXTEEN-CHAR.NAM  a name that fills all 16 bytes of its field.\r\n"
      "  SAVE/GAME.DAT     a name with a slash: it is written as SAVE_GAME.DAT, so that\r\n"
      "                    every file lands in the current directory.\r\n");
  place(disk, 0, "README.TXT", readme, 2, 1, 0x86, 0x04, 0x01);

  // Sectors 4 to 8 of track 2 stay unused, so that the next file starts at sector 9.
  Bytes crossing(8000);
  for (std::size_t i = 0; i < crossing.size(); ++i) {
    crossing[i] = static_cast<std::uint8_t>(i % 251);
  }
  place(disk, 1, "CROSSING.BIN", crossing, 2, 9, 0x86, 0x04, 0x02);
  place(disk, 2, "SIXTEEN-CHAR.NAM",
        text("A name of exactly sixteen bytes has no carriage return.\r\n"), 4, 10, 0x86, 0x04,
        0x03);
  place(disk, 3, "SAVE/GAME.DAT", text("LEVEL 3, SCORE 012800\r\n"), 4, 11, 0x86, 0x04, 0x04);

  ImageBuilder image = disk.image();
  image.name("SAMPLE DISK");
  return image.build();
}

// A game on two disks in one file: BASIC programs and their data, dated March 1987.
Bytes game() {
  DiskBuilder first(4);
  place(first, 0, "TITLE.BAS", text("10 CLS\r\n20 PRINT \"THE GAME\"\r\n30 RUN \"MAIN.BAS\"\r\n"),
        2, 1, 0x87, 0x03, 0x01);
  place(first, 1, "MAIN.BAS", text("10 LOAD \"STAGE1.DAT\"\r\n20 GOTO 10\r\n"), 2, 2, 0x87, 0x03,
        0x02);
  place(first, 2, "CHARS.DAT", d88build::pattern(600, 1), 2, 3, 0x87, 0x03, 0x02);
  place(first, 3, "SAVE/01.DAT", text("STAGE 1\r\n"), 2, 6, 0x87, 0x03, 0x05);
  ImageBuilder disk1 = first.image();
  disk1.name("GAME DISK 1");

  DiskBuilder second(4);
  place(second, 0, "STAGE1.DAT", d88build::pattern(1000, 2), 2, 1, 0x87, 0x03, 0x10);
  place(second, 1, "STAGE2.DAT", d88build::pattern(1000, 3), 2, 5, 0x87, 0x03, 0x11);
  place(second, 2, "ENDING.BAS", text("10 PRINT \"THE END\"\r\n"), 2, 9, 0x87, 0x03, 0x12);
  ImageBuilder disk2 = second.image();
  disk2.name("GAME DISK 2");
  return d88build::concat({disk1.build(), disk2.build()});
}

// A disk as copies of failing floppies come: a track whose records lie about themselves, a
// track table entry that points at the directory's track, and a file cut off before its end.
Bytes damaged() {
  constexpr int kTracks = 20;  // tracks 0 to 19 well formed; track 20, the last, is the damaged one
  DiskBuilder disk(kTracks);
  place(disk, 0, "TITLE.BAS", text("10 PRINT \"STILL HERE\"\r\n"), 2, 1, 0x88, 0x11, 0x05);
  // GAME.BAS runs from the last two sectors of track 19 into track 20, where it breaks off.
  const Bytes game = d88build::pattern(2048, 4);
  disk.writeRun(19, 15, Bytes(game.begin(), game.begin() + 512));
  DirectoryEntry entry = d88build::entryAt("GAME.BAS", 19, 15, static_cast<int>(game.size()));
  entry.date[0] = 0x88;
  entry.date[1] = 0x11;
  entry.date[2] = 0x06;
  disk.entry(1, entry);

  ImageBuilder image = disk.image();
  image.name("DAMAGED DISK");
  std::vector<Sector> track = d88build::standardTrack(kTracks);
  for (std::size_t i = 0; i < track.size(); ++i) {
    // GAME.BAS's bytes from the third sector of its run on.
    for (std::size_t k = 0; k < 256; ++k) {
      const std::size_t at = 512 + 256 * i + k;
      track[i].data[k] = at < game.size() ? game[at] : 0;
    }
  }
  track[2].data.resize(128);  // half a sector: the run of GAME.BAS breaks off here
  track[3].count = 15;        // one record miscounts the track
  track[7].r = track[1].r;    // and one repeats another's ID
  image.track(kTracks, track);
  // Track 30 is not on the disk, but its table entry is the directory track's.
  const long directoryTrack = disk.dataOffset(1, 1) - 16;
  image.trackOffset(30, static_cast<std::uint32_t>(directoryTrack));

  // The copy ended before the last four records of track 20 were written whole.
  Bytes bytes = image.build();
  bytes.resize(bytes.size() - 1200);
  return bytes;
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
  } images[] = {{"sample.d88", sample()}, {"game.d88", game()}, {"damaged.d88", damaged()}};
  for (const auto& image : images) {
    const std::string path = dir + "/" + image.name;
    if (!d88build::writeFile(path, image.bytes)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
