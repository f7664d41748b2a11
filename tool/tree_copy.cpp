// SPDX-License-Identifier: MIT
#include "tool/tree_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "host/console_text.h"
#include "host/escaped_text.h"
#include "host/host_directory.h"
#include "host/host_file.h"
#include "host/host_name.h"
#include "host/host_path.h"
#include "host/plain_directory.h"
#include "host/shift_jis.h"
#include "tool/entry_selection.h"
#include "view/file_system_finding_text.h"
#include "view/written_names.h"

namespace {

// "PROGRAM: WHAT 'HOST': REASON", the host path shown as a host name.
void report(const char* program, const char* what, const std::string& host, const char* reason) {
  std::fprintf(stderr, "%s: %s '", program, what);
  printHostName(stderr, host.c_str());
  std::fprintf(stderr, "': %s\n", reason);
}

// The DOS stamp as seconds since the epoch: the stamp is the local time of the machine that
// wrote it, as the run file system's day is. False when it holds no day.
bool stampSeconds(const FileStamp& stamp, std::int64_t* seconds) {
  if (!stamp.hasDate) {
    return false;
  }
  std::tm time = {};
  time.tm_year = stamp.year - 1900;
  time.tm_mon = stamp.month - 1;
  time.tm_mday = stamp.day;
  if (stamp.hasTime) {
    time.tm_hour = stamp.hour;
    time.tm_min = stamp.minute;
    time.tm_sec = stamp.second;
  }
  time.tm_isdst = -1;
  const std::time_t made = std::mktime(&time);
  if (made == static_cast<std::time_t>(-1)) {
    return false;
  }
  *seconds = static_cast<std::int64_t>(made);
  return true;
}

// One listing line: the stored path, its size and stamp, and the host path when it differs (a
// long name, a NAME~K), in a real run as in a dry run: a user comparing the listing with the
// files the run made finds each by the name it was written as. With -u the host names are UTF-8,
// and so is the path, decoded from the disk's Shift_JIS where it decodes: one line is never in two
// encodings.
void printListing(const FileEntry& entry, const std::string& host, bool utf8) {
  std::vector<char> decoded(entry.path.size() * 3 + 1);
  const bool asUtf8 =
      utf8 && shiftJisToUtf8(entry.path.c_str(), entry.path.size(), decoded.data(), decoded.size());
  const std::string shown = asUtf8 ? std::string(decoded.data()) : entry.path;
  bool ok = printEscaped(stdout, shown.c_str()) >= 0;
  if (entry.isDirectory()) {
    ok = ok && std::putchar('/') != EOF;
  } else {
    ok = ok && std::printf("  %lld", static_cast<long long>(entry.size)) >= 0;
  }
  if (ok && entry.stamp.hasDate) {
    ok = std::printf("  %04d-%02d-%02d", entry.stamp.year, entry.stamp.month, entry.stamp.day) >= 0;
    if (ok && entry.stamp.hasTime) {
      ok = std::printf(" %02d:%02d:%02d", entry.stamp.hour, entry.stamp.minute,
                       entry.stamp.second) >= 0;
    }
  }
  if (ok && host != shown) {
    ok = std::fputs(" as ", stdout) >= 0;
    printHostName(stdout, host.c_str());
  }
  ok = std::putchar('\n') != EOF && ok;
  if (!ok) {
    noteListingFailure();
  }
}

// Why what a directory holds can't all be known, from what reading it gave.
std::string directoryLoss(const FileRead& listing) {
  if (listing.fate == FileFate::kReadError) {
    return std::string(std::strerror(listing.error)) + "; what it holds can't be known";
  }
  if (listing.fate == FileFate::kShort) {
    return "a sector past byte " + std::to_string(listing.bytes) +
           " of it can't be read; what it holds from there can't be known";
  }
  return "its first sector can't be read; what it holds can't be known";
}

// What becomes of each entry on the host.
struct Place {
  std::string host;        // its path below the target, '/' between the names
  bool usable = false;     // it has a name, and (a directory) is there or would be made
  bool exists = false;     // a directory that is there now (a dry run looks into it)
  std::int32_t taken = 0;  // for a directory: the entries of it given positions so far
};

// A flat file system (the run file system's one directory) is copied as d88extract extracts it:
// names matched as the disk holds them (case and all), each entry's file written as copyEntry
// writes it, under the names and with the listing and messages of an extraction, so that what
// d88cp writes is byte for byte what d88extract writes.
bool copyFlat(FileSystem& fs, const std::vector<std::string>& patterns, NameMatching how,
              const CopyOptions& options, std::vector<bool>* matched) {
  const std::vector<FileEntry>& entries = fs.entries();
  std::vector<std::string> stored;
  for (const FileEntry& entry : entries) {
    stored.push_back(entry.name);
  }
  const std::vector<bool> chosen = selectNames(patterns, stored, how, matched);
  std::vector<std::uint8_t> data;
  bool ok = true;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!patterns.empty() && !chosen[i]) {
      continue;
    }
    const std::int32_t index = static_cast<std::int32_t>(i);
    const FileRead read = fs.read(index, &data);
    ok = copyEntry(entries[i], index, read, data, options) && ok;
  }
  return ok;
}

}  // namespace

