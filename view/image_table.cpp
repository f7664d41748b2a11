// SPDX-License-Identifier: MIT
#include "view/image_table.h"

#include <cstdio>

#include "diskimage/real_images.h"
#include "filesystem/disk_image_access.h"

#include "view/file_system_choice.h"
#include "view/media_name.h"
#include "view/padded_name.h"

std::int32_t tracksPresent(const d88::DiskImage& image) {
  std::int32_t present = 0;
  for (std::int32_t t = 0; t < d88::ImageHeader::kTrackCount; ++t) {
    if (image.trackPresent(t)) {
      ++present;
    }
  }
  return present;
}

void printImageTable(d88::DiskImage& image, std::int64_t length) {
  const d88::RealImages real = d88::realImages(image, length);
  std::printf("IMAGE  NAME              MEDIA   WP        SIZE  TRACKS  FS\n");
  for (std::int32_t i = 0; i < real.count; ++i) {
    if (!image.selectImage(i)) {
      continue;  // the file shrank since it was opened
    }
    std::printf("%5d  ", i);
    printPadded(image.diskName(), 16);
    std::printf("  %02X %-3s  %02X  %10lu  %6d  ", static_cast<unsigned>(image.mediaType()),
                mediaName(image.mediaType()), static_cast<unsigned>(image.writeProtect()),
                static_cast<unsigned long>(image.imageSize()), tracksPresent(image));
    // Looking reads sectors, which forgets an I/O error: once the scan has met one, the error is
    // kept for the caller to name, and no file system is looked for.
    FileSystemKind kind = FileSystemKind::kNone;
    if (!image.ioError()) {
      DiskImageAccess access(image);
      kind = chooseFileSystem(access, FileSystemWanted::kFound).kind;
    }
    std::printf("%s\n", fileSystemName(kind));
  }
  if (real.pastLimit) {
    std::printf("(the file goes on with more images: only the first %d can be read)\n", real.count);
  }
}
