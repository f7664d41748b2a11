#include "tool/host_name.h"

#include <cstring>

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
