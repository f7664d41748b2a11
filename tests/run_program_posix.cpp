// SPDX-License-Identifier: MIT
// Running programs and handling scratch directories, with the calls of POSIX systems.
#include "tests/run_program.h"

#include <utime.h>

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

ScratchDir::ScratchDir() : path_(makeTempDir()) {}

ScratchDir::~ScratchDir() {
  removeTree(path_);
}

bool setFileTime(const std::string& path, long long time) {
  utimbuf times{};
  times.actime = static_cast<time_t>(time);
  times.modtime = static_cast<time_t>(time);
  return utime(path.c_str(), &times) == 0;
}

}  // namespace d88test
