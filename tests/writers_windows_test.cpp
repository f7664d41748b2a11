// SPDX-License-Identifier: MIT
// The Windows half of the writers' tests of one system: symbolic links need a privilege there,
// and there are neither POSIX permission bits, file-size limits nor mount namespaces; the file's
// identity is its bytes alone (no inode that a test can compare). And what only Windows has:
// paths of many spellings, files held open without sharing, device names, a command line in
// UTF-16 whose wildcards the program expands itself, and a manifest in each program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include "host/image_update.h"
#include "tests/writers_test.h"

namespace d88writerstest {

void expectSameFile(const Snapshot&, const Snapshot&) {}

namespace {

std::wstring wide(const std::string& text) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(count > 0 ? count - 1 : 0), L'\0');
  if (count > 1) {
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], count);
  }
  return out;
}

std::string narrow(const std::wstring& text) {
  const int count = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(count > 0 ? count - 1 : 0), '\0');
  if (count > 1) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], count, nullptr, nullptr);
  }
  return out;
}

// Writes `bytes` as the file `path` (UTF-8), through the wide call, as a user's file of any name.
bool writeWide(const std::string& path, const Bytes& bytes) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
      written == bytes.size();
  return CloseHandle(file) != 0 && ok;
}

// The 8.3 name Windows gives `path`, or "" when the file system gives none other than the name.
std::string shortName(const std::string& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetShortPathNameW(wide(path).c_str(), buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return "";
  }
  const std::string found = narrow(buffer);
  return found == path ? "" : found;
}

std::string upperCase(const std::string& text) {
  std::wstring units = wide(text);
  for (wchar_t& unit : units) {
    unit = static_cast<wchar_t>(std::towupper(unit));
  }
  return narrow(units);
}

// The stored name of entry `slot` of image 0's directory (track 1), as bytes, ended by 0x0D.
std::string storedName(const Bytes& image, int slot) {
  const DiskBuilder layout(80);
  const long sector = layout.dataOffset(1, 1 + slot / 8);
  std::string name;
  for (int k = 0; k < 16; ++k) {
    const auto byte = image[static_cast<std::size_t>(sector + 32 * (slot % 8) + 1 + k)];
    if (byte == 0x0D) {
      break;
    }
    name += static_cast<char>(byte);
  }
  return name;
}

}  // namespace

TEST(Writers, ALinkIsFollowedAndThePermissionsKept) {
  GTEST_SKIP() << "POSIX only: permission bits (ALinkAsTheImageIsFollowed covers links here)";
}

TEST(Writers, AListingThatCannotBeWrittenLeavesTheImage) {
  GTEST_SKIP() << "POSIX only: /dev/full";
}

TEST(Writers, AFailedWriteLeavesTheOldImage) {
  GTEST_SKIP() << "POSIX only: file-size limits";
}

TEST(Writers, AFullFileSystemLeavesTheOldImage) {
  GTEST_SKIP() << "POSIX only: mount namespaces";
}

// One image reached by two spellings of its path at once: the lock is the file's, so neither
// change is lost. (A D: alias made with subst, and case beyond ASCII, meet the same lock; Wine
// makes neither here.)
TEST(Writers, TheLockIsTheFilesWhateverItsPathsSpelling) {
  ScratchDir dir;
  const std::string image = dir.path() + "\\LONGIMAGENAME.d88";
  ASSERT_TRUE(d88build::writeFile(image, DiskBuilder(80).build()));
  struct Case {
    const char* what;
    std::string first;
    std::string second;
  };
  std::vector<Case> cases = {{"\\\\?\\ and the plain path", "\\\\?\\" + image, image},
                             {"a path in another case", upperCase(image), image}};
  const std::string brief = shortName(image);
  if (!brief.empty()) {
    cases.push_back({"the 8.3 name and the long one", brief, image});
  }
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\A", pattern(5000, 1)));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\B", pattern(7000, 2)));
  for (const Case& c : cases) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
      ASSERT_TRUE(d88build::writeFile(image, DiskBuilder(80).build()));
      RunResult a;
      RunResult b;
      std::thread first([&] { a = run(D88PUT_PATH, "d88put", {"-q", c.first, "A"}, dir.path()); });
      std::thread second([&] {
        b = run(D88PUT_PATH, "d88put", {"-q", c.second, "B"}, dir.path());
      });
      first.join();
      second.join();
      EXPECT_EQ(a.status, 0) << a.err;
      EXPECT_EQ(b.status, 0) << b.err;
      const auto files = extracted(image);
      EXPECT_EQ(files.count("A"), 1u) << "a change was lost";
      EXPECT_EQ(files.count("B"), 1u) << "a change was lost";
    }
  }
  if (brief.empty()) {
    std::printf("note: the drive gives no 8.3 names here; that spelling is not tried\n");
  }
  EXPECT_EQ(strayFiles(dir.path(), {"LONGIMAGENAME.d88", "A", "B"}), std::vector<std::string>{});
}

