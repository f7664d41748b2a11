// SPDX-License-Identifier: MIT
// d88extract: copies every file of the first disk image in a D88 file into the current directory.
#include <cstdio>

#include "filesystem/runs/date_stamp.h"
#include "filesystem/runs/directory.h"
#include "filesystem/runs/file_read.h"
#include "host/console_text.h"
#include "host/host_file.h"
#include "host/program_arguments.h"
#include "tool/extract.h"

namespace {

// "Can't open the file." in Shift_JIS.
constexpr char kOpenFailed[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1\n";

}  // namespace

int main(int argc, char** argv) {
  takeUnicodeArguments(&argc, &argv);
  useBinaryStandardStreams();
  ignoreWriteSignals();
  removeTemporaryOnStop();
  if (argc < 2) {
    std::fprintf(stderr, "Usage: %s [d88file]\n",
                 argc > 0 && argv[0] != nullptr ? argv[0] : "d88extract");
    return 1;
  }
  if (!toolImage.open(argv[1])) {
    writeShiftJis(stderr, kOpenFailed);
    return 1;
  }
  recordFilesInUse(argv[1]);
  // With no image in the file nothing is selected, and the directory then can't be read. Once
  // the first image is selected, read errors the scan met further on don't concern the tool.
  if (toolImage.selectImage(0)) {
    toolImage.clearIoError();
  }
  toolImage.setSectorRange(kFirstSector, kLastSector);
  bool ok = extractAll();
  // A listing that could not be written is not a success either.
  ok = finishListing("d88extract") && ok;
  return ok ? 0 : 1;
}
