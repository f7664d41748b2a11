// SPDX-License-Identifier: MIT
// Times whole runs of several commands side by side: each extracts into a fresh scratch directory,
// the commands taking turns (and rotating which goes first) so that all see the same machine.
//
//   whole_run RUNS NAME_A -- COMMAND_A... -- NAME_B -- COMMAND_B... [-- NAME_C -- COMMAND_C...]
//
// A command whose first word is @copy=FILE has FILE copied into its scratch directory before
// each run, untimed (the blank image a writer changes).
//
// Prints, for each command, the median wall time, the 10th and 90th percentiles, the median
// processor time and the median and largest peak resident memory; then, against each other
// command, the median of A's time over the other's round by round, the ratio of their medians,
// and the median of the per-round ratios of processor time.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string name;
  std::string setup;  // a file copied into the scratch directory before each timed run
  std::vector<char*> argv;
  std::vector<double> millis;
  std::vector<double> cpuMillis;  // user and system time, from wait4
  std::vector<long> peakKb;
};

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// Copies the file `from` into `dir` under its base name.
bool copyInto(const std::string& from, const std::string& dir) {
  const std::size_t slash = from.rfind('/');
  const std::string to = dir + "/" + (slash == std::string::npos ? from : from.substr(slash + 1));
  const int in = open(from.c_str(), O_RDONLY);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = in >= 0 && out >= 0;
  static char chunk[1 << 16];
  for (ssize_t got; ok && (got = read(in, chunk, sizeof chunk)) > 0;) {
    ok = write(out, chunk, static_cast<std::size_t>(got)) == got;
  }
  if (in >= 0) {
    close(in);
  }
  if (out >= 0) {
    close(out);
  }
  return ok;
}

bool runOnce(Command& command, const std::string& dir) {
  if (mkdir(dir.c_str(), 0755) != 0) {
    return false;
  }
  if (!command.setup.empty() && !copyInto(command.setup, dir)) {
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    execvp(command.argv[0], command.argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
    return false;
  }
  const auto end = std::chrono::steady_clock::now();
  nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", command.name.c_str(), status);
    return false;
  }
  command.millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  command.cpuMillis.push_back(
      static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0);
  command.peakKb.push_back(usage.ru_maxrss);
  return true;
}

template <typename T>
T percentile(std::vector<T> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s RUNS NAME_A -- COMMAND_A... -- NAME_B -- COMMAND_B... [-- ...]\n",
                 argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Command> commands;
  for (int i = 2; i < argc;) {
    Command c;
    c.name = argv[i++];
    if (i >= argc || std::strcmp(argv[i], "--") != 0) {
      std::fprintf(stderr, "expected -- after %s\n", c.name.c_str());
      return 2;
    }
    ++i;
    // "@copy=FILE" first: FILE is copied into the run's directory before each timed run (the
    // blank image a writer writes into).
    if (i < argc && std::strncmp(argv[i], "@copy=", 6) == 0) {
      c.setup = argv[i++] + 6;
    }
    while (i < argc && std::strcmp(argv[i], "--") != 0) {
      c.argv.push_back(argv[i++]);
    }
    c.argv.push_back(nullptr);
    ++i;
    commands.push_back(c);
  }
  if (commands.size() < 2 || runs < 1) {
    std::fprintf(stderr, "two commands or more and at least one run are needed\n");
    return 2;
  }
  // The scratch directories go where TMPDIR says (/tmp by default): the file system timed.
  const char* scratch = std::getenv("TMPDIR");
  std::string pattern =
      std::string(scratch != nullptr && *scratch != 0 ? scratch : "/tmp") + "/d88-bench-XXXXXX";
  char* base = &pattern[0];
  if (mkdtemp(base) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  // One untimed run of each first, so that all start with the files in the page cache.
  bool ok = true;
  for (Command& c : commands) {
    ok = ok && runOnce(c, std::string(base) + "/warm");
    c.millis.clear();
    c.cpuMillis.clear();
    c.peakKb.clear();
  }
  const std::size_t count = commands.size();
  for (int i = 0; ok && i < runs; ++i) {
    for (std::size_t k = 0; ok && k < count; ++k) {
      ok = runOnce(commands[(static_cast<std::size_t>(i) + k) % count], std::string(base) + "/run");
    }
  }
  nftw(base, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (!ok) {
    return 1;
  }
  for (const Command& c : commands) {
    std::printf(
        "%-24s median %7.3f ms  p10 %7.3f  p90 %7.3f  cpu median %7.3f ms  peak RSS median %5ld "
        "KiB  max %5ld KiB\n",
        c.name.c_str(), percentile(c.millis, 0.5), percentile(c.millis, 0.1),
        percentile(c.millis, 0.9), percentile(c.cpuMillis, 0.5), percentile(c.peakKb, 0.5),
        *std::max_element(c.peakKb.begin(), c.peakKb.end()));
  }
  for (std::size_t k = 1; k < count; ++k) {
    // Each round ran every command once, close together in time: the ratio within a round
    // holds when the machine's speed drifts between rounds, which the ratio of medians doesn't.
    // The processor time (user and system) is the figure the machine's other work disturbs
    // least: waits for the disk, which the flushes make long on a busy machine, are not in it.
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    for (int i = 0; i < runs; ++i) {
      const std::size_t r = static_cast<std::size_t>(i);
      ratios.push_back(commands[0].millis[r] / commands[k].millis[r]);
      if (commands[k].cpuMillis[r] > 0) {
        cpuRatios.push_back(commands[0].cpuMillis[r] / commands[k].cpuMillis[r]);
      }
    }
    std::printf(
        "%s / %s: median of per-round ratios %.3f (p10 %.3f, p90 %.3f), ratio of medians %.3f; "
        "processor time %.3f   (%d runs each)\n",
        commands[0].name.c_str(), commands[k].name.c_str(), percentile(ratios, 0.5),
        percentile(ratios, 0.1), percentile(ratios, 0.9),
        percentile(commands[0].millis, 0.5) / percentile(commands[k].millis, 0.5),
        cpuRatios.empty() ? 0.0 : percentile(cpuRatios, 0.5), runs);
  }
  return 0;
}
