// SPDX-License-Identifier: MIT
// The POSIX writers' shared pieces (file_io_posix.h), and the stop signals' handler.
#include "host/file_io_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/host_file.h"

namespace {

// The named temporary file being written, for a run that is told to stop: a stop signal removes
// it, so that nothing of the run is left but whole files. The flag is set only while a file of
// this name exists and is ours; the name and directory change only while the flag is clear.
const char* volatile temporaryName = nullptr;
volatile std::sig_atomic_t temporaryExists = 0;
// The descriptor of the directory the temporary file is in (AT_FDCWD for the current one).
volatile std::sig_atomic_t temporaryDirectory = AT_FDCWD;

// The signals by which a user or the system asks a run to stop.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : kStopSignals) {
    sigaddset(&set, number);
  }
  return set;
}

// Only what is safe in a signal handler: the temporary file goes, then the signal's own action
// ends the program, so that whoever sent it sees the run die of it.
extern "C" void stopOnSignal(int number) {
  if (temporaryExists != 0) {
    unlinkat(temporaryDirectory, temporaryName, 0);
  }
  std::signal(number, SIG_DFL);
  std::raise(number);  // delivered as the handler returns, the signal being held until then
}

}  // namespace

namespace file_io_posix {

StopSignalsHeld::StopSignalsHeld() {
  const sigset_t set = stopSignals();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

StopSignalsHeld::~StopSignalsHeld() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void registerTemporary(int directory, const char* name) {
  temporaryDirectory = directory;
  temporaryName = name;
  temporaryExists = 1;
}

void forgetTemporary() {
  temporaryExists = 0;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // In pieces of at most 1 GiB: some systems refuse a larger write at once.
    const std::size_t piece = size > 0x40000000u ? 0x40000000u : size;
    const ssize_t written = write(fd, data, piece);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void syncDirectory(const char* path) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace file_io_posix

void removeTemporaryOnStop() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = stopOnSignal;
  action.sa_mask = stopSignals();
  action.sa_flags = SA_RESTART;
  for (const int number : kStopSignals) {
    // A signal ignored from the start (as under nohup) stays ignored.
    struct sigaction before;
    if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
      sigaction(number, &action, nullptr);
    }
  }
}
