// SPDX-License-Identifier: MIT
#include "view/check_report.h"

#include <cstdio>

#include "diskimage/real_images.h"
#include "filesystem/disk_image_access.h"

#include "view/finding_text.h"

namespace {

constexpr int kUsageError = 1;
constexpr int kFound = 2;

}  // namespace

void CheckReport::writeFindings(TextSink& out) {
  for (std::int32_t i = 0; i < check_.findingCount(); ++i) {
    writeFinding(check_.findings()[i], out);
    out.text("\n");
    problems_ += static_cast<std::int32_t>(check_.findings()[i].weight());
  }
}

bool CheckReport::writeFileSystemFindings(d88::DiskImage& image, FilesView& files, std::int32_t k,
                                          TextSink& out) {
  DiskImageAccess access(image);
  const FileSystemChoice choice = chooseFileSystem(access, wanted_);
  ChosenFileSystem fs(access, choice);
  if (fs.get() == nullptr) {
    char line[256];
    std::snprintf(line, sizeof line, "image %d: %s: %s\n", k,
                  choice.fatAsked ? "no FAT file system" : "no file system this program knows",
                  noFileSystemReason(choice));
    out.text(line);
    problems_ += 1;
    return image.ioError();
  }
  files.read(*fs.get());
  problems_ += files.writeFindings(k, out);
  return image.ioError() || files.readError();
}

int CheckReport::run(d88::DiskImage& image, FilesView& files, const char* program, const char* path,
                     std::int64_t length, std::int32_t filesOf, TextSink& out) {
  problems_ = 0;
  check_.begin();
  bool readFailed = false;
  const std::int32_t images = d88::realImages(image, length).count;
  for (std::int32_t k = 0; k < images; ++k) {
    if (!image.selectImage(k)) {
      continue;
    }
    check_.checkImage(image, k, length);
    writeFindings(out);
    readFailed = readFailed || image.ioError();
    if (k == filesOf) {
      readFailed = writeFileSystemFindings(image, files, k, out) || readFailed;
    }
  }
  check_.checkEnd(image, length);
  writeFindings(out);
  if (readFailed) {
    std::fprintf(stderr, "%s: cannot read all of '%s'\n", program, path);
    return kUsageError;
  }
  if (problems_ == 0) {
    out.text("no problems found\n");
    return 0;
  }
  char line[32];
  std::snprintf(line, sizeof line, "%d problem%s found\n", problems_, problems_ == 1 ? "" : "s");
  out.text(line);
  return kFound;
}
