// SPDX-License-Identifier: MIT
// Micro-benchmarks of the reader's sector access and of the directory stage on a full disk.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "imagebuilder/image_builder.h"
#include "tool/extract.h"

namespace {

// A full two-sided disk: 164 tracks of sectors 1 to 16, 128 files filling it.
const d88build::TempFile& fullDisk() {
  static const d88build::TempFile file = [] {
    d88build::DiskBuilder disk(164);
    for (int i = 0; i < 128; ++i) {
      disk.addFile("FILE" + std::to_string(i),
                   d88build::Bytes(i < 8 ? 65535 : 900 + static_cast<std::size_t>(i),
                                   static_cast<std::uint8_t>(i)));
    }
    return d88build::TempFile(disk.build());
  }();
  return file;
}

std::uint8_t buffer[655360];

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

void removeFiles(const char* dir) {
  DIR* d = opendir(dir);
  while (const dirent* e = d != nullptr ? readdir(d) : nullptr) {
    if (e->d_name[0] != '.') {
      unlink(e->d_name);
    }
  }
  if (d != nullptr) {
    closedir(d);
  }
}

void openFull(d88::DiskImage& image) {
  image.open(fullDisk().path());
  image.selectImage(0);
  image.setSectorRange(1, 16);
}

void BM_ReadSector(benchmark::State& state) {
  d88::DiskImage image;
  openFull(image);
  const int r = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(image.readSector(40, 20, 0, r, 1, buffer, 256));
  }
}
BENCHMARK(BM_ReadSector)->Arg(1)->Arg(8)->Arg(16)->ArgName("record");

void BM_ReadSectorsTrack(benchmark::State& state) {
  d88::DiskImage image;
  openFull(image);
  for (auto _ : state) {
    benchmark::DoNotOptimize(image.readSectors(40, 20, 0, 1, 1, buffer, 4096));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_ReadSectorsTrack);

void BM_ReadSectorsAcrossTracks(benchmark::State& state) {
  d88::DiskImage image;
  openFull(image);
  for (auto _ : state) {
    benchmark::DoNotOptimize(image.readSectors(2, 1, 0, 1, 1, buffer, 65535));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65535);
}
BENCHMARK(BM_ReadSectorsAcrossTracks);

// The whole directory stage: 128 files created in a scratch directory, the listing discarded.
void BM_ExtractAllFullDisk(benchmark::State& state) {
  char dir[] = "/tmp/d88-bench-extract-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  char previous[4096];
  if (getcwd(previous, sizeof previous) == nullptr || chdir(dir) != 0) {
    state.SkipWithError("chdir");
    return;
  }
  openFull(toolImage);
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(extractAll());
    // Each run creates its files afresh, as a run in a new directory does.
    state.PauseTiming();
    removeFiles(".");
    state.ResumeTiming();
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
  toolImage.open(nullptr);
  if (chdir(previous) != 0) {
    state.SkipWithError("chdir back");
  }
  nftw(dir, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}
BENCHMARK(BM_ExtractAllFullDisk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
