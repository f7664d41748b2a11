// SPDX-License-Identifier: MIT
// A randomised test of the writers against a small model of the disk's files (names and bytes),
// with a fixed seed: sequences of format, put, put -r, rm and mv. After every step d88extract
// writes exactly the model's files, d88info -c finds nothing, and no byte of the image changed
// outside the directory and the runs the step wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88test::RunResult;
using d88test::ScratchDir;

Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  return Bytes(text.begin(), text.end());
}

// Where sector r of track t keeps its data in a formatted image: the tracks lie in index order,
// 16 records of 16 + 256 bytes each.
std::size_t dataAt(int track, int sector) {
  return 688 + static_cast<std::size_t>(track * 16 + sector - 1) * 272 + 16;
}

// The runs a listing line names: "NAME DATE TRK:tt SEC:ss SIZE:nnnn".
void markListedRuns(const std::string& listing, std::vector<bool>* mayChange) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t trk = line.find("TRK:");
    ASSERT_NE(trk, std::string::npos) << line;
    const int track = std::stoi(line.substr(trk + 4, 2), nullptr, 16);
    int sector = std::stoi(line.substr(trk + 11, 2), nullptr, 16);
    const int size = std::stoi(line.substr(trk + 19, 4), nullptr, 16);
    int position = track * 16 + sector - 1;
    for (int k = 0; k < (size + 255) / 256; ++k, ++position) {
      const std::size_t at = dataAt(position / 16, position % 16 + 1);
      for (std::size_t b = at; b < at + 256 && b < mayChange->size(); ++b) {
        (*mayChange)[b] = true;
      }
    }
    (void)sector;
  }
}

class Model {
 public:
  explicit Model(unsigned seed) : random_(seed) {}

  std::size_t pick(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

  // Sizes from 0 to 65,535, most of them small so that the directory fills too.
  std::size_t size() {
    const std::size_t kind = pick(10);
    return kind == 0 ? 0 : kind < 4 ? pick(65536) : pick(3000);
  }

  // Names that every host writes as they are: no device's name (a digit or '_' first), no
  // trailing dot, no two that differ only in case.
  std::string newName() {
    static const char kFirst[] = "0123456789_";
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";
    for (;;) {
      std::string name(1, kFirst[pick(sizeof kFirst - 1)]);
      const std::size_t length = pick(16);
      for (std::size_t k = 0; k < length; ++k) {
        name += kLetters[pick(sizeof kLetters - 1)];
      }
      if (name.back() != '.' && files.count(name) == 0) {
        return name;
      }
    }
  }

  Bytes contents(std::size_t size) {
    Bytes data(size);
    for (std::uint8_t& b : data) {
      b = static_cast<std::uint8_t>(pick(256));
    }
    return data;
  }

  std::map<std::string, Bytes> files;

 private:
  std::mt19937 random_;
};

TEST(WritersModel, RandomSequencesKeepTheDiskAsTheModelSays) {
  Model model(20261223);
  ScratchDir dir;
  const std::string image = dir.path() + "/disk.d88";
  const std::string input = dir.path() + "/in";
  ASSERT_TRUE(d88test::makeDirectory(input));
  ASSERT_EQ(
      d88test::runProgram(D88FORMAT_PATH, "d88format", {"-t", "2D", image}, dir.path()).status, 0);
  int refusedFull = 0;
  const int steps = 160;
  for (int step = 0; step < steps; ++step) {
    const Bytes before = readAll(image);
    std::vector<bool> mayChange(before.size(), false);
    for (int r = 1; r <= 16; ++r) {
      for (std::size_t b = dataAt(1, r); b < dataAt(1, r) + 256; ++b) {
        mayChange[b] = true;
      }
    }
    std::map<std::string, Bytes> expected = model.files;
    const std::size_t op = model.pick(80);
    RunResult r;
    std::string what;
    if (op == 0 && step > 0) {
      what = "format";
      r = d88test::runProgram(D88FORMAT_PATH, "d88format", {"-f", "-t", "2DD", image}, dir.path());
      expected.clear();
      mayChange.assign(before.size(), true);
    } else if (op < 40 || model.files.empty()) {
      what = "put";
      std::vector<std::string> args = {image};
      for (std::size_t k = 1 + model.pick(3); k > 0; --k) {
        const std::string name = model.newName();
        if (expected.count(name) != 0) {
          continue;
        }
        expected[name] = model.contents(model.size());
        ASSERT_TRUE(d88build::writeFile(input + "/" + name, expected[name]));
        args.push_back(input + "/" + name);
      }
      r = d88test::runProgram(D88PUT_PATH, "d88put", args, dir.path());
    } else if (op < 56) {
      what = "put -r";
      auto it = model.files.begin();
      std::advance(it, static_cast<long>(model.pick(model.files.size())));
      const std::string name = it->first;
      expected[name] = model.contents(model.size());
      ASSERT_TRUE(d88build::writeFile(input + "/" + name, expected[name]));
      r = d88test::runProgram(D88PUT_PATH, "d88put", {"-r", image, input + "/" + name}, dir.path());
    } else if (op < 70) {
      what = "rm";
      auto it = model.files.begin();
      std::advance(it, static_cast<long>(model.pick(model.files.size())));
      expected.erase(it->first);
      r = d88test::runProgram(D88RM_PATH, "d88rm", {"--", image, it->first}, dir.path());
    } else {
      what = "mv";
      auto it = model.files.begin();
      std::advance(it, static_cast<long>(model.pick(model.files.size())));
      const std::string name = model.newName();
      expected[name] = it->second;
      expected.erase(it->first);
      r = d88test::runProgram(D88MV_PATH, "d88mv", {"--", image, it->first, name}, dir.path());
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    const Bytes after = readAll(image);
    if (r.status != 0) {
      // Only a disk or directory too full for the files is a fair refusal here; the image is then
      // untouched, and the model stays as it was.
      EXPECT_TRUE(r.err.find("the disk is full") != std::string::npos ||
                  r.err.find("the directory is full") != std::string::npos)
          << r.err;
      EXPECT_TRUE(after == before);
      ++refusedFull;
      continue;
    }
    ASSERT_EQ(r.err, "");
    model.files = expected;
    markListedRuns(r.out, &mayChange);
    ASSERT_TRUE(what == "format" || after.size() == before.size());
    for (std::size_t b = 0; what != "format" && b < after.size(); ++b) {
      ASSERT_TRUE(mayChange[b] || after[b] == before[b]) << "byte " << b << " changed";
    }
    ScratchDir out;
    const RunResult extract =
        d88test::runProgram(D88EXTRACT_PATH, "d88extract", {image}, out.path());
    ASSERT_EQ(extract.status, 0) << extract.err;
    std::map<std::string, std::string> wanted;
    for (const auto& [name, data] : model.files) {
      if (!data.empty()) {  // an empty file is listed on the disk, but never written
        wanted[name] = d88test::asString(data);
      }
    }
    ASSERT_EQ(out.entries(), wanted);
    const RunResult check = d88test::runProgram(D88INFO_PATH, "d88info", {"-c", image}, dir.path());
    ASSERT_EQ(check.out, "no problems found\n");
  }
  // The sequence is to have filled the disk now and then, not to have been refused throughout.
  EXPECT_GT(refusedFull, 0);
  EXPECT_LT(refusedFull, steps / 4);
}

}  // namespace
