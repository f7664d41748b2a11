// SPDX-License-Identifier: MIT
// The README's and the manual pages' example sessions, run in a POSIX shell as
// documentation_test.cpp describes them; documentation_windows_test.cpp says why they are skipped
// on Windows.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagebuilder/image_builder.h"
#include "tests/documentation_test.h"
#include "tests/run_program.h"

namespace {

using d88doctest::readText;
using d88test::RunResult;
using d88test::ScratchDir;

// The sessions run in a POSIX shell; on Windows only the manual pages' references are checked.
struct Command {
  int line = 0;                       // where the command is in its document
  std::string text;                   // the shell command, continuation lines joined
  std::vector<std::string> expected;  // the lines shown after it
  bool more = false;                  // the lines shown are only the first ones ("...")
};

struct Session {
  int line = 0;
  std::vector<Command> commands;
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Turns the lines of one block (already plain text) into a session; empty when no line is a
// command. Output lines before the first command are a mistake of the document.
Session sessionOf(const std::vector<std::pair<int, std::string>>& block) {
  Session session;
  bool continued = false;  // the last line was a command that goes on (after | or \)
  for (const auto& [number, line] : block) {
    const bool goesOn = endsWith(line, "|") || endsWith(line, "\\");
    if (continued) {
      session.commands.back().text += "\n" + line;
      continued = goesOn;
      continue;
    }
    if (startsWith(line, "$ ")) {
      Command command;
      command.line = number;
      command.text = line.substr(2);
      session.commands.push_back(command);
      continued = goesOn;
    } else if (session.commands.empty()) {
      if (!line.empty() && session.line == 0) {
        session.line = -number;  // output before any command: the block is malformed
      }
    } else if (line == "...") {
      session.commands.back().more = true;
    } else {
      session.commands.back().expected.push_back(line);
    }
  }
  if (session.commands.empty()) {
    return Session();  // a block of code or of output alone, no session
  }
  if (session.line == 0) {
    session.line = session.commands.front().line;
  }
  return session;
}

// The sessions of a Markdown document: its fenced code blocks that hold a command.
std::vector<Session> markdownSessions(const std::string& text) {
  std::vector<Session> sessions;
  std::vector<std::pair<int, std::string>> block;
  bool inBlock = false;
  int number = 0;
  for (const std::string& line : splitLines(text)) {
    ++number;
    if (startsWith(line, "```")) {
      if (inBlock) {
        Session session = sessionOf(block);
        if (!session.commands.empty()) {
          sessions.push_back(session);
        }
        block.clear();
      }
      inBlock = !inBlock;
    } else if (inBlock) {
      block.emplace_back(number, line);
    }
  }
  return sessions;
}

void appendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The text a line of a manual page's source shows, its escapes resolved. An escape this does
// not know fails the test, so that nothing is compared against text the page does not show.
std::string roffText(const std::string& line, int number) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    const std::string rest = line.substr(i + 1);
    static const std::pair<const char*, const char*> kEscapes[] = {
        {"-", "-"},  {"&", ""},  {"(aq", "'"}, {"(dq", "\""}, {"(ga", "`"}, {"[rs]", "\\"},
        {"e", "\\"}, {"fB", ""}, {"fI", ""},   {"fR", ""},    {"fP", ""},   {" ", " "},
    };
    bool known = false;
    for (const auto& [escape, shown] : kEscapes) {
      if (startsWith(rest, escape)) {
        out += shown;
        i += std::string(escape).size();
        known = true;
        break;
      }
    }
    if (!known && startsWith(rest, "[u") && rest.find(']') != std::string::npos) {
      const std::string hex = rest.substr(2, rest.find(']') - 2);
      appendUtf8(out, std::strtoul(hex.c_str(), nullptr, 16));
      i += rest.find(']') + 1;
      known = true;
    }
    if (!known) {
      ADD_FAILURE() << "line " << number << ": an escape the test does not know: \\" << rest;
      out += '\\';
    }
  }
  return out;
}

// The sessions of a manual page's source: the .nf/.fi blocks of its EXAMPLES section.
std::vector<Session> manPageSessions(const std::string& text) {
  std::vector<Session> sessions;
  std::vector<std::pair<int, std::string>> block;
  bool inExamples = false;
  bool inBlock = false;
  int number = 0;
  for (const std::string& line : splitLines(text)) {
    ++number;
    if (startsWith(line, ".SH")) {
      inExamples = line == ".SH EXAMPLES";
    } else if (inExamples && line == ".nf") {
      inBlock = true;
    } else if (inExamples && line == ".fi") {
      Session session = sessionOf(block);
      if (!session.commands.empty()) {
        sessions.push_back(session);
      }
      block.clear();
      inBlock = false;
    } else if (inBlock && !startsWith(line, ".")) {
      block.emplace_back(number, roffText(line, number));
    }
  }
  return sessions;
}

