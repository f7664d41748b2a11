#include "tool/host_name.h"

#include <cstring>

#ifndef _WIN32
#include <iconv.h>

namespace {

// Opened on first use; the C library keeps it for the life of the program.
bool converterOpened = false;
iconv_t converter = nullptr;

}  // namespace
#endif

void hostFileName(const char* name, char* host) {
  for (; *name != 0; ++name, ++host) {
    const char ch = *name;
#ifdef _WIN32
    const bool separator = ch == '/' || ch == '\\' || ch == ':';
#else
    const bool separator = ch == '/';
#endif
    *host = separator ? '_' : ch;
  }
  *host = 0;
}

bool unusableHostName(const char* host) {
  return host[0] == 0 || std::strcmp(host, ".") == 0 || std::strcmp(host, "..") == 0;
}

bool utf8HostFileName(const char* name, char* host) {
#ifdef _WIN32
  // Host names on Windows are Unicode whatever is asked: they are decoded from Shift_JIS there.
  hostFileName(name, host);
  return false;
#else
  if (!converterOpened) {
    converterOpened = true;
    converter = iconv_open("UTF-8", "CP932");
  }
  char converted[kHostNameBytes];
  char* in = const_cast<char*>(name);
  std::size_t inLeft = std::strlen(name);
  char* out = converted;
  std::size_t outLeft = sizeof converted - 1;
  const iconv_t failed = reinterpret_cast<iconv_t>(-1);
  if (converter == failed ||
      iconv(converter, nullptr, nullptr, nullptr, nullptr) == static_cast<std::size_t>(-1) ||
      iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
      iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
    hostFileName(name, host);
    return false;
  }
  *out = 0;
  hostFileName(converted, host);
  return true;
#endif
}
