// SPDX-License-Identifier: MIT
#include "tool/fat_put.h"

#include <cstdio>

#include "host/console_text.h"
#include "host/escaped_text.h"
#include "tool/file_system_refusal_text.h"
#include "tool/text_sink.h"

namespace {

// The entry at `path`, whatever the case of its ASCII letters (as the edits find names), or -1.
std::int32_t entryAt(const FileSystem& fs, const std::string& path) {
  const std::vector<FileEntry>& entries = fs.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& p = entries[i].path;
    if (p.size() != path.size()) {
      continue;
    }
    bool same = true;
    for (std::size_t k = 0; k < p.size() && same; ++k) {
      char a = p[k];
      char b = path[k];
      a = a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a;
      b = b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b;
      same = a == b;
    }
    if (same) {
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

bool refused(const char* program, std::int32_t image, const EditResult& result) {
  if (result.ok()) {
    return false;
  }
  std::fprintf(stderr, "%s: ", program);
  StreamSink out(stderr);
  writeEditRefusal(image, result, out);
  return true;
}

void printLine(const std::string& path, const FileEntry* entry, const char* note) {
  bool ok = printEscaped(stdout, path.c_str()) >= 0;
  if (entry != nullptr) {
    if (entry->isDirectory()) {
      ok = ok && std::putchar('/') != EOF;
    } else {
      ok = ok && std::printf("  %lld", static_cast<long long>(entry->size)) >= 0;
    }
    if (ok && entry->stamp.hasDate) {
      ok = std::printf("  %04d-%02d-%02d %02d:%02d:%02d", entry->stamp.year, entry->stamp.month,
                       entry->stamp.day, entry->stamp.hour, entry->stamp.minute,
                       entry->stamp.second) >= 0;
    }
  }
  if (ok && note != nullptr) {
    ok = std::printf(" %s", note) >= 0;
  }
  ok = std::putchar('\n') != EOF && ok;
  if (!ok) {
    noteListingFailure();
  }
}

}  // namespace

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
      const std::int32_t at = entryAt(fs, path);
      if (at < 0 && options.parents) {
        if (refused(program, image, fs.makeDirectory(path, options.now))) {
          return false;
        }
        if (!options.quiet) {
          const std::int32_t made = entryAt(fs, path);
          printLine(path, made >= 0 ? &fs.entries()[static_cast<std::size_t>(made)] : nullptr,
                    options.dryRun ? "(would be made)" : nullptr);
        }
      } else if (at < 0) {
        std::fprintf(stderr, "%s: the disk has no directory '", program);
        printEscaped(stderr, path.c_str());
        std::fputs("': -p (--parents) makes it; the image is as it was\n", stderr);
        return false;
      }
      directory = at >= 0 ? fs.entries()[static_cast<std::size_t>(at)].path : path;
    }
    from = slash + 1;
  }
  for (const FatPutFile& file : files) {
    const std::string path = directory.empty() ? file.name : directory + "/" + file.name;
    const bool there = entryAt(fs, path) >= 0;
    if (there && options.keep) {
      std::fprintf(stderr, "%s: keeping '", program);
      printEscaped(stderr, path.c_str());
      std::fputs("': a file of that name is already on the disk\n", stderr);
      continue;
    }
    if (refused(program, image,
                fs.put(directory, file.name, file.data, file.size, file.stamp, options.replace))) {
      return false;
    }
    if (!options.quiet) {
      const std::int32_t put = entryAt(fs, path);
      const char* note = nullptr;
      if (options.dryRun) {
        note = there ? "(would replace it)" : "(would be new)";
      }
      printLine(put >= 0 ? fs.entries()[static_cast<std::size_t>(put)].path : path,
                put >= 0 ? &fs.entries()[static_cast<std::size_t>(put)] : nullptr, note);
    }
  }
  return true;
}
