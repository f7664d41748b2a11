// SPDX-License-Identifier: MIT
// The names a run has written, asked of the host too: a name that no recorded file has may still
// lead to one there, and then it is taken, as a name that meets a recorded one is.
#include "view/written_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/host_directory.h"
#include "host/host_file.h"
#include "imagebuilder/image_builder.h"
#include "tests/run_program.h"

namespace {

using d88test::ScratchDir;

const std::uint8_t kBytes[] = {1, 2, 3};

// Writes `name` into `directory` as a run does, returning the file's identity.
HostFileIdentity writeOne(const HostDirectory& directory, const char* name) {
  const HostWriteResult written = writeHostFile(directory, name, kBytes, 3, HostFileOptions());
  EXPECT_EQ(written.status, HostWrite::kWritten) << name;
  EXPECT_TRUE(written.identity.known) << name;
  return written.identity;
}

// A name that leads to the file the run wrote as "abc" (here a second name of it, a hard link: a
// host that folds case gives "ABC" the same way) is taken; another file of the directory that the
// run did not write, or a name nothing has, is not. Without the directory the record knows names
// only. Both records, the run file system's fixed one and the tree's growing one, decide so.
template <typename Record>
void checkIdentities() {
  ScratchDir dir;
  HostDirectory directory;
  ASSERT_TRUE(directory.open(dir.path().c_str()));
  Record names;
  names.add("ABC", "abc", writeOne(directory, "abc"));
  std::error_code error;
  std::filesystem::create_hard_link(dir.path() + "/abc", dir.path() + "/other", error);
  if (error) {
    GTEST_SKIP() << "the test's file system makes no hard link: " << error.message();
  }
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/else", d88build::Bytes(2, 'x')));
  const struct {
    const char* host;
    bool onHost;
    NameChoice choice;
    const char* chosen;
  } cases[] = {{"other", true, NameChoice::kOwn, "other~4"},
               {"other", false, NameChoice::kPlain, "other"},
               {"else", true, NameChoice::kPlain, "else"},
               {"new", true, NameChoice::kPlain, "new"}};
  for (const auto& c : cases) {
    char chosen[kHostNameBytes];
    EXPECT_EQ(names.choose("OTHER", c.host, 4, chosen, c.onHost ? &directory : nullptr), c.choice)
        << c.host << " " << c.onHost;
    EXPECT_STREQ(chosen, c.chosen) << c.host << " " << c.onHost;
  }
}

TEST(WrittenNames, ANameThatLeadsToAFileWrittenIsTaken) {
  checkIdentities<WrittenNames>();
  checkIdentities<GrowingWrittenNames>();
}

// On the run file system a later entry of a stored name replaces the earlier's file: the new file
// is the one a later name may lead to, the old one (here kept alive by a second name, so that its
// number is not given to the new file) no longer the run's.
TEST(WrittenNames, ANewerCopyOfAStoredNameIsTheFileItsNameLeadsTo) {
  ScratchDir dir;
  HostDirectory directory;
  ASSERT_TRUE(directory.open(dir.path().c_str()));
  WrittenNames names;
  names.add("ABC", "abc", writeOne(directory, "abc"));
  std::error_code error;
  std::filesystem::create_hard_link(dir.path() + "/abc", dir.path() + "/old", error);
  if (error) {
    GTEST_SKIP() << "the test's file system makes no hard link: " << error.message();
  }
  names.add("ABC", "abc", writeOne(directory, "abc"));
  std::filesystem::create_hard_link(dir.path() + "/abc", dir.path() + "/new", error);
  ASSERT_FALSE(error) << error.message();
  char chosen[kHostNameBytes];
  EXPECT_EQ(names.choose("NEW", "new", 2, chosen, &directory), NameChoice::kOwn);
  EXPECT_STREQ(chosen, "new~2");
  EXPECT_EQ(names.choose("OLD", "old", 2, chosen, &directory), NameChoice::kPlain);
}

// Where the host numbers a file by the spelling it is reached by (FUSE), identities can't tell
// "ABC" from the "abc" written: the listing can. A name the same but for case as one written is
// taken when the two are not both listed (one entry, under one spelling: the host folds case),
// and free when both are (two files, of a host that tells case apart).
TEST(WrittenNames, ANameButForCaseIsTakenWhenTheListingHasOneEntryForBoth) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows compares host names without case already (sameHostName)";
#else
  ScratchDir dir;
  HostDirectory directory;
  ASSERT_TRUE(directory.open(dir.path().c_str()));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/XYZ", d88build::Bytes(2, 'x')));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/pqr", d88build::Bytes(2, 'x')));
  ASSERT_TRUE(d88build::writeFile(dir.path() + "/PQR", d88build::Bytes(2, 'x')));
  GrowingWrittenNames names;
  // Recorded as FUSE would leave them: no identity that another spelling could match. The
  // listing has "XYZ" alone, as a case-blind host lists the one entry of "xyz" and "XYZ".
  names.add("xyz", "xyz");
  names.add("pqr", "pqr");
  const struct {
    const char* host;
    NameChoice choice;
    const char* chosen;
  } cases[] = {{"XYZ", NameChoice::kOwn, "XYZ~5"}, {"PQR", NameChoice::kPlain, "PQR"}};
  for (const auto& c : cases) {
    char chosen[kHostNameBytes];
    EXPECT_EQ(names.choose(c.host, c.host, 5, chosen, &directory), c.choice) << c.host;
    EXPECT_STREQ(chosen, c.chosen) << c.host;
  }
#endif
}

}  // namespace