// Whether `shown` is the lines of `out` and `err` interleaved in some order, each stream's in
// its own; with `more`, of the first lines of each.
bool interleaves(const std::vector<std::string>& shown, const std::vector<std::string>& out,
                 const std::vector<std::string>& err, bool more) {
  // reach[j][k]: the first j + k lines shown are the first j of out and the first k of err.
  std::vector<std::vector<bool>> reach(out.size() + 1, std::vector<bool>(err.size() + 1, false));
  reach[0][0] = true;
  for (std::size_t j = 0; j <= out.size(); ++j) {
    for (std::size_t k = 0; k <= err.size(); ++k) {
      const std::size_t i = j + k;
      if (!reach[j][k] || i >= shown.size()) {
        continue;
      }
      if (j < out.size() && out[j] == shown[i]) {
        reach[j + 1][k] = true;
      }
      if (k < err.size() && err[k] == shown[i]) {
        reach[j][k + 1] = true;
      }
    }
  }
  if (!more) {
    return shown.size() == out.size() + err.size() && reach[out.size()][err.size()];
  }
  for (std::size_t j = 0; j <= out.size() && j <= shown.size(); ++j) {
    const std::size_t k = shown.size() - j;
    if (k <= err.size() && reach[j][k]) {
      return true;
    }
  }
  return false;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += "  | " + line + "\n";
  }
  return text;
}

// What each command of a session printed: each stream cut at the marks written after each
// command.
constexpr char kMark[] = "\x1e";

std::vector<std::vector<std::string>> perCommand(const std::string& stream) {
  std::vector<std::vector<std::string>> parts(1);
  for (const std::string& line : splitLines(stream)) {
    if (line == kMark) {
      parts.emplace_back();
    } else {
      parts.back().push_back(line);
    }
  }
  return parts;
}

// A directory to run a document's sessions in: bin/ with the programs, work/ (the
// sessions' starting directory) with the example images in examples/, and a collection of
// images in archive/ for the example that walks one.
struct Workspace {
  ScratchDir dir;
  std::string work;
  std::string bin;

  Workspace() : work(dir.path() + "/work"), bin(dir.path() + "/bin") {
    EXPECT_TRUE(d88test::makeDirectory(bin));
    EXPECT_TRUE(d88test::makeDirectory(work));
    EXPECT_TRUE(d88test::makeDirectory(work + "/examples"));
    EXPECT_TRUE(d88test::makeDirectory(work + "/archive"));
    const std::pair<const char*, const char*> programs[] = {
        {"d88extract", D88EXTRACT_PATH}, {"d88info", D88INFO_PATH},     {"d88cp", D88CP_PATH},
        {"d88conv", D88CONV_PATH},       {"d88format", D88FORMAT_PATH}, {"d88put", D88PUT_PATH},
        {"d88rm", D88RM_PATH},           {"d88mv", D88MV_PATH}};
    for (const auto& [name, path] : programs) {
      EXPECT_EQ(symlink(path, (bin + "/" + name).c_str()), 0) << name;
    }
    for (const char* image : {"sample.d88", "game.d88", "damaged.d88"}) {
      const std::string bytes = readText(std::string(SOURCE_PATH) + "/examples/" + image);
      EXPECT_FALSE(bytes.empty()) << "examples/" << image << " is missing";
      const d88build::Bytes data(bytes.begin(), bytes.end());
      EXPECT_TRUE(d88build::writeFile(work + "/examples/" + image, data));
      if (std::string(image) != "damaged.d88") {
        EXPECT_TRUE(d88build::writeFile(work + "/archive/" + image, data));
      }
    }
  }
};

// Runs every session of `document` (a path under the sources) and checks what each command
// printed.
void checkSessions(const std::string& document, const std::vector<Session>& sessions) {
  ASSERT_FALSE(sessions.empty()) << document << " shows no example session";
  Workspace space;
  for (const Session& session : sessions) {
    ASSERT_GT(session.line, 0) << document << " line " << -session.line
                               << ": output shown before any command";
    std::string script;
    for (const Command& command : session.commands) {
      script += command.text + "\nprintf '" + kMark + "\\n'; printf '" + kMark + "\\n' >&2\n";
    }
    d88test::RunOptions options;
    options.useWrapper = false;
    const char* path = std::getenv("PATH");
    options.environment = {{"PATH", space.bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                           {"LC_ALL", "C"}};
    const RunResult r = d88test::runProgram("/bin/sh", "sh", {"-c", script}, space.work, options);
    const auto out = perCommand(r.out);
    const auto err = perCommand(r.err);
    ASSERT_EQ(out.size(), session.commands.size() + 1)
        << document << " line " << session.line << ": the session did not run to its end\n"
        << r.out << r.err;
    ASSERT_EQ(err.size(), session.commands.size() + 1) << r.err;
    for (std::size_t i = 0; i < session.commands.size(); ++i) {
      const Command& command = session.commands[i];
      EXPECT_TRUE(interleaves(command.expected, out[i], err[i], command.more))
          << document << " line " << command.line << ": $ " << command.text << "\nshows\n"
          << joined(command.expected) << (command.more ? "  | ...\n" : "")
          << "but standard output was\n"
          << joined(out[i]) << "and standard error was\n"
          << joined(err[i]);
    }
  }
}

TEST(Documentation, EveryExampleSessionPrintsWhatItShows) {
  const std::string source = SOURCE_PATH;
  checkSessions("README.md", markdownSessions(readText(source + "/README.md")));
  for (const char* page :
       {"d88extract", "d88info", "d88cp", "d88conv", "d88format", "d88put", "d88rm", "d88mv"}) {
    const std::string document = std::string("man/") + page + ".1.in";
    checkSessions(document, manPageSessions(readText(source + "/" + document)));
  }
}

}  // namespace