bool directoryCopyable(FileSystem& fs, const char* program, std::int32_t image) {
  const FileRead root = fs.readRoot();
  if (fs.hasDirectories() || root.fate == FileFate::kEmpty) {
    return true;
  }
  if (root.fate == FileFate::kReadError) {
    std::fprintf(stderr, "%s: cannot read the directory: %s\n", program, std::strerror(root.error));
    return false;
  }
  std::int32_t track = -1;
  for (const CheckFinding& finding : fs.check()) {
    track = finding.problem == Problem::kUnreadableSector && track < 0 ? finding.track : track;
  }
  std::fprintf(stderr,
               "%s: the directory of image %d can't be read: a sector of track %d is missing or "
               "short\n",
               program, image, track);
  return false;
}

bool copyTree(FileSystem& fs, const std::vector<std::string>& patterns, NameMatching how,
              const CopyOptions& options, const char* target, std::vector<bool>* matched) {
  if (!fs.hasDirectories()) {
    return copyFlat(fs, patterns, how, options, matched);
  }
  const std::vector<FileEntry>& entries = fs.entries();
  const std::size_t count = entries.size();
  std::int32_t ambiguous = -1;
  std::int32_t byStored = -1;
  std::int32_t byLong = -1;
  const std::vector<bool> chosen =
      selectEntries(fs, patterns, how, matched, &ambiguous, &byStored, &byLong);
  if (ambiguous >= 0) {
    reportAmbiguousName(options.program, patterns[static_cast<std::size_t>(ambiguous)].c_str(), fs,
                        byStored, byLong, how);
    return false;
  }
  // A directory chosen brings all it holds; the directories above a chosen entry are made for it.
  std::vector<bool> selected(count, false);
  std::vector<bool> needed(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t parent = entries[i].parent;
    selected[i] = patterns.empty() || chosen[i] ||
                  (parent >= 0 && selected[static_cast<std::size_t>(parent)]);
  }
  for (std::size_t i = count; i > 0; --i) {
    const std::int32_t parent = entries[i - 1].parent;
    needed[i - 1] = needed[i - 1] || selected[i - 1];
    if (needed[i - 1] && parent >= 0) {
      needed[static_cast<std::size_t>(parent)] = true;
    }
  }

  // Place 0 is the root; entry i's is i + 1.
  std::vector<Place> places(count + 1);
  places[0].usable = true;
  places[0].exists = options.inTarget;
  // Each directory's record of the names written into it, as many as it holds.
  std::vector<GrowingWrittenNames> names(count + 1);
  const std::string base = target != nullptr ? std::string(target) + "/" : std::string();
  const HostDirectory current;
  HostDirectory opened;
  std::size_t openedPlace = 0;  // the place `opened` holds; 0 for none
  std::vector<std::uint8_t> data;
  bool ok = true;
  // A copy of everything that can't list all the root holds has not copied everything.
  const FileRead root = fs.readRoot();
  if (patterns.empty() && root.fate != FileFate::kEmpty) {
    std::fprintf(stderr, "%s: cannot read all of the root directory: %s\n", options.program,
                 directoryLoss(root).c_str());
    ok = false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const FileEntry& entry = entries[i];
    const std::size_t parentPlace = static_cast<std::size_t>(entry.parent + 1);
    Place& parent = places[parentPlace];
    Place& place = places[i + 1];
    const std::int32_t position = parent.taken++;
    if (!needed[i] || !parent.usable) {
      continue;  // not asked for, or in a directory that could not be made (said so already)
    }
    // The directory the entry goes into, where it is there: the target's own for the root, else
    // the parent's, opened once for all it holds.
    const HostDirectory* into = &current;
    if (parentPlace == 0) {
      into = options.target != nullptr ? options.target : &current;
    } else if (parent.exists) {
      if (openedPlace != parentPlace) {
        openedPlace = 0;
        if (!opened.open((base + parent.host).c_str())) {
          report(options.program, "cannot enter the directory", parent.host, std::strerror(errno));
          ok = false;
          continue;
        }
        openedPlace = parentPlace;
      }
      into = &opened;
    }
    char host[kHostNameBytes];
    treeHostName(entry, options.utf8Names, host);
    const std::string shown = parent.host.empty() ? std::string(host) : parent.host + "/" + host;
    char chosenName[kHostNameBytes];
    // A host that folds case takes "dir" and "DIR" for one directory, "abc.txt" and "ABC.TXT" for
    // one file: the real run asks it whether a name leads to an entry this run made there. A dry
    // run, which makes nothing, can't. Under -k it leads a file's "README.TXT" to a "readme.txt"
    // that was there before, which is not this file to keep; the listing tells, and a dry run
    // can read it too where the directory is there. (A directory of another spelling is merged
    // into, as one of the same spelling is.)
    const HostDirectory* keptIn =
        options.keep && !entry.isDirectory() && (!options.dryRun || parent.exists) ? into : nullptr;
    const NameChoice choice = names[parentPlace].choose(
        entry.name.c_str(), host, position, chosenName, options.dryRun ? nullptr : into, keptIn);
    place.host = parent.host.empty() ? std::string(chosenName) : parent.host + "/" + chosenName;
    if (choice == NameChoice::kNone) {
      std::fprintf(stderr, "%s: cannot write '", options.program);
      printHostName(stderr, shown.c_str());
      std::fputs("': it and '", stderr);
      printHostName(stderr, place.host.c_str());
      std::fputs("' are names of earlier files\n", stderr);
      ok = false;
      continue;
    }
    if (choice == NameChoice::kOwn) {
      std::fprintf(stderr, "%s: '", options.program);
      printHostName(stderr, shown.c_str());
      std::fputs("' is written as '", stderr);
      printHostName(stderr, place.host.c_str());
      std::fputs("': an earlier file has that host name\n", stderr);
    }
    const std::string full = base + place.host;
    if (entry.isDirectory()) {
      // What is there already must be a directory of its own: a link would take the files
      // out of the target. Under -k a file (or a link to one) of the directory's name is kept as
      // any file is; what the directory holds then has nowhere to go, and is not copied.
      const auto refuse = [&](int error) {
        if (options.keep && !isDirectory(full.c_str()) &&
            hostFileIdentity(*into, chosenName).known) {
          report(options.program, "keeping", place.host,
                 "a file of that name is already there, so nothing the directory holds is copied");
        } else {
          report(options.program, "cannot make the directory", place.host,
                 isDirectory(full.c_str()) ? "a link of that name is there" : std::strerror(error));
        }
        ok = false;
      };
      if (options.dryRun) {
        place.exists = parent.exists && isPlainDirectory(full.c_str());
        if (parent.exists && !place.exists &&
            (isDirectory(full.c_str()) || !makeDirectories(full.c_str(), true))) {
          refuse(errno);
          continue;
        }
      } else if (!makeDirectories(full.c_str(), false) || !isPlainDirectory(full.c_str())) {
        refuse(errno);
        continue;
      } else {
        place.exists = true;
      }
      place.usable = true;
      names[parentPlace].add(
          entry.name.c_str(), chosenName,
          options.dryRun ? HostFileIdentity() : hostFileIdentity(*into, chosenName));
      if (selected[i] && !options.quiet) {
        printListing(entry, place.host, options.utf8Names);
      }
      // What it holds is copied as far as it can be listed; a copy of it is then not whole.
      const FileRead listing = fs.read(static_cast<std::int32_t>(i), &data);
      if (selected[i] && listing.fate != FileFate::kEmpty) {
        report(options.program, "cannot read all of the directory", place.host,
               directoryLoss(listing).c_str());
        ok = false;
      }
      continue;
    }
    // A file.
    const FileRead read = fs.read(static_cast<std::int32_t>(i), &data);
    if (read.fate == FileFate::kUnreadable) {
      report(options.program, "cannot read", place.host, "its first sector is not on the disk");
      ok = false;
      continue;
    }
    if (read.fate == FileFate::kReadError) {
      report(options.program, "cannot read", place.host, std::strerror(read.error));
      ok = false;
      continue;
    }
    HostFileOptions write;
    write.keepExisting = options.keep;
    // A device node, a FIFO or a socket under a file's name stays what it is, as d88cp's copy of
    // the run file system leaves it.
    write.regularOnly = true;
    write.setTime = options.dates && stampSeconds(entry.stamp, &write.time);
    HostWriteResult result;
    if (!options.dryRun) {
      result = writeHostFile(*into, chosenName, data.data(), data.size(), write);
    } else if (choice == NameChoice::kReplacing) {
      result.status = options.keep ? HostWrite::kKept : HostWrite::kWritten;
    } else if (parent.exists) {
      result = checkHostFile(*into, chosenName, write);
    } else {
      result.status = HostWrite::kWritten;  // a directory that would be new holds nothing
    }
    if (!hostFileWritten(result, options.program, place.host.c_str())) {
      ok = ok && result.status == HostWrite::kKept;
      continue;
    }
    names[parentPlace].add(entry.name.c_str(), chosenName, result.identity);
    if (!options.quiet) {
      printListing(entry, place.host, options.utf8Names);
    }
    if (read.fate == FileFate::kShort || read.fate == FileFate::kLoops) {
      char reason[128];
      std::snprintf(reason, sizeof reason,
                    "only %lld of its %lld bytes could be read; the rest is zeros",
                    static_cast<long long>(read.bytes), static_cast<long long>(entry.size));
      report(options.program, "incomplete", place.host, reason);
      ok = false;
    } else if (read.fate == FileFate::kShared) {
      std::fprintf(stderr, "%s: '", options.program);
      printHostName(stderr, place.host.c_str());
      std::fputs("' shares its clusters with '", stderr);
      printEscaped(stderr, read.other.c_str());
      std::fputs("': its bytes may be the other file's\n", stderr);
      ok = false;
    }
  }
  return ok;
}