// A writer that dies holding the lock leaves none behind: the next writer goes on at once, also
// one that was waiting for it. The lock is taken here by the writers' own ImageUpdate on a thread
// that then ends without letting go, as a killed writer's would, the object kept open as a waiting
// writer's is.
TEST(Writers, ALockLeftByAWriterThatDiedIsNoLock) {
  ScratchDir dir;
  const std::string image = dir.path() + "\\IMAGE";
  ASSERT_TRUE(d88build::writeFile(image, DiskBuilder(80).build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\A", pattern(100, 1)));
  ImageUpdate held;
  UpdateStatus taken;
  std::thread died([&] { taken = held.open(image.c_str(), 1000); });
  died.join();
  ASSERT_TRUE(taken.ok());
  const RunResult r = run(D88PUT_PATH, "d88put", {"-q", "IMAGE", "A"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(extracted(image).count("A"), 1u);
}

// A symbolic link as IMAGE is followed: the file it leads to gets the change, the link stays.
TEST(Writers, ALinkAsTheImageIsFollowed) {
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\real.d88", DiskBuilder(80).build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\A", pattern(100, 1)));
  const std::wstring link = wide(dir.path() + "\\link.d88");
  if (!CreateSymbolicLinkW(link.c_str(), wide(dir.path() + "\\real.d88").c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "the system makes no symbolic link here (it needs a privilege or "
                    "developer mode); error "
                 << GetLastError();
  }
  if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES ||
      readBytes(dir.path() + "\\link.d88") != readBytes(dir.path() + "\\real.d88")) {
    GTEST_SKIP() << "the symbolic link made here leads nowhere (Wine 8 makes none that works)";
  }
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {D88PUT_PATH, "d88put", {"-q", "link.d88", "A"}},
      {D88FORMAT_PATH, "d88format", {"-f", "-L", "NEW", "link.d88"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run(c.program, c.name, c.args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const auto entries = dir.entries();
    EXPECT_EQ(entries.at("link.d88"), "<link>") << "the link was replaced by a file";
  }
  const Bytes real = readBytes(dir.path() + "\\real.d88");
  ASSERT_GE(real.size(), 4u);
  EXPECT_EQ(std::string(real.begin(), real.begin() + 4), std::string("NEW\0", 4));
}

// An image another program holds open without sharing it, a directory and a device's name are
// each called what they are, and nothing is changed.
TEST(Writers, AnImageInUseADirectoryOrADeviceIsNamedSo) {
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\IMAGE", DiskBuilder(80).build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\A", pattern(100, 1)));
  ASSERT_TRUE(d88test::makeDirectory(dir.path() + "\\DIR"));
  const Snapshot before = snapshot(dir.path() + "\\IMAGE");
  struct Case {
    DWORD share;  // how the other program holds IMAGE open, or ~0 for not at all
    const char* program;
    const char* name;
    std::vector<std::string> args;
    const char* err;
  };
  const DWORD none = ~DWORD{0};
  const std::vector<Case> cases = {
      {FILE_SHARE_READ,
       D88PUT_PATH,
       "d88put",
       {"-q", "IMAGE", "A"},
       "d88put: cannot write 'IMAGE': it is in use by another program; the image is as it was\n"},
      {0,
       D88PUT_PATH,
       "d88put",
       {"-q", "IMAGE", "A"},
       "d88put: 'IMAGE' is in use by another program; close it there and try again\n"},
      {FILE_SHARE_READ | FILE_SHARE_WRITE,
       D88FORMAT_PATH,
       "d88format",
       {"-f", "IMAGE"},
       "d88format: 'IMAGE' is in use by another program; close it there and try again\n"},
      {none, D88PUT_PATH, "d88put", {"-q", "DIR", "A"}, "d88put: 'DIR' is not a regular file\n"},
      {none, D88FORMAT_PATH, "d88format", {"DIR"}, "d88format: 'DIR' is not a regular file\n"},
      {none,
       D88FORMAT_PATH,
       "d88format",
       {"-f", "DIR"},
       "d88format: 'DIR' is not a regular file\n"},
      {none, D88RM_PATH, "d88rm", {"NUL", "A"}, "d88rm: 'NUL' is a device name, not a file\n"},
      {none,
       D88PUT_PATH,
       "d88put",
       {"IMAGE", "con.txt"},
       "d88put: 'con.txt' is a device name, not a file\n"},
      {none,
       D88FORMAT_PATH,
       "d88format",
       {"-f", "AUX.d88"},
       "d88format: 'AUX.d88' is a device name, not a file\n"},
      {none,
       D88FORMAT_PATH,
       "d88format",
       {"nul"},
       "d88format: 'nul' is a device name, not a file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.back() + " " + std::to_string(c.share));
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.share != none) {
      held = CreateFileW(wide(dir.path() + "\\IMAGE").c_str(), GENERIC_READ, c.share, nullptr,
                         OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    const RunResult r = run(c.program, c.name, c.args, dir.path());
    if (held != INVALID_HANDLE_VALUE) {
      CloseHandle(held);
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    expectUnchanged(before, dir.path() + "\\IMAGE");
    EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "A", "DIR"}), std::vector<std::string>{});
  }
}

// An image whose name is as long as a name can be (255 characters) is written beside all the
// same: the temporary file's name does not grow with it.
TEST(Writers, ImagesWithTheLongestNamesCanBeWritten) {
  ScratchDir dir;
  for (std::size_t length : {238u, 239u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'L') + ".d88";
    ASSERT_TRUE(d88build::writeFile(dir.path() + "\\A", pattern(100, 1)));
    const RunResult made = run(D88FORMAT_PATH, "d88format", {name}, dir.path());
    EXPECT_EQ(made.status, 0) << made.err;
    const RunResult put = run(D88PUT_PATH, "d88put", {"-q", name, "A"}, dir.path());
    EXPECT_EQ(put.status, 0) << put.err;
    const RunResult again = run(D88FORMAT_PATH, "d88format", {"-f", name}, dir.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(strayFiles(dir.path(), {name, "A"}), std::vector<std::string>{});
    DeleteFileW(wide(dir.path() + "\\" + name).c_str());
  }
}

// Disk names and file names come as UTF-16 and are stored in Shift_JIS, the characters Windows'
// converter refuses (〜 − ‖ — ¢ £ ¬) as iconv stores them; a name that has no Shift_JIS is
// refused without a word of UTF-8.
TEST(Writers, NamesAreStoredInShiftJis) {
  const std::string table =
      "\xE3\x80\x9C\xE2\x88\x92\xE2\x80\x96\xE2\x80\x94\xC2\xA2\xC2\xA3\xC2\xAC";
  const std::string tableSjis = "\x81\x60\x81\x7C\x81\x61\x81\x5C\x81\x91\x81\x92\x81\xCA";
  struct Case {
    std::string name;
    int status;
    std::string stored;  // the header's name bytes, or the message
  };
  const std::vector<Case> diskNames = {
      {"\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88", 0, "\x83\x5C\x83\x74\x83\x67"},  // ソフト
      {"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5"
       "\xAD\x97",
       0, "\x8A\xBF\x8E\x9A\x8A\xBF\x8E\x9A\x8A\xBF\x8E\x9A\x8A\xBF\x8E\x9A"},  // 漢字 four times:
                                                                                // 16 bytes
      {table, 0, tableSjis},
      {"\xC3\xA9", 1,
       "d88format: the disk name '\xC3\xA9' has a character Shift_JIS lacks\n"
       "Try 'd88format --help' for more information.\n"},
  };
  for (const Case& c : diskNames) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const RunResult r = run(D88FORMAT_PATH, "d88format", {"-L", c.name, "IMAGE"}, dir.path());
    EXPECT_EQ(r.status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(r.err, c.stored);
      EXPECT_EQ(dir.entries().size(), 0u);
      continue;
    }
    EXPECT_EQ(r.err, "");
    const Bytes made = readBytes(dir.path() + "\\IMAGE");
    ASSERT_GE(made.size(), 17u);
    EXPECT_EQ(std::string(made.begin(), made.begin() + 17),
              c.stored + std::string(17 - c.stored.size(), '\0'));
  }
  const std::vector<Case> fileNames = {
      {table + "AB", 0, tableSjis + "AB"},                  // 16 bytes: the longest name
      {"\xE3\x82\xBD\xE3\x80\x9C", 0, "\x83\x5C\x81\x60"},  // ソ〜
      {"\xC3\xA9.TXT", 1,
       "d88put: cannot store the name '\xC3\xA9.TXT': it has a character Shift_JIS lacks\n"},
  };
  for (const Case& c : fileNames) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "\\IMAGE", DiskBuilder(80).build()));
    ASSERT_TRUE(writeWide(dir.path() + "\\" + c.name, pattern(10, 1)));
    const RunResult r = run(D88PUT_PATH, "d88put", {"-q", "IMAGE", c.name}, dir.path());
    EXPECT_EQ(r.status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(r.err, c.stored);
      continue;
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(storedName(readBytes(dir.path() + "\\IMAGE"), 0), c.stored);
  }
}

