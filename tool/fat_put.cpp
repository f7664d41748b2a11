// SPDX-License-Identifier: MIT
#include "tool/fat_put.h"

#include <cstdio>

#include "tool/entry_selection.h"
#include "view/fat_entry_line.h"
#include "view/text_sink.h"

bool putOnFat(FileSystem& fs, std::int32_t image, const std::vector<FatPutFile>& files,
              const FatPutOptions& options) {
  const char* program = options.program;
  // The directory first: each part of it there, or made with --parents.
  std::string directory;
  for (std::size_t from = 0; from <= options.directory.size() && !options.directory.empty();) {
    std::size_t slash = options.directory.find('/', from);
    if (slash == std::string::npos) {
      slash = options.directory.size();
    }
    if (slash > from) {
      const std::string path =
          (directory.empty() ? "" : directory + "/") + options.directory.substr(from, slash - from);
      // A directory may be named by its long name, as the listing shows it.
      std::int32_t other = -1;
      const std::int32_t at = fatEntryNamed(fs, path, &other);
      if (at >= 0 && other >= 0) {
        reportAmbiguousName(program, path.c_str(), fs, at, other);
        return false;
      }
      if (at < 0 && options.parents) {
        if (refusedEdit(program, image, fs.makeDirectory(path, options.now))) {
          return false;
        }
        if (!options.quiet) {
          const std::int32_t made = fatEntryAt(fs, path);
          printFatEntryLine(path,
                            made >= 0 ? &fs.entries()[static_cast<std::size_t>(made)] : nullptr,
                            options.dryRun ? "(would be made)" : nullptr);
        }
      } else if (at < 0) {
        std::fprintf(stderr, "%s: the disk has no directory '", program);
        printStoredName(stderr, path.c_str());
        std::fputs("': --parents makes it; the image is as it was\n", stderr);
        return false;
      }
      directory = at >= 0 ? fs.entries()[static_cast<std::size_t>(at)].path : path;
    }
    from = slash + 1;
  }
  for (const FatPutFile& file : files) {
    const std::string path = directory.empty() ? file.name : directory + "/" + file.name;
    const bool there = fatEntryAt(fs, path) >= 0;
    if (there && options.keep) {
      std::fprintf(stderr, "%s: keeping '", program);
      printStoredName(stderr, path.c_str());
      std::fputs("': a file of that name is already on the disk\n", stderr);
      continue;
    }
    if (refusedEdit(
            program, image,
            fs.put(directory, file.name, file.data, file.size, file.stamp, options.replace))) {
      return false;
    }
    if (!options.quiet) {
      const std::int32_t put = fatEntryAt(fs, path);
      const char* note = nullptr;
      if (options.dryRun) {
        note = there ? "(would replace it)" : "(would be new)";
      }
      printFatEntryLine(put >= 0 ? fs.entries()[static_cast<std::size_t>(put)].path : path,
                        put >= 0 ? &fs.entries()[static_cast<std::size_t>(put)] : nullptr, note);
    }
  }
  return true;
}
