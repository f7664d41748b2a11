// SPDX-License-Identifier: MIT
// Writes the bundled sample image, examples/sample.d88: a small disk whose files show what
// d88extract does. Run with the output path as its only argument.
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

// Writes `data` as a run from (track, sector) and its directory entry, dated 86/04/`day`.
void place(DiskBuilder& disk, int index, const std::string& name, const Bytes& data, int track,
           int sector, std::uint8_t day) {
  DirectoryEntry entry;
  entry.name = name;
  entry.size = static_cast<std::uint16_t>(data.size());
  entry.track = static_cast<std::uint8_t>(track);
  entry.sector = static_cast<std::uint8_t>(sector);
  entry.date[0] = 0x86;
  entry.date[1] = 0x04;
  entry.date[2] = day;
  disk.writeRun(track, sector, data).entry(index, entry);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.d88\n", argv[0]);
    return 1;
  }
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
  place(disk, 0, "README.TXT", readme, 2, 1, 0x01);

  // Sectors 4 to 8 of track 2 stay unused, so that the next file starts at sector 9.
  Bytes crossing(8000);
  for (std::size_t i = 0; i < crossing.size(); ++i) {
    crossing[i] = static_cast<std::uint8_t>(i % 251);
  }
  place(disk, 1, "CROSSING.BIN", crossing, 2, 9, 0x02);
  place(disk, 2, "SIXTEEN-CHAR.NAM",
        text("A name of exactly sixteen bytes has no carriage return.\r\n"), 4, 10, 0x03);
  place(disk, 3, "SAVE/GAME.DAT", text("LEVEL 3, SCORE 012800\r\n"), 4, 11, 0x04);

  d88build::ImageBuilder image = disk.image();
  image.name("SAMPLE DISK");
  if (!d88build::writeFile(argv[1], image.build())) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