// Messages name host paths as the listing names files where they are read from a pipe: in the
// Shift_JIS bytes (a path without them in its UTF-8). (On a console they go through the console's
// UTF-16 call; the tests have no console to read.)
TEST(Writers, MessagesNameHostPathsInTheListingsBytes) {
  const std::string so = "\xE3\x82\xBD";  // ソ, whose Shift_JIS 83 5C ends in the byte of '\\'
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {D88PUT_PATH,
       "d88put",
       {so + ".d88", "A"},
       "d88put: cannot open '\x83\x5C.d88': No such file or directory\n"},
      {D88PUT_PATH,
       "d88put",
       {"IMAGE", so + ".TXT"},
       "d88put: cannot read '\x83\x5C.TXT': No such file or directory\n"},
      {D88FORMAT_PATH, "d88format", {"IMAGE"}, "d88format: 'IMAGE' exists; -f replaces it\n"},
      {D88FORMAT_PATH,
       "d88format",
       {so + "\\" + so + ".d88"},
       "d88format: cannot write '\x83\x5C\\\x83\x5C.d88': No such file or directory\n"},
      {D88RM_PATH,
       "d88rm",
       {"\xC3\xA9.d88", "A"},
       "d88rm: cannot open '\xC3\xA9.d88': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.args[0]);
    ScratchDir dir;
    ASSERT_TRUE(d88build::writeFile(dir.path() + "\\IMAGE", DiskBuilder(80).build()));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "\\A", pattern(10, 1)));
    const RunResult r = run(c.program, c.name, c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// The programs expand `*` and `?` in FILE operands themselves, as Windows leaves it to them; an
// IMAGE pattern must match exactly one file.
TEST(Writers, WildcardsAreExpandedByThePrograms) {
  ScratchDir dir;
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\ONE.d88", DiskBuilder(80).build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\TWO.d88", DiskBuilder(80).build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\A.TXT", pattern(10, 1)));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\B.TXT", pattern(20, 2)));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "\\C1.BAS", pattern(30, 3)));
  const RunResult put =
      run(D88PUT_PATH, "d88put", {"-q", "ONE.d88", "*.TXT", "C?.BAS"}, dir.path());
  EXPECT_EQ(put.status, 0) << put.err;
  const auto files = extracted(dir.path() + "\\ONE.d88");
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(files.count("A.TXT"), 1u);
  EXPECT_EQ(files.count("B.TXT"), 1u);
  EXPECT_EQ(files.count("C1.BAS"), 1u);
  const RunResult one = run(D88RM_PATH, "d88rm", {"O*.d88", "A.TXT"}, dir.path());
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(extracted(dir.path() + "\\ONE.d88").count("A.TXT"), 0u);
  const Snapshot before = snapshot(dir.path() + "\\TWO.d88");
  const RunResult two = run(D88PUT_PATH, "d88put", {"*.d88", "A.TXT"}, dir.path());
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "d88put: '*.d88' matches 2 files: IMAGE names one\n");
  expectUnchanged(before, dir.path() + "\\TWO.d88");
  // A NAME on the disk is a pattern of the disk's names, never expanded on the host.
  const RunResult rm = run(D88RM_PATH, "d88rm", {"ONE.d88", "*.TXT"}, dir.path());
  EXPECT_EQ(rm.status, 0) << rm.err;
  EXPECT_EQ(extracted(dir.path() + "\\ONE.d88").size(), 1u);
}

