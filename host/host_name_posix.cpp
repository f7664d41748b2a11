// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Host names on POSIX systems (host_name.h): the stored bytes, with only '/' changed.
#include <cstring>

#include "host/host_name.h"
#include "host/shift_jis.h"

void hostFileName(const char* name, char* host) {
  for (; *name != 0; ++name, ++host) {
    *host = *name == '/' ? '_' : *name;
  }
  *host = 0;
}

bool utf8HostFileName(const char* name, char* host) {
  char converted[kHostNameBytes];
  if (!shiftJisToUtf8(name, std::strlen(name), converted, sizeof converted)) {
    hostFileName(name, host);
    return false;
  }
  hostFileName(converted, host);
  return true;
}

bool textHostFileName(const char* text, char* host) {
  // A "~K" and its terminator need room; an int's position is at most 11 bytes of it.
  if (std::strlen(text) + 16 > static_cast<std::size_t>(kHostNameBytes)) {
    return false;
  }
  hostFileName(text, host);
  return true;
}

bool hostNameIsStoredName(const char* host, const char* name) {
  return std::strcmp(host, name) == 0;
}

bool unusableHostName(const char* host) {
  return host[0] == 0 || std::strcmp(host, ".") == 0 || std::strcmp(host, "..") == 0;
}

bool sameHostName(const char* a, const char* b) {
  return std::strcmp(a, b) == 0;
}

bool sameHostNameButCase(const char* a, const char* b) {
  // Only ASCII's letters, byte by byte: the bytes of a multi-byte character are never letters.
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (; *a != 0 && lower(*a) == lower(*b); ++a, ++b) {
  }
  return *a == 0 && *b == 0;
}
