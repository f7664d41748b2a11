// SPDX-License-Identifier: MIT
// What a writer does to the file it replaces, on POSIX systems: only a regular file of one name
// the user may write is replaced, and the new file keeps its owner, group, mode, extended
// attributes and ACLs; names at the system's limit, file systems without hard links or owners
// (FAT through FUSE), a stop signal after the rename, and the flush before it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/writers_test.h"

namespace d88writerstest {
namespace {

// Runs `program` as the user nobody (65534) with no groups, through setpriv.
RunResult runAsNobody(const std::string& setpriv, const char* program,
                      const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
  all.insert(all.end(), args.begin(), args.end());
  RunOptions options;
  options.timeLimit = 60;
  return run(setpriv.c_str(), "setpriv", all, cwd, options);
}

// How a writer runs under strace: not under D88_TEST_WRAPPER, another tracer, and without an
// instrumented build's leak check, which can't run under a tracer.
RunOptions underTracer() {
  RunOptions options;
  options.useWrapper = false;
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment = {
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
  return options;
}

// Every extended attribute of `path` (the ACLs among them): name -> value.
std::map<std::string, std::string> attributesOf(const std::string& path) {
  std::map<std::string, std::string> found;
  char names[4096];
  const ssize_t length = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < length;) {
    const std::string name = names + at;
    at += static_cast<ssize_t>(name.size()) + 1;
    char value[4096];
    const ssize_t size = getxattr(path.c_str(), name.c_str(), value, sizeof value);
    found[name] = size < 0 ? "<unreadable>" : std::string(value, static_cast<std::size_t>(size));
  }
  return found;
}

// The commands that replace the image `IMAGE` in the directory they run in (with a host file
// `IN` beside it), one of each writer, and d88conv -f writing over it from `SOURCE`.
struct Replacing {
  const char* program;
  const char* name;
  std::vector<std::string> args;
};

std::vector<Replacing> replacingCommands() {
  return {{D88PUT_PATH, "d88put", {"-q", "IMAGE", "IN"}},
          {D88RM_PATH, "d88rm", {"IMAGE", "GAME.BAS"}},
          {D88MV_PATH, "d88mv", {"IMAGE", "GAME.BAS", "OTHER.BAS"}},
          {D88FORMAT_PATH, "d88format", {"-f", "IMAGE"}},
          {D88CONV_PATH, "d88conv", {"-f", "SOURCE", "IMAGE"}}};
}

// A directory for one command: IMAGE with a file on it, IN to put, SOURCE for d88conv.
void prepare(const ScratchDir& dir) {
  DiskBuilder disk(80);
  disk.addFile("GAME.BAS", pattern(300, 1));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IMAGE", disk.build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/SOURCE", DiskBuilder(80).build()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/IN", pattern(100, 2)));
}

// A node of each kind that is no regular file, made at `path`; false when this one can't be
// made here (a device needs root).
bool makeNode(const std::string& kind, const std::string& path) {
  if (kind == "fifo") {
    return mkfifo(path.c_str(), 0644) == 0;
  }
  if (kind == "device") {
    return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
  }
  if (kind == "directory") {
    return mkdir(path.c_str(), 0755) == 0;
  }
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (s < 0 || path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool made = bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return made;
}

}  // namespace

// A FIFO, a device node, a socket or a directory, named directly or through a symbolic link, is
// never replaced (nor opened, so nothing waits) by any writer, as an image, an OUT or d88put's
// FILE: "'X' is not a regular file", and nothing in the directory changes.
TEST(ReplacedFile, OnlyARegularFileIsReplaced) {
  for (const std::string kind : {"fifo", "device", "socket", "directory"}) {
    for (const bool throughLink : {false, true}) {
      ScratchDir dir;
      prepare(dir);
      if (!makeNode(kind, dir.path() + "/node")) {
        EXPECT_EQ(kind, "device") << "can't make a " << kind << ": " << std::strerror(errno);
        continue;  // a device node needs root; the other kinds are still tried
      }
      const std::string x = throughLink ? "link" : "node";
      if (throughLink) {
        ASSERT_EQ(symlink("node", (dir.path() + "/link").c_str()), 0);
      }
      const std::vector<Replacing> commands = {{D88CONV_PATH, "d88conv", {"-f", "SOURCE", x}},
                                               {D88FORMAT_PATH, "d88format", {"-f", x}},
                                               {D88FORMAT_PATH, "d88format", {x}},
                                               {D88PUT_PATH, "d88put", {x, "IN"}},
                                               {D88RM_PATH, "d88rm", {x, "GAME.BAS"}},
                                               {D88MV_PATH, "d88mv", {x, "GAME.BAS", "NEW.BAS"}},
                                               {D88PUT_PATH, "d88put", {"IMAGE", x}}};
      for (const Replacing& c : commands) {
        const auto before = dir.entries();
        RunOptions options;
        options.timeLimit = 60;
        const RunResult r = run(c.program, c.name, c.args, dir.path(), options);
        const std::string what = std::string(c.name) + " " + c.args.front() + " on a " + kind +
                                 (throughLink ? " through a link" : "");
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, std::string(c.name) + ": '" + x + "' is not a regular file\n") << what;
        EXPECT_TRUE(dir.entries() == before) << what;
      }
    }
  }
}

// As root: an image of nobody:nogroup, mode 640, with an extended attribute and an ACL, stays
// all that when each writer replaces it (today's writers made it root's, and lost the ACL).
TEST(ReplacedFile, TheNewFileKeepsOwnerGroupModeAttributesAndAcls) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to give the image to another user";
  }
  const std::string setfacl = d88test::findProgram("setfacl");
  for (const Replacing& c : replacingCommands()) {
    ScratchDir dir;
    prepare(dir);
    const std::string image = dir.path() + "/IMAGE";
    ASSERT_EQ(chown(image.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(image.c_str(), 0640), 0);
    if (setxattr(image.c_str(), "user.origin", "tape 3", 6, 0) != 0) {
      GTEST_SKIP() << "the test's file system takes no user extended attributes: "
                   << std::strerror(errno);
    }
    if (setfacl.empty()) {
      GTEST_SKIP() << "needs setfacl (apt-get install acl) to give the image an ACL";
    }
    RunOptions plain;
    plain.useWrapper = false;
    const RunResult acl =
        run(setfacl.c_str(), "setfacl", {"-m", "u:1:rw", "IMAGE"}, dir.path(), plain);
    if (acl.status != 0) {
      GTEST_SKIP() << "the test's file system takes no ACL: " << acl.err;
    }
    struct stat before {};
    ASSERT_EQ(stat(image.c_str(), &before), 0);
    const std::map<std::string, std::string> attributes = attributesOf(image);
    ASSERT_EQ(attributes.count("system.posix_acl_access"), 1u);
    const RunResult r = run(c.program, c.name, c.args, dir.path());
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    struct stat after {};
    ASSERT_EQ(stat(image.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << c.name << " did not replace the file";
    EXPECT_EQ(after.st_uid, 65534u) << c.name;
    EXPECT_EQ(after.st_gid, 65534u) << c.name;
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << c.name;
    EXPECT_TRUE(attributesOf(image) == attributes) << c.name;
    EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "SOURCE", "IN"}), std::vector<std::string>{});
  }
}