// Ctrl+C removes the temporary file a writer or d88conv is writing: the image (or OUT) is then as
// it was, and no .d88- file is left behind. (Ctrl+Break and closing the console go to the same
// handler; Wine 8 can't send Ctrl+Break, its GenerateConsoleCtrlEvent refuses it.) The files are
// large (45 MB), so that the event can land while the new file is written and flushed; a run that
// finishes first is tried again, and a program never caught says so as the test's skip reason.
TEST(Writers, CtrlCRemovesTheTemporaryFile) {
  Bytes big = DiskBuilder(80).build();
  const Bytes filler = DiskBuilder(164).build();
  while (big.size() + filler.size() < 45000000u) {
    big.insert(big.end(), filler.begin(), filler.end());
  }
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {D88PUT_PATH, "d88put", {"-q", "-r", "-i", "0", "IMAGE", "A"}},
      {D88MV_PATH, "d88mv", {"-i", "0", "IMAGE", "A", "B"}},
      {D88CONV_PATH, "d88conv", {"-f", "IN", "IMAGE"}},
      {D88CONV_PATH, "d88conv", {"IN", "NEW"}},
  };
  int caught = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.args.back());
    ScratchDir dir;
    DiskBuilder withA(80);
    withA.addFile("A", pattern(100, 1));
    Bytes image = withA.build();
    image.insert(image.end(), big.begin() + static_cast<long>(DiskBuilder(80).build().size()),
                 big.end());
    ASSERT_TRUE(d88build::writeFile(dir.path() + "\\IMAGE", image));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "\\IN", big));
    ASSERT_TRUE(d88build::writeFile(dir.path() + "\\A", pattern(200, 2)));
    const Snapshot before = snapshot(dir.path() + "\\IMAGE");
    RunOptions stop;
    stop.signal = 2;           // SIGINT: Ctrl+C
    stop.signalOnEntry = ".";  // the temporary file, whatever its name
    for (int attempt = 0; attempt < 5; ++attempt) {
      const RunResult r = run(c.program, c.name, c.args, dir.path(), stop);
      const auto entries = dir.entries();
      const bool stopped = r.signal != 0 && readBytes(dir.path() + "\\IMAGE") == before.bytes &&
                           entries.count("NEW") == 0;
      EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "IN", "A", "NEW"}), std::vector<std::string>{})
          << "a temporary file was left behind";
      if (entries.count("NEW") != 0) {
        EXPECT_TRUE(entries.at("NEW") == d88test::asString(big)) << "OUT is not whole";
      }
      if (stopped) {
        ++caught;
        break;
      }
      // Finished before the event landed: the next try starts from the old files.
      ASSERT_TRUE(d88build::writeFile(dir.path() + "\\IMAGE", image));
      DeleteFileW(wide(dir.path() + "\\NEW").c_str());
    }
  }
  if (caught < static_cast<int>(cases.size())) {
    GTEST_SKIP() << (cases.size() - static_cast<std::size_t>(caught)) << " of " << cases.size()
                 << " programs finished every run before the console event reached them";
  }
}

// Every program carries the manifest that makes it long-path aware. Wine does not enforce the
// limit of 260 characters, so the test reads the manifest out of each program instead.
TEST(Programs, CarryALongPathAwareManifest) {
  for (const char* program : {D88FORMAT_PATH, D88PUT_PATH, D88RM_PATH, D88MV_PATH, D88EXTRACT_PATH,
                              D88INFO_PATH, D88CP_PATH, D88CONV_PATH}) {
    SCOPED_TRACE(program);
    const HMODULE module = LoadLibraryExW(
        wide(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    std::string manifest;
    if (found != nullptr) {
      const HGLOBAL loaded = LoadResource(module, found);
      const char* text = static_cast<const char*>(LockResource(loaded));
      manifest.assign(text, SizeofResource(module, found));
    }
    FreeLibrary(module);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                            "WindowsSettings\">true</longPathAware>"),
              std::string::npos)
        << "no long-path-aware manifest";
  }
}

TEST(Writers, MessagesSayWhatIsWrong) {
  GTEST_SKIP() << "POSIX only: FIFOs and device nodes";
}

}  // namespace d88writerstest
