// SPDX-License-Identifier: MIT
// The writers on FAT disks, run as programs, against a model of the tree (path -> bytes, or a
// directory), with a fixed seed: at each of the four disks a random sequence of d88format -F fat,
// d88put (into directories with -D, made with --parents, replacing with -r), d88rm (directories
// with --recursive), d88mv (renames and moves) and d88mkdir (--parents too), refusals among them
// (a name already there, a file larger than the free space, a directory that is not empty, a
// directory moved into itself, a directory that isn't there), each refusal leaving the image
// byte for byte as it was. Every few steps the image goes to a raw image through d88conv, on
// which fsck.fat -n finds nothing and from which mcopy -s copies out exactly the model's tree.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/fat_disk.h"
#include "tests/fat_peers.h"
#include "tests/fsck_fat.h"
#include "tests/run_program.h"

namespace {

using d88build::Bytes;
using d88test::RunResult;
using d88test::ScratchDir;
using fattest::join;
using fattest::leadByte;
using fattest::upper;

bool under(const std::string& key, const std::string& directory) {
  return key.size() > directory.size() && key.compare(0, directory.size(), directory) == 0 &&
         key[directory.size()] == '/';
}

struct Entry {
  std::string shown;  // the path as the disk shows it
  bool directory = false;
  Bytes data;
};

class Model {
 public:
  explicit Model(std::uint32_t seed) : random_(seed) {}

  std::size_t pick(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

  // 8.3 names, few enough that they meet: upper and lower case (never both in one part),
  // Shift_JIS characters (テ, whose second byte is a lower-case 'e', and one whose lead byte
  // 0xE5 the disk stores as 0x05), none that a host or d88rm's patterns take apart.
  std::string name() {
    static const char* const kPieces[] = {"A", "B",        "Q",        "7",    "_",
                                          "-", "\x83\x65", "\x93\xFA", "\xB1", "\xE5\x40"};
    std::string base;
    const std::size_t length = 1 + pick(6);
    while (base.size() < length) {
      const std::string piece = kPieces[pick(sizeof kPieces / sizeof kPieces[0])];
      if (base.size() + piece.size() <= 8) {
        base += piece;
      }
    }
    std::string name = base;
    if (pick(2) == 0) {
      name += '.';
      for (std::size_t k = 1 + pick(3); k > 0; --k) {
        name += static_cast<char>('A' + pick(3));
      }
    }
    if (pick(4) == 0) {
      for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(name[i]);
        if (leadByte(b)) {
          ++i;
        } else if (b >= 'A' && b <= 'Z') {
          name[i] = static_cast<char>(b - 'A' + 'a');
        }
      }
    }
    return name;
  }

  // Sizes of 0 to 100 KiB, most of them small.
  std::size_t size() {
    const std::size_t kind = pick(10);
    return kind == 0 ? 0 : kind < 4 ? pick(100 * 1024 + 1) : pick(4000);
  }

  std::vector<std::string> keys(bool directories) const {
    std::vector<std::string> out;
    for (const auto& [key, entry] : entries) {
      if (entry.directory == directories) {
        out.push_back(key);
      }
    }
    return out;
  }

  // The key of a directory of the disk ("" for the root).
  std::string directory() {
    std::vector<std::string> all = keys(true);
    all.insert(all.begin(), "");
    return all[pick(all.size())];
  }

  std::string shown(const std::string& key) const {
    return key.empty() ? "" : entries.at(key).shown;
  }

  bool holds(const std::string& key) const {
    for (const auto& [k, entry] : entries) {
      if (under(k, key)) {
        return true;
      }
    }
    return false;
  }

  // The tree mcopy copies out: each name as mtools shows it.
  std::map<std::string, std::string> asCopied() const {
    std::map<std::string, std::string> tree;
    for (const auto& [key, entry] : entries) {
      std::string path;
      for (std::size_t from = 0; from <= entry.shown.size();) {
        std::size_t slash = entry.shown.find('/', from);
        slash = slash == std::string::npos ? entry.shown.size() : slash;
        path = join(path, fattest::asMtoolsShows(entry.shown.substr(from, slash - from)));
        from = slash + 1;
      }
      tree[path] = entry.directory ? "<dir>" : d88test::asString(entry.data);
    }
    return tree;
  }

