// SPDX-License-Identifier: MIT
// A refusal of the run file system's edits, come through the FileSystem interface, is said in the
// words the run file system's own refusal has always been said in: each case refused by the
// interface and by the free functions alike, and the two messages compared.
#include "view/file_system_refusal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskimage/memory_image.h"
#include "filesystem/memory_image_access.h"
#include "filesystem/runs/disk_edit.h"
#include "filesystem/runs/file_put.h"
#include "filesystem/runs/run_file_system.h"
#include "imagebuilder/image_builder.h"
#include "view/writer_messages.h"

namespace {

using d88build::Bytes;
using d88build::DiskBuilder;
using d88build::pattern;

class TextOf : public TextSink {
 public:
  void text(const char* text) override { shown += text; }
  void storedName(const char* name) override { shown += name; }
  void given(const char* text) override { shown += text; }
  std::string shown;
};

TEST(FileSystemRefusalText, TheRunFileSystemsRefusalsKeepTheirOwnWords) {
  DiskBuilder one(40);
  one.addFile("ONE", pattern(10, 1));
  DiskBuilder full(20);
  full.addFile("BIG1", pattern(65535, 1));
  full.addFile("BIG2", pattern(8192, 2));
  DiskBuilder slots(40);
  for (int k = 0; k < 128; ++k) {
    slots.addFile("F" + std::to_string(k), {});
  }
  DiskBuilder hidden(40);
  hidden.addFile("SEEN", pattern(100, 1));
  hidden.entry(3, d88build::entryAt("HIDDEN", 5, 1, 10));
  DiskBuilder shortDirectory(40);
  shortDirectory.shortenSector(1, 4, 100);
  const Bytes data = pattern(70000, 3);
  struct Case {
    const char* what;
    Bytes disk;
    std::vector<std::pair<std::string, std::int64_t>> files;
  };
  const std::vector<Case> cases = {
      {"a name on the disk", one.build(), {{"ONE", 5}}},
      {"one name twice", one.build(), {{"TWO", 5}, {"TWO", 6}}},
      {"an empty name", one.build(), {{"", 5}}},
      {"a name too long", one.build(), {{"SEVENTEEN BYTES!!", 5}}},
      {"a dot name", one.build(), {{"..", 5}}},
      {"a control byte", one.build(), {{"A\x7F", 5}}},
      {"too large", one.build(), {{"HUGE", 65536}}},
      {"no run long enough", full.build(), {{"NEW", 3000}}},
      {"every slot in use", slots.build(), {{"NEW", 10}}},
      {"an entry past the end", hidden.build(), {{"NEW", 10}}},
      {"a directory sector short", shortDirectory.build(), {{"NEW", 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d88::ImageResult<d88::MemoryImage> image = d88::MemoryImage::fromBytes(c.disk, 0);
    ASSERT_TRUE(image.ok());
    std::vector<PutFile> puts;
    std::vector<PutItem> items;
    for (const auto& file : c.files) {
      PutFile put;
      put.name = file.first;
      put.data = data.data();
      put.size = file.second;
      puts.push_back(put);
      PutItem item;
      item.name = file.first;
      item.data = data.data();
      item.size = file.second;
      items.push_back(item);
    }
    DiskEdit edit;
    EditRefusal own = DiskEdit::load(image.value, &edit);
    std::vector<Placement> placed;
    if (own.ok()) {
      own = putFiles(&edit, puts, PutOptions(), &placed);
    }
    ASSERT_FALSE(own.ok());
    TextOf expected;
    writeRefusal(3, own, expected);

    MemoryImageAccess access(image.value);
    RunFileSystem fs(access, &image.value);
    std::vector<PutOutcome> outcomes;
    const EditResult result =
        own.what == Refusal::kUnsoundDirectory || own.what == Refusal::kHiddenEntries
            ? fs.makeDirectory("DIR", FileStamp())
            : fs.putFiles("", items, PutChoices(), &outcomes);
    ASSERT_FALSE(result.ok());
    TextOf got;
    writeEditRefusal(3, result, got);
    EXPECT_EQ(got.shown, expected.shown);
  }
}

}  // namespace
