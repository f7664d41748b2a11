// SPDX-License-Identifier: MIT
// d88extract's tests that only Windows can run (the names it stores, in UTF-16), and the Windows
// halves of the helpers d88extract_test.h declares; d88extract_posix_test.cpp says why each test
// is skipped on POSIX systems.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/d88extract_test.h"
#include "tests/run_program.h"

namespace d88extracttest {

using d88build::pattern;
using d88test::asString;

bool runInNamespace(const std::string& script, const std::vector<std::string>& args,
                    RunResult* result, std::string* why) {
  (void)script;
  (void)args;
  (void)result;
  *why = "POSIX only: mount namespaces";
  return false;
}

std::string imageGivenThroughALink(const std::string&, std::size_t* entries) {
  *entries = 3;
  return "DISK.D88";  // symbolic links need a privilege there
}

bool makeLinks(const std::string& work, const std::string&, const std::string& shared,
               const std::string&, std::vector<std::string>* names) {
  // Symbolic links need a privilege on Windows; a hard link is the link anyone can make.
  *names = {"HARD"};
  return CreateHardLinkA((work + "\\HARD").c_str(), shared.c_str(), nullptr) != 0;
}

void checkEveryByteValueNames(const RunResult& r, const std::vector<std::string>& names,
                              const std::map<std::string, std::string>& files) {
  // What each byte becomes there is WindowsStoresNamesAsUnicodeAndNeverADevice's; here, that
  // every name landed in the directory as a file. Names that differ only in bytes that all
  // become '_' (control bytes; "." and "/") meet as one host name, and each gets a file.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files.size(), names.size());
  for (const char* host : {"_", "._", ".._", ".__", "_.._", "C_X"}) {
    EXPECT_EQ(files.count(host), 1u) << host;
  }
  for (const auto& [name, contents] : files) {
    EXPECT_NE(contents, "<dir>") << name;
  }
}

}  // namespace d88extracttest

namespace {

using d88build::Bytes;
using d88build::DiskBuilder;
using d88build::pattern;
using d88build::TempFile;
using d88extracttest::extract;
using d88extracttest::Extraction;
using d88extracttest::kDirectoryFailed;
using d88extracttest::kOpenFailed;
using d88test::asString;
using d88test::RunResult;
using d88test::ScratchDir;

// The names Windows stores, in UTF-16: decoded from Shift_JIS, with every byte that does not
// decode, every character Windows refuses and a trailing dot or space made '_', and a device's
// name given '_' in front, so that nothing is written into a device and no two stored names
// become one.
TEST(D88extract, WindowsStoresNamesAsUnicodeAndNeverADevice) {
  struct Case {
    std::string stored;
    std::wstring host;
  };
  std::vector<Case> cases = {
      {"\xB9\xDE\xB0\xD1", L"\xFF79\xFF9E\xFF70\xFF91"},  // half-width katakana
      {"\x8A\xBF\x8E\x9A.BAS", L"\x6F22\x5B57.BAS"},      // kanji
      {"CON", L"_CON"},
      {"con.txt", L"_con.txt"},
      {"NUL", L"_NUL"},
      {"Nul.Dat", L"_Nul.Dat"},
      {"AUX .TXT", L"_AUX .TXT"},
      {"PRN.A.B", L"_PRN.A.B"},
      {"COM1", L"_COM1"},
      {"lpt9.x", L"_lpt9.x"},
      {"COM0", L"_COM0"},
      {"lpt0.BAS", L"_lpt0.BAS"},
      {"CONIN$", L"_CONIN$"},
      {"conout$.txt", L"_conout$.txt"},
      {"CONIN$ .X", L"_CONIN$ .X"},
      {"CONSOLE", L"CONSOLE"},
      {"CONIN", L"CONIN"},
      {"CONOUT$$", L"CONOUT$$"},
      {"COM", L"COM"},
      {"COMA", L"COMA"},
      {"LPT10", L"LPT10"},
      {"TRAIL.", L"TRAIL_"},
      {"SPACE ", L"SPACE_"},
      {"DOTS..", L"DOTS._"},
      {"A<B>C\"D|E?F*G", L"A_B_C_D_E_F_G"},
  };
  // Every byte value but the two that end a name, between two letters; a byte that begins a
  // character of two bytes is followed by a '.', which ends none, so it stays undecoded.
  for (int b = 1; b < 256; ++b) {
    if (b == 0x0D) {
      continue;
    }
    std::wstring host = L"A";
    if (b < 0x20 ||
        std::wstring(L"/\\:<>\"|?*").find(static_cast<wchar_t>(b)) != std::wstring::npos) {
      host += L'_';
    } else if (b <= 0x80) {
      host += static_cast<wchar_t>(b);  // code page 932 has 0x80 for U+0080
    } else if (b >= 0xA1 && b <= 0xDF) {
      host += static_cast<wchar_t>(0xFF61 + (b - 0xA1));  // half-width katakana
    } else {
      host += L'_';  // a lead byte without its trail, or a byte Shift_JIS doesn't use
    }
    host += L".B";
    cases.push_back({std::string("A") + static_cast<char>(b) + ".B", host});
  }
  for (const Case& c : cases) {
    DiskBuilder disk(4);
    disk.addFile(c.stored, pattern(10, 1));
    ScratchDir dir;
    const Extraction x = extract(disk.build(), dir);
    EXPECT_EQ(x.run.status, 0) << c.stored;
    EXPECT_EQ(x.run.err, "") << c.stored;
    const std::vector<std::wstring> names = d88test::wideNames(dir.path());
    ASSERT_EQ(names.size(), 1u) << c.stored;
    auto hex = [](const std::wstring& w) {
      std::string out;
      for (wchar_t ch : w) {
        char unit[8];
        std::snprintf(unit, sizeof unit, " %04X", static_cast<unsigned>(ch));
        out += unit;
      }
      return out;
    };
    EXPECT_TRUE(names[0] == c.host)
        << "stored" << hex(std::wstring(c.stored.begin(), c.stored.end())) << ": got"
        << hex(names[0]) << ", not" << hex(c.host);
  }
}

// POSIX only: the test is in d88extract_posix_test.cpp.
TEST(D88extract, FailedReplacementLeavesTheExistingFileAsItWas) {
  GTEST_SKIP() << "POSIX only: file-size limits";
}

// POSIX only: the test is in d88extract_posix_test.cpp.
TEST(D88extract, FilesGetThePermissionsOfTheUmask) {
  GTEST_SKIP() << "POSIX only: permissions and the umask";
}

// POSIX only: the test is in d88extract_posix_test.cpp.
TEST(D88extract, DirectoryWithoutWritePermissionFailsEveryFile) {
  GTEST_SKIP() << "POSIX only: directory permissions";
}

// POSIX only: the test is in d88extract_posix_test.cpp.
TEST(D88extract, ListingThatCannotBeWrittenFailsTheRun) {
  GTEST_SKIP() << "POSIX only: /dev/full";
}

// POSIX only: the test is in d88extract_posix_test.cpp.
TEST(D88extract, JapaneseMessagesAreReadableOnAUtf8Terminal) {
  GTEST_SKIP() << "POSIX only: pseudo-terminals (Windows writes to its console in UTF-16)";
}

}  // namespace
