// SPDX-License-Identifier: MIT
// Fuzzes the whole extraction: the input is a D88 file, extracted by the directory stage into a
// scratch directory of its own. Whatever the image holds, every file created must be a regular
// file directly inside that directory, and nothing else may appear or change around it.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_file.h"
#include "imagebuilder/image_builder.h"
#include "tool/extract.h"

namespace {

void check(bool ok, const char* what, const std::string& detail = "") {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s %s\n", what, detail.c_str());
    std::abort();
  }
}

// root/ holds exactly image.d88 and work/, the directory the extraction runs in.
struct Sandbox {
  std::string root;
  std::string work;
  std::string image;
};

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

std::string sandboxRoot;

// The sandbox goes when the fuzzer ends normally; fuzz/run.sh also gives the targets a temporary
// directory of their own and removes it, whatever way they end.
void removeSandbox() {
  if (!sandboxRoot.empty()) {
    nftw(sandboxRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
}

const Sandbox& sandbox() {
  static Sandbox box = [] {
    Sandbox b;
    std::string pattern = d88build::temporaryDirectory() + "/d88-fuzz-extract-XXXXXX";
    check(mkdtemp(&pattern[0]) != nullptr, "mkdtemp");
    b.root = pattern;
    sandboxRoot = b.root;
    std::atexit(removeSandbox);
    b.work = b.root + "/work";
    b.image = b.root + "/image.d88";
    check(mkdir(b.work.c_str(), 0700) == 0, "mkdir work");
    check(chdir(b.work.c_str()) == 0, "chdir work");
    // The listing is not what is checked here.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    return b;
  }();
  return box;
}

// Calls `visit` for each entry of `dir` but . and ..; returns the number of entries.
template <typename Visit>
int forEachEntry(const std::string& dir, Visit visit) {
  DIR* d = opendir(dir.c_str());
  check(d != nullptr, "opendir", dir);
  int count = 0;
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
      continue;
    }
    ++count;
    visit(std::string(e->d_name));
  }
  closedir(d);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Sandbox& box = sandbox();
  std::FILE* f = std::fopen(box.image.c_str(), "wb");
  check(f != nullptr, "write input");
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  check(toolImage.open(box.image.c_str()), "open");
  recordFilesInUse(box.image.c_str());
  toolImage.selectImage(0);
  toolImage.setSectorRange(1, 16);
  extractAll();
  std::fflush(stdout);
  toolImage.open(nullptr);

  forEachEntry(box.work, [&](const std::string& name) {
    const std::string full = box.work + "/" + name;
    struct stat st;
    check(lstat(full.c_str(), &st) == 0, "lstat", name);
    check(S_ISREG(st.st_mode), "not a regular file:", name);
    check(st.st_size <= 65535, "larger than a 16-bit size:", name);
    check(name.size() <= 16 && name.find('/') == std::string::npos, "bad name:", name);
    check(unlink(full.c_str()) == 0, "unlink", name);
  });
  const int around = forEachEntry(box.root, [&](const std::string& name) {
    check(name == "work" || name == "image.d88", "appeared outside the directory:", name);
  });
  check(around == 2, "sandbox changed");
  struct stat st;
  check(stat(box.image.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) == size,
        "image changed");
  return 0;
}
