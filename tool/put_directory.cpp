// SPDX-License-Identifier: MIT
#include "tool/put_directory.h"

#include <cstdio>

#include "tool/entry_selection.h"
#include "view/fat_entry_line.h"
#include "view/text_sink.h"

bool putDirectory(FileSystem& fs, std::int32_t image, const PutDirectoryOptions& options,
                  std::string* path) {
  const char* program = options.program;
  // Each part of it there, or made with --parents.
  std::string directory;
  for (std::size_t from = 0; from <= options.directory.size() && !options.directory.empty();) {
    std::size_t slash = options.directory.find('/', from);
    if (slash == std::string::npos) {
      slash = options.directory.size();
    }
    if (slash > from) {
      const std::string part =
          (directory.empty() ? "" : directory + "/") + options.directory.substr(from, slash - from);
      // A directory may be named by its long name, as the listing shows it.
      std::int32_t other = -1;
      const std::int32_t at = fatEntryNamed(fs, part, &other);
      if (at >= 0 && other >= 0) {
        reportAmbiguousName(program, part.c_str(), fs, at, other);
        return false;
      }
      if (at < 0 && options.parents) {
        if (refusedEdit(program, image, fs.makeDirectory(part, options.now))) {
          return false;
        }
        if (!options.quiet) {
          const std::int32_t made = fatEntryAt(fs, part);
          printFatEntryLine(part,
                            made >= 0 ? &fs.entries()[static_cast<std::size_t>(made)] : nullptr,
                            options.dryRun ? "(would be made)" : nullptr);
        }
      } else if (at < 0) {
        std::fprintf(stderr, "%s: the disk has no directory '", program);
        printStoredName(stderr, part.c_str());
        std::fputs("': --parents makes it; the image is as it was\n", stderr);
        return false;
      }
      directory = at >= 0 ? fs.entries()[static_cast<std::size_t>(at)].path : part;
    }
    from = slash + 1;
  }
  *path = directory;
  return true;
}