// As a user (nobody): an image it can't keep the owner of (root's, but writable to all), one it
// owns but made read-only (0444), and one in a directory it can't write are each refused before
// anything is written or listed, naming why, and stay as they were; so is d88conv's read-only
// OUT. A dry run (-n) is refused the same way: the owner and the directory are known as soon as
// the file is opened.
TEST(ReplacedFile, AUserIsRefusedWhatItCannotReplaceAsItIs) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to make files of two users";
  }
  const std::string setpriv = d88test::findProgram("setpriv");
  if (setpriv.empty()) {
    GTEST_SKIP() << "needs setpriv (apt-get install util-linux) to run a writer as nobody";
  }
  struct Case {
    const char* name;
    const char* folder;  // "open" (1777) or "." (root's, 0755)
    uid_t owner;
    mode_t mode;
    const char* program;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string kept = "; the image is as it was\n";
  const std::vector<Case> cases = {
      {"d88put",
       "open",
       0,
       0666,
       D88PUT_PATH,
       {"open/IMAGE", "IN"},
       "d88put: cannot write 'open/IMAGE': its owner and group (0:0) can't be kept: Operation "
       "not permitted" +
           kept},
      {"d88rm",
       "open",
       0,
       0666,
       D88RM_PATH,
       {"open/IMAGE", "GAME.BAS"},
       "d88rm: cannot write 'open/IMAGE': its owner and group (0:0) can't be kept: Operation "
       "not permitted" +
           kept},
      {"d88put",
       "open",
       65534,
       0444,
       D88PUT_PATH,
       {"open/IMAGE", "IN"},
       "d88put: 'open/IMAGE' is not writable: Permission denied\n"},
      {"d88format",
       "open",
       65534,
       0444,
       D88FORMAT_PATH,
       {"-f", "open/IMAGE"},
       "d88format: 'open/IMAGE' is not writable: Permission denied\n"},
      {"d88conv",
       "open",
       65534,
       0444,
       D88CONV_PATH,
       {"-f", "SOURCE", "open/IMAGE"},
       "d88conv: 'open/IMAGE' is not writable: Permission denied\n"},
      {"d88mv",
       ".",
       65534,
       0644,
       D88MV_PATH,
       {"IMAGE", "GAME.BAS", "NEW.BAS"},
       "d88mv: cannot write 'IMAGE': Permission denied: the directory it is in must be writable" +
           kept},
      {"d88format",
       ".",
       65534,
       0644,
       D88FORMAT_PATH,
       {"-f", "IMAGE"},
       "d88format: cannot write 'IMAGE': Permission denied: the directory it is in must be "
       "writable\n"},
      {"d88put -n",
       "open",
       0,
       0666,
       D88PUT_PATH,
       {"-n", "open/IMAGE", "IN"},
       "d88put: cannot write 'open/IMAGE': its owner and group (0:0) can't be kept: Operation "
       "not permitted" +
           kept},
      {"d88format -n",
       "open",
       0,
       0666,
       D88FORMAT_PATH,
       {"-n", "-f", "open/IMAGE"},
       "d88format: cannot write 'open/IMAGE': its owner and group (0:0) can't be kept: "
       "Operation not permitted\n"},
      {"d88conv -n",
       "open",
       0,
       0666,
       D88CONV_PATH,
       {"-n", "-f", "SOURCE", "open/IMAGE"},
       "d88conv: cannot write 'open/IMAGE': its owner and group (0:0) can't be kept: Operation "
       "not permitted\n"},
      {"d88mv -n",
       ".",
       65534,
       0644,
       D88MV_PATH,
       {"-n", "IMAGE", "GAME.BAS", "NEW.BAS"},
       "d88mv: cannot write 'IMAGE': Permission denied: the directory it is in must be writable" +
           kept},
      {"d88put -n",
       ".",
       65534,
       0644,
       D88PUT_PATH,
       {"-n", "IMAGE", "IN"},
       "d88put: cannot write 'IMAGE': Permission denied: the directory it is in must be writable" +
           kept},
      {"d88put",
       ".",
       65534,
       0644,
       D88PUT_PATH,
       {"IMAGE", "IN"},
       "d88put: cannot write 'IMAGE': Permission denied: the directory it is in must be writable" +
           kept},
      {"d88conv -n",
       ".",
       65534,
       0644,
       D88CONV_PATH,
       {"-n", "-f", "SOURCE", "IMAGE"},
       "d88conv: cannot write 'IMAGE': Permission denied: the directory it is in must be "
       "writable\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    prepare(dir);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir.path() + "/open").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir.path() + "/open").c_str(), 01777), 0);
    const std::string image = dir.path() + "/" + c.folder + "/IMAGE";
    if (std::string(c.folder) != ".") {
      ASSERT_EQ(rename((dir.path() + "/IMAGE").c_str(), image.c_str()), 0);
    }
    ASSERT_EQ(chown(image.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(image.c_str(), c.mode), 0);
    const RunResult can = runAsNobody(setpriv, c.program, {"--version"}, dir.path());
    if (can.status != 0) {
      GTEST_SKIP() << "nobody can't run the built programs here: " << can.err;
    }
    const Snapshot before = snapshot(image);
    const auto entries = d88test::listDirectory(dir.path() + "/open");
    const RunResult r = runAsNobody(setpriv, c.program, c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.name << " " << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << c.name << ": listed before refusing";
    expectUnchanged(before, image);
    EXPECT_TRUE(d88test::listDirectory(dir.path() + "/open") == entries) << c.err;
    EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "SOURCE", "IN", "open"}),
              std::vector<std::string>{});
  }
}

