// SPDX-License-Identifier: MIT
#include "tests/run_program.h"

#include <gtest/gtest.h>

#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace d88test {

namespace {

std::wstring widen(const std::string& text) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count > 0 ? count - 1 : 0), L'\0');
  if (count > 1) {
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], count);
  }
  return wide;
}

std::string narrow(const std::wstring& wide) {
  const int count = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(count > 0 ? count - 1 : 0), '\0');
  if (count > 1) {
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], count, nullptr, nullptr);
  }
  return text;
}

std::string tempRoot() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  std::string root = length > 0 ? narrow(path) : std::string(".\\");
  while (!root.empty() && (root.back() == '\\' || root.back() == '/')) {
    root.pop_back();
  }
  return root;
}

std::string makeTempDir() {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "\\d88-run-%lu-%u", GetCurrentProcessId(), counter++);
    const std::string path = tempRoot() + name;
    if (CreateDirectoryW(widen(path).c_str(), nullptr)) {
      return path;
    }
  }
  return "";
}

std::string slurp(const std::string& path) {
  std::ifstream in(widen(path).c_str(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Calls `visit` with each entry directly inside `path`, "." and ".." left out.
void forEachEntry(const std::string& path,
                  const std::function<void(const WIN32_FIND_DATAW&)>& visit) {
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(widen(path + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") {
      visit(entry);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

void removeTree(const std::string& path) {
  if (path.empty()) {
    return;
  }
  forEachEntry(path, [&path](const WIN32_FIND_DATAW& found) {
    const std::string full = path + "\\" + narrow(found.cFileName);
    const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (directory && !link) {
      removeTree(full);
    } else if (directory) {
      RemoveDirectoryW(widen(full).c_str());
    } else {
      SetFileAttributesW(widen(full).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(widen(full).c_str());
    }
  });
  RemoveDirectoryW(widen(path).c_str());
}

// One word of a command line, quoted as the C runtime's parser takes it apart again.
std::wstring quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
    return word;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t ch : word) {
    if (ch == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += ch;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

HANDLE inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::map<std::string, std::string> listDirectory(const std::string& path) {
  std::map<std::string, std::string> found;
  forEachEntry(path, [&](const WIN32_FIND_DATAW& entry) {
    const std::string name = narrow(entry.cFileName);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      found[name] = "<link>";
    } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      found[name] = "<dir>";
    } else {
      found[name] = slurp(path + "\\" + name);
    }
  });
  return found;
}

std::vector<std::wstring> wideNames(const std::string& path) {
  std::vector<std::wstring> names;
  forEachEntry(path, [&names](const WIN32_FIND_DATAW& entry) { names.push_back(entry.cFileName); });
  return names;
}

bool makeDirectory(const std::string& path) {
  return CreateDirectoryW(widen(path).c_str(), nullptr) != 0;
}

void setEnvironment(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

std::string findProgram(const std::string&) {
  return "";
}

std::string programNamed(const std::string& program, const std::string&, const std::string&) {
  return program;
}

RunResult runProgram(const std::string& program, const std::string& argv0,
                     const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
  RunResult result;
  const std::string capture = makeTempDir();
  const bool collect = options.stdoutPath == nullptr;
  const std::string outPath = collect ? capture + "\\out" : options.stdoutPath;
  const std::string errPath = capture + "\\err";

  std::wstring line = quoted(widen(argv0));
  for (const std::string& a : args) {
    line += L" " + quoted(widen(a));
  }
  // The variables asked for are set in the test while the program starts, which inherits them.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const auto& [name, value] : options.environment) {
    const char* old = std::getenv(name.c_str());
    saved.push_back({name, old != nullptr ? old : ""});
    setEnvironment(name, value);
  }
  const HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = INVALID_HANDLE_VALUE;
  if (options.brokenPipe) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE reader = INVALID_HANDLE_VALUE;
    if (CreatePipe(&reader, &out, &inherit, 0)) {
      CloseHandle(reader);
    }
  } else {
    out = inheritable(widen(outPath), GENERIC_WRITE, collect ? CREATE_ALWAYS : OPEN_ALWAYS);
    if (!collect) {
      SetFilePointer(out, 0, nullptr, FILE_END);
    }
  }
  const HANDLE err = inheritable(widen(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  std::vector<wchar_t> command(line.begin(), line.end());
  command.push_back(0);
  const std::wstring directory = widen(cwd);
  if (CreateProcessW(widen(program).c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     directory.c_str(), &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) {
      result.status = static_cast<int>(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (const auto& [name, value] : saved) {
    setEnvironment(name, value);
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (collect && !options.brokenPipe) {
    result.out = slurp(outPath);
  }
  result.err = slurp(errPath);
  removeTree(capture);
  return result;
}

}  // namespace d88test

#else  // POSIX

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace d88test {

namespace {

std::string makeTempDir() {
  std::string pattern = d88build::temporaryDirectory() + "/d88-run-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

void removeTree(const std::string& path) {
  if (!path.empty()) {
    nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
}

// Whether an entry whose name begins with `prefix` is in `path` now.
bool hasEntry(const std::string& path, const std::string& prefix) {
  DIR* dir = opendir(path.c_str());
  bool found = false;
  while (dir != nullptr && !found) {
    const dirent* e = readdir(dir);
    if (e == nullptr) {
      break;
    }
    const std::string name = e->d_name;
    found = name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0;
  }
  if (dir != nullptr) {
    closedir(dir);
  }
  return found;
}

}  // namespace

std::map<std::string, std::string> listDirectory(const std::string& path) {
  std::map<std::string, std::string> found;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    return found;
  }
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    const std::string full = path + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) {
      found[name] = "<other>";
    } else if (S_ISREG(st.st_mode)) {
      found[name] = slurp(full);
    } else if (S_ISDIR(st.st_mode)) {
      found[name] = "<dir>";
    } else if (S_ISLNK(st.st_mode)) {
      found[name] = "<link>";
    } else {
      found[name] = "<other>";
    }
  }
  closedir(dir);
  return found;
}

RunResult runProgram(const std::string& program, const std::string& argv0,
                     const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
  RunResult result;
  const std::string capture = makeTempDir();
  const bool stopped = options.signal != 0;
  const bool collect = options.stdoutPath == nullptr && !options.brokenPipe && !stopped;
  const std::string outPath = options.stdoutPath != nullptr ? options.stdoutPath : capture + "/out";
  const std::string errPath = capture + "/err";

  // D88_TEST_WRAPPER (say, "valgrind -q --error-exitcode=1") runs the program under another one;
  // the program is then started by its path, which becomes its first word.
  std::vector<std::string> wrapper;
  const char* w = options.useWrapper ? std::getenv("D88_TEST_WRAPPER") : nullptr;
  if (w != nullptr) {
    std::istringstream words(w);
    for (std::string word; words >> word;) {
      wrapper.push_back(word);
    }
  }
  std::vector<char*> argv;
  for (const std::string& word : wrapper) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(const_cast<char*>(wrapper.empty() ? argv0.c_str() : program.c_str()));
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  if (options.brokenPipe && pipe(pipeEnds) == 0) {
    close(pipeEnds[0]);
    pipeEnds[0] = -1;
  }
  // A program to be stopped writes to a pipe as small as the system allows, read only once the
  // signal is sent: one that writes more than it holds can't end before it gets the signal.
  if (stopped && pipe(pipeEnds) == 0) {
#ifdef F_SETPIPE_SZ
    fcntl(pipeEnds[0], F_SETPIPE_SZ, 4096);
#endif
    fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
  }
  // A raw terminal, so that what is read back is the program's bytes, no line ends added.
  int master = -1;
  int slave = -1;
  if (options.stdoutTerminal || options.stderrTerminal) {
    termios raw;
    cfmakeraw(&raw);
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
      result.noTerminal = true;  // no devpts here, as in a chroot without /dev/pts
      removeTree(capture);
      return result;
    }
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out =
        options.brokenPipe || stopped
            ? pipeEnds[1]
            : open(outPath.c_str(), O_WRONLY | O_CREAT | (collect ? O_TRUNC : O_APPEND), 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(cwd.c_str()) != 0) {
      _exit(127);
    }
    if ((options.stdoutTerminal && dup2(slave, 1) < 0) ||
        (options.stderrTerminal && dup2(slave, 2) < 0)) {
      _exit(127);
    }
    if (master >= 0) {
      close(master);
      close(slave);
    }
    // Ignored signals stay ignored across exec; the program must meet them as a user's shell
    // would give them.
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) {
      signal(sig, SIG_DFL);
    }
    umask(static_cast<mode_t>(options.umask));
    for (const auto& [name, value] : options.environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    if (options.fileSizeLimit >= 0) {
      const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                            static_cast<rlim_t>(options.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(127);
      }
    }
    if (options.timeLimit > 0) {
      alarm(options.timeLimit);  // kept across exec
    }
    if (wrapper.empty()) {
      execv(program.c_str(), argv.data());
    } else {
      execvp(argv[0], argv.data());
    }
    _exit(127);
  }
  if (pipeEnds[1] >= 0) {
    close(pipeEnds[1]);
  }
  if (master >= 0) {
    // Read until the program's end closes the terminal (the read then fails with EIO).
    close(slave);
    char chunk[4096];
    for (ssize_t got; (got = read(master, chunk, sizeof chunk)) > 0;) {
      result.terminal.append(chunk, static_cast<std::size_t>(got));
    }
    close(master);
  }
  int status = 0;
  bool ended = false;
  if (stopped && pid > 0) {
    // Watches the directory as closely as it can, so that the signal lands while the program
    // works; a program that never makes the entry gets the signal after ten seconds.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended &&
          (hasEntry(cwd, options.signalOnEntry) || std::chrono::steady_clock::now() > giveUp)) {
        usleep(static_cast<useconds_t>(options.signalDelay));
        kill(pid, options.signal);
        break;
      }
    }
    char chunk[4096];
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
      result.out.append(chunk, static_cast<std::size_t>(got));
    }
  }
  if (pipeEnds[0] >= 0) {
    close(pipeEnds[0]);
  }
  if (pid > 0 && (ended || waitpid(pid, &status, 0) == pid)) {
    if (WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    }
  }
  if (collect && !options.brokenPipe) {
    result.out = slurp(outPath);
  }
  result.err = slurp(errPath);
  removeTree(capture);
  return result;
}

bool makeDirectory(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0;
}

void setEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

std::string programNamed(const std::string& program, const std::string& dir,
                         const std::string& name) {
  symlink(program.c_str(), (dir + "/" + name).c_str());
  return "./" + name;
}

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string full = (dir.empty() ? "." : dir) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) {
      return full;
    }
  }
  return "";
}

}  // namespace d88test

#endif  // _WIN32

// What both systems share, on the helpers of each.
#ifdef _WIN32
#include <sys/utime.h>
#else
#include <utime.h>
#endif

namespace d88test {

ScratchDir::ScratchDir() : path_(makeTempDir()) {}

ScratchDir::~ScratchDir() {
  removeTree(path_);
}

std::string asString(const d88build::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The program under strace, with the read(2) that brings in byte `offset` of the image, and every
// read after it, failing with EIO, as a disk that has just failed would. (Every later read, not
// only that one: the C library retries a read that its seek made on its own account.) The read
// meant is the first one that brings in `offset` after one has brought in `after`, so that reads
// of the whole image by the scan don't count. A first run under strace finds which read that is;
// the second one fails it.
bool runWithReadErrorAt(const std::string& strace, const std::string& program,
                        const std::vector<std::string>& args, const std::string& image, long after,
                        long offset, const std::string& cwd, RunResult* result) {
  ScratchDir trace;
  const std::string log = trace.path() + "/log";
  RunOptions plain;
  plain.useWrapper = false;
  // An instrumented build's leak check can't run under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  plain.environment = {
      {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
  std::vector<std::string> traceArgs = {"-qq",  "-o", log, "-e", "trace=openat,read,lseek,close",
                                        program};
  traceArgs.insert(traceArgs.end(), args.begin(), args.end());
  const RunResult traced = runProgram(strace, "strace", traceArgs, trace.path(), plain);
  std::FILE* f = std::fopen(log.c_str(), "r");
  if (traced.status != 0 || f == nullptr) {
    if (f != nullptr) {
      std::fclose(f);
    }
    return false;
  }
  int imageFd = -1;
  long position = 0;
  long reads = 0;
  long failing = 0;
  bool armed = false;
  char line[4096];
  while (std::fgets(line, sizeof line, f) != nullptr && failing == 0) {
    const std::string l = line;
    const std::size_t equals = l.rfind(" = ");
    if (equals == std::string::npos) {
      continue;
    }
    const long value = std::strtol(l.c_str() + equals + 3, nullptr, 10);
    const int fd = std::atoi(l.c_str() + l.find('(') + 1);
    if (l.rfind("openat(", 0) == 0 && l.find("\"" + image + "\"") != std::string::npos) {
      imageFd = static_cast<int>(value);
      position = 0;
    } else if (l.rfind("lseek(", 0) == 0 && fd == imageFd) {
      position = value;
    } else if (l.rfind("read(", 0) == 0) {
      ++reads;
      if (fd == imageFd && value > 0) {
        if (armed && offset >= position && offset < position + value) {
          failing = reads;
        }
        armed = armed || (after >= position && after < position + value);
        position += value;
      }
    }
  }
  std::fclose(f);
  if (failing == 0) {
    ADD_FAILURE() << "no read of the image brings in byte " << offset << " after byte " << after;
    return true;
  }
  std::vector<std::string> failArgs = {
      "-qq",
      "-o",
      "/dev/null",
      "-e",
      "trace=read",
      "-e",
      "inject=read:error=EIO:when=" + std::to_string(failing) + "+",
      program};
  failArgs.insert(failArgs.end(), args.begin(), args.end());
  *result = runProgram(strace, "strace", failArgs, cwd, plain);
  return true;
}

bool setFileTime(const std::string& path, long long time) {
  utimbuf times{};
  times.actime = static_cast<time_t>(time);
  times.modtime = static_cast<time_t>(time);
  return utime(path.c_str(), &times) == 0;
}

}  // namespace d88test
