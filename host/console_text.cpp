// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include "host/console_text.h"

#include <cerrno>
#include <cstring>

// What the two systems share is here; the standard streams and the terminal are each system's
// own: console_text_posix.cpp and console_text_windows.cpp.

namespace {

// The errno of the first failed write to standard output, for finishListing's message.
int listingError = 0;

}  // namespace

void noteListingFailure() {
  if (listingError == 0) {
    listingError = errno != 0 ? listingWriteError(errno) : EIO;
  }
}

bool finishListing(const char* program, const char* after) {
  if (std::fflush(stdout) != 0) {
    noteListingFailure();
  }
  if (std::ferror(stdout) == 0) {
    return true;
  }
  std::fprintf(stderr, "%s: cannot write the listing: %s%s\n", program,
               std::strerror(listingError != 0 ? listingError : EIO), after);
  return false;
}