  std::map<std::string, Entry> entries;  // by upper(path)

 private:
  std::mt19937 random_;
};

// A tree with each file's bytes as their size and a checksum, so that a difference reads
// briefly.
std::map<std::string, std::string> summary(const std::map<std::string, std::string>& tree) {
  std::map<std::string, std::string> out;
  for (const auto& [path, contents] : tree) {
    std::uint32_t sum = 0;
    for (const char c : contents) {
      sum = sum * 31 + static_cast<unsigned char>(c);
    }
    out[path] = contents == "<dir>"
                    ? contents
                    : std::to_string(contents.size()) + " bytes, sum " + std::to_string(sum);
  }
  return out;
}

// What a step expects: done, or refused with a message that holds `says`.
struct Expect {
  std::string says;  // "" when the step is to be done
  bool mayBeFull = false;
};

TEST(FatWritersModel, RandomSequencesOfTheWritersKeepTheDiskAsTheModelSays) {
  SKIP_WITHOUT_FAT_PEERS();
  std::set<std::string> refusalsMet;
  for (FatDisk disk : fattest::kFatDisks) {
    SCOPED_TRACE(fattest::diskName(disk));
    Model model(20261226 + static_cast<std::uint32_t>(disk));
    ScratchDir dir;
    const std::vector<std::string> format = {"-f",   "-F", "fat", "-t", fattest::diskName(disk),
                                             "D.D88"};
    ASSERT_EQ(d88test::runProgram(D88FORMAT_PATH, "d88format", format, dir.path()).status, 0);
    std::int64_t dataBytes = 0;
    {
      auto opened = fattest::openDisk(fattest::readBytes(dir.path() + "/D.D88"));
      ASSERT_NE(opened->fs, nullptr);
      dataBytes =
          static_cast<std::int64_t>(opened->layout.clusters) * opened->layout.clusterBytes();
    }
    ASSERT_TRUE(d88test::makeDirectory(dir.path() + "/in"));
    int done = 0;
    int refused = 0;
    int hostFiles = 0;
    auto hostFile = [&](const std::string& stored, const Bytes& data) {
      // A directory of its own, so that the base name is the stored name.
      const std::string where = "in/" + std::to_string(hostFiles++);
      EXPECT_TRUE(d88test::makeDirectory(dir.path() + "/" + where));
      EXPECT_TRUE(d88build::writeFile(dir.path() + "/" + where + "/" + stored, data));
      return where + "/" + stored;
    };
    const int steps = 36;
    for (int step = 0; step < steps; ++step) {
      const Bytes before = fattest::readBytes(dir.path() + "/D.D88");
      std::map<std::string, Entry> next = model.entries;
      Expect expect;
      std::string program;
      std::vector<std::string> args;
      const std::size_t what = model.pick(100);
      if (what < 3 && step > 0) {
        program = D88FORMAT_PATH;
        args = format;
        next.clear();
      } else if (what < 40) {
        // d88put of one to three files into a directory, a new one now and then (--parents);
        // a name already there is refused unless -r replaces it.
        program = D88PUT_PATH;
        std::string in = model.directory();
        std::string inShown = model.shown(in);
        bool parents = false;
        if (model.pick(4) == 0) {
          const std::string made = model.name();
          const std::string key = upper(join(in, made));
          if (next.count(key) == 0) {
            parents = true;
            args = {"--parents"};
            inShown = join(inShown, made);
            in = key;
            next[key] = {inShown, true, {}};
          }
        }
        const bool replace = model.pick(3) == 0;
        if (replace) {
          args.push_back("-r");
        }
        if (!inShown.empty()) {
          // Found whatever the case of its letters (a directory --parents makes takes the name
          // as given).
          args.push_back("-D");
          args.push_back(model.pick(2) == 0 || parents ? inShown : upper(inShown));
        }
        args.push_back("D.D88");
        std::vector<std::string> names;
        for (std::size_t k = 1 + model.pick(3); k > 0; --k) {
          names.push_back(model.name());
        }
        if (model.pick(3) == 0) {
          // The name of a file or directory already in it: a file is replaced with -r, else
          // refused; a directory is always refused.
          std::vector<std::string> there;
          for (const auto& [key, entry] : next) {
            if (key.rfind(in.empty() ? "" : in + "/", 0) == 0 &&
                key.find('/', in.empty() ? 0 : in.size() + 1) == std::string::npos) {
              there.push_back(entry.shown.substr(in.empty() ? 0 : in.size() + 1));
            }
          }
          if (!there.empty()) {
            names.resize(1);
            names[0] = there[model.pick(there.size())];
          }
        }
        std::map<std::string, bool> named;
        int seed = step * 4;
        for (const std::string& name : names) {
          const std::string key = upper(join(in, name));
          if (named[upper(name)]) {
            continue;  // two files of one stored name are refused before the disk is read
          }
          named[upper(name)] = true;
          const Bytes data = d88build::pattern(model.size(), seed++);
          args.push_back(hostFile(name, data));
          const auto old = next.find(key);
          if (old != next.end() && old->second.directory) {
            expect.says = "is a directory";
          } else if (old != next.end() && !replace) {
            expect.says = "is already on the disk";
          } else {
            next[key] = {old != next.end() ? old->second.shown : join(inShown, name), false, data};
          }
        }
        expect.mayBeFull = expect.says.empty();
      } else if (what < 48) {
        // A file larger than the free space, which must be refused.
        program = D88PUT_PATH;
        if (model.entries.empty()) {
          continue;
        }
        args = {"D.D88", hostFile("HUGE.BIN", Bytes(static_cast<std::size_t>(dataBytes), 0x5A))};
        expect.says = "the disk";
      } else if (what < 60) {
        program = D88MKDIR_PATH;
        std::string in = model.directory();
        std::string name = model.name();
        const std::vector<std::string> files = model.keys(false);
        const bool parents = model.pick(3) == 0;
        if (parents && !files.empty() && model.pick(3) == 0) {
          // Through a file, which is refused.
          const std::string& file = files[model.pick(files.size())];
          const std::size_t slash = file.rfind('/');
          in = slash == std::string::npos ? "" : file.substr(0, slash);
          name = model.entries.at(file).shown.substr(slash == std::string::npos ? 0 : slash + 1);
        }
        const std::string key = upper(join(in, name));
        if (parents) {
          // --parents makes a directory and one inside it; one already there is taken.
          const std::string inner = model.name();
          args = {"--parents", "--", "D.D88", join(join(model.shown(in), name), inner)};
          const auto old = next.find(key);
          if (old != next.end() && !old->second.directory) {
            expect.says = "is a file, not a directory";
          } else {
            const std::string shown =
                old != next.end() ? old->second.shown : join(model.shown(in), name);
            next[key] = {shown, true, {}};
            const std::string innerKey = upper(join(key, inner));
            if (next.count(innerKey) != 0) {
              expect.says = "is already on the disk";
            } else {
              next[innerKey] = {join(shown, inner), true, {}};
            }
          }
        } else {
          args = {"--", "D.D88", join(model.shown(in), name)};
          if (next.count(key) != 0) {
            expect.says = "is already on the disk";
          } else {
            next[key] = {join(model.shown(in), name), true, {}};
          }
        }
        expect.mayBeFull = expect.says.empty();
      } else if (what < 78) {
        program = D88RM_PATH;
        const bool directory = model.pick(3) == 0;
        const std::vector<std::string> from = model.keys(directory);
        if (from.empty()) {
          continue;
        }
        const std::string gone = from[model.pick(from.size())];
        const bool recursive = model.pick(2) == 0;
        args = {"--", "D.D88", model.shown(gone)};  // a name may begin with '-'
        if (recursive) {
          args.insert(args.begin(), "--recursive");
        }
        if (directory && model.holds(gone) && !recursive) {
          expect.says = "is not empty";
        } else {
          for (auto it = next.begin(); it != next.end();) {
            it = it->first == gone || under(it->first, gone) ? next.erase(it) : std::next(it);
          }
        }
      } else {
        program = D88MV_PATH;
        std::vector<std::string> all = model.keys(true);
        for (const std::string& key : model.keys(false)) {
          all.push_back(key);
        }
        if (all.empty()) {
          continue;
        }
        const std::string moved = all[model.pick(all.size())];
        const Entry old = model.entries.at(moved);
        const std::string in = model.directory();
        const std::string name = model.name();
        const std::string to = join(model.shown(in), name);
        const std::string key = upper(to);
        args = {"--", "D.D88", old.shown, to};
        if (old.directory && (in == moved || under(in, moved))) {
          expect.says = "would move into itself";
        } else if (next.count(key) != 0 && key != moved) {
          expect.says = "is already on the disk";
        } else {
          for (auto it = next.begin(); it != next.end();) {
            if (it->first == moved || under(it->first, moved)) {
              Entry e = it->second;
              e.shown = to + e.shown.substr(old.shown.size());
              const std::string newKey = key + it->first.substr(moved.size());
              it = next.erase(it);
              next[newKey] = e;  // a key the loop has passed, or one it skips: none was there
            } else {
              ++it;
            }
          }
          expect.mayBeFull = true;  // a directory moved into may need to grow
        }
      }
      const RunResult r = d88test::runProgram(program, program, args, dir.path());
      std::string said = args.empty() ? "" : args[0];
      for (std::size_t k = 1; k < args.size(); ++k) {
        said += " " + args[k];
      }
      SCOPED_TRACE("step " + std::to_string(step) + ": " + program + " " + said);
      const Bytes after = fattest::readBytes(dir.path() + "/D.D88");
      if (r.status != 0) {
        const bool full = r.err.find("the disk is full") != std::string::npos ||
                          r.err.find("the directory is full") != std::string::npos;
        if (expect.says.empty()) {
          EXPECT_TRUE(expect.mayBeFull && full) << r.err;
        } else {
          EXPECT_NE(r.err.find(expect.says), std::string::npos) << r.err;
        }
        EXPECT_NE(r.err.find("the image is as it was"), std::string::npos) << r.err;
        ASSERT_TRUE(after == before) << "a refusal changed the image";
        refusalsMet.insert(expect.says.empty() ? "full" : expect.says);
        ++refused;
        continue;
      }
      ASSERT_TRUE(expect.says.empty())
          << "done, though it should have been refused: " << expect.says;
      EXPECT_EQ(r.err, "");
      model.entries = next;
      ++done;
      if (step % 3 != 2 && step != steps - 1) {
        continue;
      }
      const RunResult raw =
          d88test::runProgram(D88CONV_PATH, "d88conv", {"-f", "D.D88", "D.IMG"}, dir.path());
      ASSERT_EQ(raw.status, 0) << raw.err;
      const RunResult fsck = fattest::runPeer("fsck.fat", {"-n", "D.IMG"}, dir.path());
      EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
      ASSERT_EQ(summary(fattest::mcopyTree(fattest::readBytes(dir.path() + "/D.IMG"))),
                summary(model.asCopied()));
    }
    // The sequence did things, and met its refusals.
    EXPECT_GT(done, steps / 2);
    EXPECT_GT(refused, 0);
  }
  // Each kind of refusal was met somewhere (a full disk or directory in the random steps is
  // left to chance).
  refusalsMet.erase("full");
  EXPECT_EQ(refusalsMet, (std::set<std::string>{"the disk", "is already on the disk",
                                                "is not empty", "would move into itself",
                                                "is a file, not a directory", "is a directory"}));
}

}  // namespace