// An image with a second name (a hard link) is refused by every writer, saying so and what to
// do: a new file renamed into place would leave the other name on the old bytes.
TEST(ReplacedFile, AFileOfSeveralNamesIsRefused) {
  for (const Replacing& c : replacingCommands()) {
    ScratchDir dir;
    prepare(dir);
    ASSERT_EQ(link((dir.path() + "/IMAGE").c_str(), (dir.path() + "/OTHER").c_str()), 0);
    const Snapshot before = snapshot(dir.path() + "/IMAGE");
    const RunResult r = run(c.program, c.name, c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, std::string(c.name) +
                         ": 'IMAGE' has 2 names (hard links): a new file in its place would "
                         "leave the others on the old one; copy it to a file of its own first\n");
    expectUnchanged(before, dir.path() + "/IMAGE");
    EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "OTHER", "SOURCE", "IN"}),
              std::vector<std::string>{});
  }
}

// An image whose name is as long as the system allows (255 bytes), or nearly, is written in
// place and made anew: the temporary file's name is never longer than that.
TEST(ReplacedFile, NamesAtTheSystemsLimitAreWritten) {
  for (const std::size_t length : {250u, 255u}) {
    ScratchDir dir;
    prepare(dir);
    const std::string name(length, 'n');
    ASSERT_EQ(rename((dir.path() + "/IMAGE").c_str(), (dir.path() + "/" + name).c_str()), 0);
    const RunResult put = run(D88PUT_PATH, "d88put", {"-q", name, "IN"}, dir.path());
    EXPECT_EQ(put.status, 0) << length << ": " << put.err;
    EXPECT_EQ(extracted(dir.path() + "/" + name).count("IN"), 1u) << length;
    const RunResult made = run(D88FORMAT_PATH, "d88format", {"m" + name.substr(1)}, dir.path());
    EXPECT_EQ(made.status, 0) << length << ": " << made.err;
    EXPECT_EQ(strayFiles(dir.path(), {name, "m" + name.substr(1), "SOURCE", "IN"}),
              std::vector<std::string>{});
  }
}

