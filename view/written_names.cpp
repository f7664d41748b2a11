// SPDX-License-Identifier: MIT
#include "view/written_names.h"

#include <cstdio>
#include <cstring>

#include "host/shift_jis.h"

namespace {

// Copies the 0-terminated `text` into `out` of `room` bytes, cut short to fit.
void copyName(const char* text, char* out, std::size_t room) {
  std::size_t length = std::strlen(text);
  length = length < room ? length : room - 1;
  std::memcpy(out, text, length);
  out[length] = 0;
}

// `host` with "~K" before its extension into `out`; false when it does not fit. A leading dot
// starts a hidden name, not an extension.
bool withPosition(const char* host, std::int32_t index, char* out) {
  const std::size_t length = std::strlen(host);
  std::size_t dot = length;
  for (std::size_t i = length; i > 1; --i) {
    if (host[i - 1] == '.') {
      dot = i - 1;
      break;
    }
  }
  char mark[16];  // "~" and any position an int holds
  const int markLength = std::snprintf(mark, sizeof mark, "~%d", static_cast<int>(index));
  if (markLength <= 0 || length + static_cast<std::size_t>(markLength) >= kHostNameBytes) {
    return false;
  }
  std::memcpy(out, host, dot);
  std::memcpy(out + dot, mark, static_cast<std::size_t>(markLength));
  std::memcpy(out + dot + static_cast<std::size_t>(markLength), host + dot, length - dot + 1);
  return true;
}

// False for a long name no file can be reached by: "." and "..", which name directories, and any
// other that ends in a dot or a space (one of spaces only too), which Windows strips from a
// name's end. Such a file is written under its 8.3 name, on every system alike.
bool reachableLongName(const std::string& name) {
  return !name.empty() && name.back() != '.' && name.back() != ' ';
}

}  // namespace

bool NameRecord::metOnHost(const HostDirectory& directory, const char* host) const {
  const std::size_t count = hostCount();
  if (count == 0) {
    return false;
  }
  const HostFileIdentity found = hostFileIdentity(directory, host);
  if (!found.known) {
    return false;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const HostFileIdentity& written = identityAt(k);
    if (written.known && written.device == found.device && written.file == found.file) {
      return true;
    }
  }
  // FUSE gives each spelling a number of its own, so a name folded onto a recorded file looks
  // like another file; but a directory lists one entry under one spelling, so of two spellings
  // of one file at most one is listed, while two files of a host that tells case apart both are.
  for (std::size_t k = 0; k < count; ++k) {
    if (sameHostNameButCase(hostAt(k), host) &&
        !(hostNameListed(directory, host) && hostNameListed(directory, hostAt(k)))) {
      return true;
    }
  }
  return false;
}

bool otherSpellingOnHost(const HostDirectory& directory, const char* host) {
  return hostFileIdentity(directory, host).known && !hostNameListed(directory, host);
}

bool NameRecord::taken(const char* host, const HostDirectory* onHost,
                       const HostDirectory* keptIn) const {
  return hostTaken(host) || (onHost != nullptr && metOnHost(*onHost, host)) ||
         (keptIn != nullptr && otherSpellingOnHost(*keptIn, host));
}

NameChoice NameRecord::choose(const char* stored, const char* host, std::int32_t index,
                              char* chosen, const HostDirectory* onHost,
                              const HostDirectory* keptIn) const {
  const char* earlier = hostOf(stored);
  if (earlier != nullptr) {
    copyName(earlier, chosen, kHostNameBytes);
    return NameChoice::kReplacing;
  }
  copyName(host, chosen, kHostNameBytes);
  // A record with no room left can't tell a later file whether its name is taken: it gets none,
  // and is not written, rather than replace a file it can't see. (Only the fixed record of a
  // run-file-system directory fills, and that directory has no more entries than its places.)
  if (recordFull()) {
    return NameChoice::kNone;
  }
  if (!taken(host, onHost, keptIn)) {
    return NameChoice::kPlain;
  }
  // The position is the entry's own, so no two files of the run are given one "~K" name; only a
  // stored name that is itself such a name can still be in the way, and then nothing is written
  // rather than something lost.
  if (!withPosition(host, index, chosen) || taken(chosen, onHost, keptIn)) {
    return NameChoice::kNone;
  }
  return NameChoice::kOwn;
}

const char* WrittenNames::hostOf(const char* stored) const {
  for (std::int32_t i = 0; i < count_; ++i) {
    if (std::strcmp(stored_[i], stored) == 0) {
      return host_[i];
    }
  }
  return nullptr;
}

bool WrittenNames::hostTaken(const char* host) const {
  for (std::int32_t i = 0; i < count_; ++i) {
    if (sameHostName(host_[i], host)) {
      return true;
    }
  }
  return false;
}

void WrittenNames::add(const char* stored, const char* host, const HostFileIdentity& identity) {
  for (std::int32_t i = 0; i < count_; ++i) {
    if (std::strcmp(stored_[i], stored) == 0) {
      // The newer copy of that name replaced the file: it is the one a later name may lead to.
      if (identity.known) {
        identity_[i] = identity;
      }
      return;
    }
  }
  if (recordFull()) {
    return;
  }
  copyName(stored, stored_[count_], sizeof stored_[count_]);
  copyName(host, host_[count_], sizeof host_[count_]);
  identity_[count_] = identity;
  count_ += 1;
}

const char* GrowingWrittenNames::hostOf(const char*) const {
  return nullptr;
}

bool GrowingWrittenNames::hostTaken(const char* host) const {
  for (const std::string& taken : hosts_) {
    if (sameHostName(taken.c_str(), host)) {
      return true;
    }
  }
  return false;
}

void GrowingWrittenNames::add(const char*, const char* host, const HostFileIdentity& identity) {
  hosts_.emplace_back(host);
  identities_.push_back(identity);
}

bool treeHostName(const FileEntry& entry, bool utf8, char* host) {
  // The disk keeps a long name as UTF-16: with UTF-8 names it goes to the host as it is, where
  // a Shift_JIS form would lose what Shift_JIS lacks ("Café") or turn one character into
  // another ('〜' into '～', as code page 932 reads 0x8160).
  if (utf8 && reachableLongName(entry.longName) && textHostFileName(entry.longName.c_str(), host) &&
      !unusableHostName(host)) {
    return true;
  }
  char sjis[kMappedNameBytes + 1];
  const bool useLong = reachableLongName(entry.longName) &&
                       utf8ToShiftJis(entry.longName.c_str(), sjis, sizeof sjis);
  // A damaged directory's "." or "..": its dots as '_' before any other mapping, so that every
  // system gives it the same name.
  const char* name = entry.name.c_str();
  if (useLong) {
    name = sjis;
  } else if (entry.name.empty() || entry.name == ".") {
    name = "_";
  } else if (entry.name == "..") {
    name = "__";
  }
  if (utf8) {
    utf8HostFileName(name, host);
  } else {
    hostFileName(name, host);
  }
  if (unusableHostName(host)) {
    std::snprintf(host, kHostNameBytes, "_");
  }
  return useLong;
}
