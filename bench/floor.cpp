// SPDX-License-Identifier: MIT
// The least the job can do: read the whole image with one read, and create, write and close each
// file with one call each, the file's pieces gathered from where they lie in the image. It takes
// the list of pieces from the image builder that made the disk (make_full_disk's .list files), so
// it parses nothing of the image; it only shows what the system calls of the job cost. Plain
// system calls and static buffers, so that its start costs no more than any program's.
//
// With --safe, each file is made as d88extract makes it, so that no file ever appears under its
// name before it is whole: the name looked at (lstat: a file that is there is not overwritten),
// the file made without a name (O_TMPFILE), written, and linked into place (linkat). That is the
// floor of the job as d88extract promises to do it.
//
//   floor [--safe] IMAGE LIST        run in the directory the files are to be written to
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char image[4 << 20];
char list[1 << 20];
iovec pieces[1024];

// Reads the whole of `path` into `buffer` with one read; returns the bytes read, -1 on failure.
long readWhole(const char* path, char* buffer, std::size_t size) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) {
    return -1;
  }
  const long got = read(fd, buffer, size);
  close(fd);
  return got;
}

}  // namespace

int main(int argc, char** argv) {
  const bool safe = argc == 4 && std::strcmp(argv[1], "--safe") == 0;
  if (argc != (safe ? 4 : 3)) {
    std::fprintf(stderr, "usage: %s [--safe] IMAGE LIST\n", argv[0]);
    return 2;
  }
  const long listBytes = readWhole(argv[safe ? 3 : 2], list, sizeof list - 1);
  const long imageBytes = readWhole(argv[safe ? 2 : 1], image, sizeof image);
  if (listBytes < 0 || imageBytes < 0) {
    std::perror("read");
    return 1;
  }
  list[listBytes] = 0;
  // Each line: NAME OFFSET LENGTH OFFSET LENGTH ...
  for (char* line = list; *line != 0;) {
    char* end = line;
    while (*end != ' ' && *end != '\n' && *end != 0) {
      ++end;
    }
    const char* name = line;
    int count = 0;
    while (*end == ' ') {
      *end++ = 0;
      const long at = std::strtol(end, &end, 10);
      const long length = std::strtol(end, &end, 10);
      pieces[count].iov_base = image + at;
      pieces[count].iov_len = static_cast<std::size_t>(length);
      ++count;
    }
    if (*end == '\n') {
      *end++ = 0;
    }
    line = end;
    if (safe) {
      struct stat existing {};
      const int out = lstat(name, &existing) == 0 ? -1 : open(".", O_WRONLY | O_TMPFILE, 0666);
      char self[32];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
      if (out < 0 || writev(out, pieces, count) < 0 ||
          linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0 || close(out) != 0) {
        std::perror(name);
        return 1;
      }
      continue;
    }
    const int out = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || writev(out, pieces, count) < 0 || close(out) != 0) {
      std::perror(name);
      return 1;
    }
  }
  return 0;
}