// d88format -f follows a link that leads nowhere to make the file it names (the link stays a
// link), and replaces a file too large to be an image without reading it.
TEST(ReplacedFile, D88formatReplacesWhatTheNameLeadsTo) {
  ScratchDir dir;
  ASSERT_EQ(symlink("made.d88", (dir.path() + "/link.d88").c_str()), 0);
  const RunResult linked = run(D88FORMAT_PATH, "d88format", {"-f", "link.d88"}, dir.path());
  EXPECT_EQ(linked.status, 0) << linked.err;
  const auto entries = dir.entries();
  EXPECT_EQ(entries.at("link.d88"), "<link>");
  EXPECT_EQ(entries.at("made.d88").size(), 348848u);
  const std::string big = dir.path() + "/big";
  const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 70 * 1024 * 1024), 0);
  close(fd);
  const RunResult replaced = run(D88FORMAT_PATH, "d88format", {"-f", "big"}, dir.path());
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(readBytes(big).size(), 348848u);
}

// A new file of d88format's gets the permission bits 0666 less the umask.
TEST(ReplacedFile, ANewImageGetsTheModeTheUmaskLeaves) {
  for (const int mask : {022, 027, 002, 077}) {
    ScratchDir dir;
    RunOptions options;
    options.umask = mask;
    const RunResult r = run(D88FORMAT_PATH, "d88format", {"new.d88"}, dir.path(), options);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat made {};
    ASSERT_EQ(stat((dir.path() + "/new.d88").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, static_cast<mode_t>(0666 & ~mask)) << "umask " << mask;
  }
}

// Traced with strace: the new file is flushed (fsync) before it takes the name (rename, or link
// for a new file), so that a crash can't leave the name on a file of no bytes; and a SIGTERM
// that reaches the run as the rename is made (injected by strace) no longer kills a run whose
// change is in place: it finishes, lists what it did, and exits 0.
TEST(ReplacedFile, TheFileIsFlushedBeforeTheRenameAndAStopAfterItEndsNoRun) {
  const std::string strace = d88test::findProgram("strace");
  if (strace.empty()) {
    GTEST_SKIP() << "needs strace (apt-get install strace) to trace the writers' system calls";
  }
  const RunOptions plain = underTracer();
  const std::vector<Replacing> commands = {{D88PUT_PATH, "d88put", {"IMAGE", "IN"}},
                                           {D88MV_PATH, "d88mv", {"IMAGE", "GAME.BAS", "NEW.BAS"}},
                                           {D88FORMAT_PATH, "d88format", {"-f", "IMAGE"}},
                                           {D88FORMAT_PATH, "d88format", {"NEW.D88"}},
                                           {D88CONV_PATH, "d88conv", {"-f", "SOURCE", "IMAGE"}}};
  const std::string places = "rename,renameat,renameat2,link,linkat";
  for (const Replacing& c : commands) {
    ScratchDir dir;
    prepare(dir);
    std::vector<std::string> traced = {
        "-f", "-o", "LOG", "-e", "trace=fsync,fdatasync," + places, c.program};
    traced.insert(traced.end(), c.args.begin(), c.args.end());
    const RunResult r = run(strace.c_str(), "strace", traced, dir.path(), plain);
    if (r.status != 0 && r.err.find("PTRACE") != std::string::npos) {
      GTEST_SKIP() << "strace can't trace programs here: " << r.err;
    }
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    const std::string log = d88test::asString(readBytes(dir.path() + "/LOG"));
    const std::size_t flushed = log.find("fsync(");
    std::size_t placed = std::string::npos;
    for (const char* call : {"rename(", "renameat(", "renameat2(", "link(", "linkat("}) {
      placed = std::min(placed, log.find(call));
    }
    ASSERT_NE(placed, std::string::npos) << c.name << " made no rename:\n" << log;
    EXPECT_LT(flushed, placed) << c.name << " renamed its file before flushing it:\n" << log;

    ScratchDir stopped;
    prepare(stopped);
    std::vector<std::string> stopping = {"-f",
                                         "-o",
                                         "/dev/null",
                                         "-e",
                                         "trace=" + places,
                                         "-e",
                                         "inject=" + places + ":signal=SIGTERM",
                                         c.program};
    stopping.insert(stopping.end(), c.args.begin(), c.args.end());
    const RunResult s = run(strace.c_str(), "strace", stopping, stopped.path(), plain);
    EXPECT_EQ(s.signal, 0) << c.name << " died of a signal after its change";
    EXPECT_EQ(s.status, 0) << c.name << ": " << s.err;
    if (std::string(c.name) == "d88put") {
      EXPECT_NE(s.out.find("IN "), std::string::npos) << "the listing is missing: " << s.out;
    }
  }
}

// Where the file system has no hard links (link fails with EPERM, EOPNOTSUPP or ENOSYS, as on
// FAT), a new image is still made, by a rename that doesn't replace; where that fails too
// (renameat2 EINVAL), by an exclusive create of the name. The errors are injected with strace.
TEST(ReplacedFile, ANewFileIsMadeWithoutHardLinks) {
  const std::string strace = d88test::findProgram("strace");
  if (strace.empty()) {
    GTEST_SKIP() << "needs strace (apt-get install strace) to inject the file system's errors";
  }
  const RunOptions plain = underTracer();
  const std::vector<std::vector<std::string>> injections = {
      {"inject=link,linkat:error=EPERM"},
      {"inject=link,linkat:error=EOPNOTSUPP"},
      {"inject=link,linkat:error=ENOSYS"},
      {"inject=link,linkat:error=EPERM", "inject=renameat2:error=EINVAL"}};
  for (const auto& injection : injections) {
    ScratchDir dir;
    std::vector<std::string> args = {"-f", "-o", "/dev/null", "-e", "trace=link,linkat,renameat2"};
    for (const std::string& i : injection) {
      args.insert(args.end(), {"-e", i});
    }
    args.insert(args.end(), {D88FORMAT_PATH, "NEW.D88"});
    const RunResult r = run(strace.c_str(), "strace", args, dir.path(), plain);
    if (r.status != 0 && r.err.find("PTRACE") != std::string::npos) {
      GTEST_SKIP() << "strace can't trace programs here: " << r.err;
    }
    EXPECT_EQ(r.status, 0) << injection.back() << ": " << r.err;
    EXPECT_EQ(readBytes(dir.path() + "/NEW.D88").size(), 348848u) << injection.back();
    EXPECT_EQ(strayFiles(dir.path(), {"NEW.D88"}), std::vector<std::string>{});
  }
}

// On a real FAT file system (mkfs.fat, mounted through FUSE with fusefat): no hard links, no
// owners or modes of its own; every writer makes and replaces images there.
TEST(ReplacedFile, TheWritersWorkOnFat) {
  const std::string mkfs = d88test::findProgram("mkfs.fat");
  const std::string fusefat = d88test::findProgram("fusefat");
  std::string fusermount = d88test::findProgram("fusermount3");
  if (fusermount.empty()) {
    fusermount = d88test::findProgram("fusermount");
  }
  if (mkfs.empty() || fusefat.empty() || fusermount.empty()) {
    GTEST_SKIP() << "needs mkfs.fat, fusefat and fusermount (apt-get install dosfstools fusefat "
                    "fuse3)";
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "needs /dev/fuse to mount a FAT file system through FUSE";
  }
  RunOptions plain;
  plain.useWrapper = false;
  plain.timeLimit = 60;
  ScratchDir work;
  const RunResult made =
      run(mkfs.c_str(), "mkfs.fat", {"-C", "fat.img", "4096"}, work.path(), plain);
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(mkdir((work.path() + "/mnt").c_str(), 0755), 0);
  const RunResult mounted =
      run(fusefat.c_str(), "fusefat", {"-o", "rw+", "fat.img", "mnt"}, work.path(), plain);
  if (mounted.status != 0) {
    GTEST_SKIP() << "mounting the FAT file system through FUSE is refused here: " << mounted.err;
  }
  struct Unmount {
    std::string fusermount, work;
    ~Unmount() {
      RunOptions quiet;
      quiet.useWrapper = false;
      d88test::runProgram(fusermount, "fusermount", {"-u", "mnt"}, work, quiet);
    }
  } unmount{fusermount, work.path()};
  const std::string mnt = work.path() + "/mnt";
  ASSERT_TRUE(d88build::writeFile(mnt + "/IN", pattern(100, 2)));
  const std::vector<Replacing> steps = {
      {D88FORMAT_PATH, "d88format", {"IMAGE.D88"}},
      {D88PUT_PATH, "d88put", {"-q", "IMAGE.D88", "IN"}},
      {D88MV_PATH, "d88mv", {"IMAGE.D88", "IN", "MOVED"}},
      {D88CONV_PATH, "d88conv", {"--name", "FAT", "IMAGE.D88", "COPY.D88"}},
      {D88RM_PATH, "d88rm", {"COPY.D88", "MOVED"}},
      {D88FORMAT_PATH, "d88format", {"-f", "IMAGE.D88"}},
      {D88CONV_PATH, "d88conv", {"-f", "IMAGE.D88", "COPY.D88"}}};
  for (const Replacing& c : steps) {
    const RunResult r = run(c.program, c.name, c.args, mnt, plain);
    EXPECT_EQ(r.status, 0) << c.name << " " << c.args.back() << ": " << r.err;
  }
  EXPECT_EQ(readBytes(mnt + "/COPY.D88"), readBytes(mnt + "/IMAGE.D88"));
  EXPECT_EQ(strayFiles(mnt, {"IMAGE.D88", "COPY.D88", "IN"}), std::vector<std::string>{});
}

// An OUT that a writer holds (its lock taken, here by the test) is not replaced behind its back:
// d88conv -f waits for the writer, as d88format -f and the writers do, and says the file is busy
// when it never lets go, the OUT as it was. (Without the lock, a writer that renamed its new
// file over the OUT meanwhile would silently undo d88conv's, both exiting 0.)
TEST(ReplacedFile, D88convReplacesUnderTheWritersLock) {
  ScratchDir dir;
  prepare(dir);
  const std::string image = dir.path() + "/IMAGE";
  const int held = open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const Snapshot before = snapshot(image);
  RunOptions options;
  options.timeLimit = 60;
  const RunResult r = run(D88CONV_PATH, "d88conv", {"-f", "SOURCE", "IMAGE"}, dir.path(), options);
  close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "d88conv: 'IMAGE' is busy: another program is changing it; try again\n");
  expectUnchanged(before, image);
  EXPECT_EQ(strayFiles(dir.path(), {"IMAGE", "SOURCE", "IN"}), std::vector<std::string>{});
}

