#include "tests/run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace d88test {

namespace {

std::string tempRoot() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != 0 ? dir : "/tmp";
}

std::string makeTempDir() {
  std::string pattern = tempRoot() + "/d88-run-XXXXXX";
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

}  // namespace

ScratchDir::ScratchDir() : path_(makeTempDir()) {}

ScratchDir::~ScratchDir() {
  removeTree(path_);
}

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
  const bool collect = options.stdoutPath == nullptr && !options.brokenPipe;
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
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out =
        options.brokenPipe
            ? pipeEnds[1]
            : open(outPath.c_str(), O_WRONLY | O_CREAT | (collect ? O_TRUNC : O_APPEND), 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(cwd.c_str()) != 0) {
      _exit(127);
    }
    // Ignored signals stay ignored across exec; the program must meet them as a user's shell
    // would give them.
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM}) {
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
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  if (collect) {
    result.out = slurp(outPath);
  }
  result.err = slurp(errPath);
  removeTree(capture);
  return result;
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

std::string asString(const d88build::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace d88test