// In a directory whose default ACL was added after the image was made, a replaced image gets no
// ACL (the old one had none) and keeps its mode; a new file (d88format's, d88conv's new OUT) is
// made as a shell's `>` makes one there: the same ACL and mask (rw-, not the r-- of a file made
// 0600 and then given its mode).
TEST(ReplacedFile, ADirectorysDefaultAclGivesOnlyNewFilesTheirs) {
  const std::string setfacl = d88test::findProgram("setfacl");
  if (setfacl.empty()) {
    GTEST_SKIP() << "needs setfacl (apt-get install acl) to give the directory a default ACL";
  }
  RunOptions plain;
  plain.useWrapper = false;
  std::vector<Replacing> commands = replacingCommands();
  commands.push_back({D88FORMAT_PATH, "d88format", {"NEW.D88"}});
  commands.push_back({D88CONV_PATH, "d88conv", {"SOURCE", "NEW.D88"}});
  for (const Replacing& c : commands) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.back());
    ScratchDir dir;
    prepare(dir);
    const std::string image = dir.path() + "/IMAGE";
    ASSERT_EQ(chmod(image.c_str(), 0644), 0);
    const std::map<std::string, std::string> attributes = attributesOf(image);
    ASSERT_EQ(attributes.count("system.posix_acl_access"), 0u);
    const RunResult acl =
        run(setfacl.c_str(), "setfacl", {"-d", "-m", "u:1:rw", "."}, dir.path(), plain);
    if (acl.status != 0) {
      GTEST_SKIP() << "the test's file system takes no default ACL: " << acl.err;
    }
    // What a shell's `>` makes in the directory now.
    const std::string shell = dir.path() + "/SHELL";
    const int made = open(shell.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(made, 0);
    close(made);
    const RunResult r = run(c.program, c.name, c.args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat after {};
    if (c.args.back() == "NEW.D88") {
      const std::string created = dir.path() + "/NEW.D88";
      struct stat expected {};
      ASSERT_EQ(stat(shell.c_str(), &expected), 0);
      ASSERT_EQ(stat(created.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & 07777, expected.st_mode & 07777);
      EXPECT_TRUE(attributesOf(created) == attributesOf(shell));
    } else {
      ASSERT_EQ(stat(image.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & 07777, 0644u);
      EXPECT_TRUE(attributesOf(image) == attributes) << "the image gained an ACL";
    }
  }
}

// A run killed (SIGKILL, injected by strace as it removes a name) just after its new file has
// its name leaves the file with that one name: the name is taken by a rename that replaces
// nothing, not by a hard link and an unlink of the temporary name, between which a kill left a
// file of two names that every writer then refused.
TEST(ReplacedFile, AKillAsANewFileIsNamedLeavesItOneName) {
  const std::string strace = d88test::findProgram("strace");
  if (strace.empty()) {
    GTEST_SKIP() << "needs strace (apt-get install strace) to kill a writer at a system call";
  }
  const RunOptions plain = underTracer();
  const std::vector<Replacing> commands = {{D88FORMAT_PATH, "d88format", {"NEW.D88"}},
                                           {D88CONV_PATH, "d88conv", {"SOURCE", "NEW.D88"}}};
  for (const Replacing& c : commands) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    prepare(dir);
    std::vector<std::string> traced = {"-f",
                                       "-o",
                                       "LOG",
                                       "-e",
                                       "trace=link,linkat,unlink,unlinkat,renameat2",
                                       "-e",
                                       "inject=unlink,unlinkat:signal=SIGKILL",
                                       c.program};
    traced.insert(traced.end(), c.args.begin(), c.args.end());
    const RunResult r = run(strace.c_str(), "strace", traced, dir.path(), plain);
    if (r.status != 0 && r.err.find("PTRACE") != std::string::npos) {
      GTEST_SKIP() << "strace can't trace programs here: " << r.err;
    }
    const std::string log = d88test::asString(readBytes(dir.path() + "/LOG"));
    EXPECT_EQ(r.status, 0) << r.err << log;
    struct stat made {};
    ASSERT_EQ(stat((dir.path() + "/NEW.D88").c_str(), &made), 0) << log;
    EXPECT_EQ(made.st_nlink, 1u) << log;
    EXPECT_EQ(strayFiles(dir.path(), {"NEW.D88", "IMAGE", "SOURCE", "IN", "LOG"}),
              std::vector<std::string>{});
  }
}

// A host file is read to its end, whatever size the system gives it: /proc/self/status, of size
// 0 by stat, is stored with what it holds.
TEST(ReplacedFile, AHostFileIsReadToItsEnd) {
  ScratchDir dir;
  prepare(dir);
  const RunResult r = run(D88PUT_PATH, "d88put",
                          {"-q", "--name", "STATUS", "IMAGE", "/proc/self/status"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const auto files = extracted(dir.path() + "/IMAGE");
  ASSERT_EQ(files.count("STATUS"), 1u) << "the file was stored empty";
  EXPECT_EQ(files.at("STATUS").rfind("Name:", 0), 0u) << files.at("STATUS");
}

}  // namespace d88writerstest
