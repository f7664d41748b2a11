// SPDX-License-Identifier: MIT
#include "tool/host_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

// What is common to both systems comes first, then Windows' way of writing a host file, then the
// POSIX way.

namespace {

HostWriteResult failed(int error) {
  HostWriteResult result;
  result.status = HostWrite::kFailed;
  result.error = error;
  return result;
}

HostWriteResult done(HostWrite status) {
  HostWriteResult result;
  result.status = status;
  return result;
}

// A file's identity: the device (or volume) and the file's number on it, which a name, a
// descriptor or a handle leads to.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t file = 0;
};

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.file == b.file;
}

FileIdentity imageFile;
FileIdentity outputFile;
FileIdentity errorFile;

// A seed for the temporary names that differs from run to run: the time and the process.
std::uint64_t temporarySeed();

// The six letters and digits that make a temporary file's name .d88-XXXXXX, drawn afresh for
// each try. Exclusive creation is what makes the file new; the randomness only makes it rare that
// a name is taken already, by anything (a link included).
template <typename Char>
void drawTemporaryLetters(Char* letters) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = 0;
  if (state == 0) {
    state = temporarySeed() ^ 0x9E3779B97F4A7C15u;
  }
  for (int i = 0; i < 6; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    letters[i] = static_cast<Char>(kLetters[state % (sizeof kLetters - 1)]);
  }
}

// How many names a temporary file is tried under before giving up.
constexpr int kTemporaryTries = 100;

// Why the file of identity `id` must not be replaced; null when it may be.
const char* inUse(const FileIdentity& id) {
  if (sameFile(imageFile, id)) {
    return "it is the image being read";
  }
  if (sameFile(outputFile, id)) {
    return "it is where standard output goes";
  }
  if (sameFile(errorFile, id)) {
    return "it is where standard error goes";
  }
  return nullptr;
}

// What is done with a name that already has something, on every system: a file that is to be
// kept is not replaced at all (so nothing of it is at stake), a file the run uses is never
// replaced, nor a directory, with or without keeping (saying so before anything is written also
// gives "." and ".." the plain reason). `identity` is asked for only when it matters, since on
// Windows it costs an open.
template <typename Identity>
HostWriteResult replacing(bool directory, const HostFileOptions& options, Identity identity) {
  // A directory is no file that could be kept: nothing of the disk's file would be there.
  if (directory) {
    return failed(EISDIR);
  }
  if (options.keepExisting) {
    return done(HostWrite::kKept);
  }
  HostWriteResult result;
  result.inUse = inUse(identity());
  if (result.inUse != nullptr) {
    result.status = HostWrite::kInUse;
    return result;
  }
  return done(HostWrite::kWritten);
}

}  // namespace

void ignoreWriteSignals() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

#ifdef _WIN32

namespace {

FileIdentity identityOf(HANDLE handle) {
  FileIdentity id;
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
      GetFileInformationByHandle(handle, &info)) {
    id.known = true;
    id.device = info.dwVolumeSerialNumber;
    id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return id;
}

// Opens what a name leads to only to learn what it is: no access asked, nothing followed.
HANDLE openToLook(const wchar_t* name) {
  return CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

FileIdentity identityOf(const wchar_t* name) {
  const HANDLE handle = openToLook(name);
  const FileIdentity id = identityOf(handle);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  return id;
}

// The errno value whose message says what the system's error says.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    default:
      return EIO;
  }
}

// Host names are UTF-8 text here (decoded from the disk's Shift_JIS); the system takes UTF-16.
constexpr int kWideName = 128;
bool widen(const char* host, wchar_t* wide) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host, -1, wide, kWideName) > 0;
}

// Writes the bytes, and sets the time if asked; false with the system's error set on failure.
bool fill(HANDLE handle, const std::uint8_t* data, std::size_t size,
          const HostFileOptions& options) {
  while (size > 0) {
    const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, piece, &written, nullptr)) {
      return false;
    }
    data += written;
    size -= written;
  }
  if (!options.setTime) {
    return true;
  }
  // 100-nanosecond steps since 1601, the start of the Gregorian cycle the system counts from.
  const std::uint64_t steps =
      (static_cast<std::uint64_t>(options.time) + 11644473600ull) * 10000000ull;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(steps);
  time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
  return SetFileTime(handle, nullptr, nullptr, &time) != 0;
}

// fill(), then closes the handle; false with the errno value in *error on any failure.
bool fillAndClose(HANDLE handle, const std::uint8_t* data, std::size_t size,
                  const HostFileOptions& options, int* error) {
  bool ok = fill(handle, data, size, options);
  if (!ok) {
    *error = errnoOf(GetLastError());
  }
  if (!CloseHandle(handle) && ok) {
    *error = errnoOf(GetLastError());
    ok = false;
  }
  return ok;
}

// The temporary file being written, for a run that is told to stop (Ctrl+C, Ctrl+Break, the
// console closed): the console's handler, which runs on a thread of its own, removes it. Whoever
// holds `temporaryLock` may change the file and the flag that says it exists; the handler takes
// the lock and never gives it back, so that no new temporary file is begun while the program
// ends.
wchar_t temporaryName[] = L".d88-XXXXXX";
bool temporaryExists = false;
CRITICAL_SECTION temporaryLock;
bool lockReady = false;

class TemporaryLocked {
 public:
  TemporaryLocked() {
    if (lockReady) {
      EnterCriticalSection(&temporaryLock);
    }
  }
  ~TemporaryLocked() {
    if (lockReady) {
      LeaveCriticalSection(&temporaryLock);
    }
  }
  TemporaryLocked(const TemporaryLocked&) = delete;
  TemporaryLocked& operator=(const TemporaryLocked&) = delete;
};

BOOL WINAPI stopOnControl(DWORD) {
  EnterCriticalSection(&temporaryLock);
  if (temporaryExists) {
    // The writing thread may hold the file open; it was opened to allow this, and goes when the
    // process closes it.
    DeleteFileW(temporaryName);
  }
  return FALSE;  // the default action then ends the process
}

// Shared for deletion, so that the console's handler can remove it while it is open.
HANDLE createNew(const wchar_t* name) {
  return CreateFileW(name, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::uint64_t temporarySeed() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
}

// A new file named .d88-XXXXXX in temporaryName that nothing else has: CREATE_NEW makes it new,
// the randomness only makes a clash rare. INVALID_HANDLE_VALUE, with the system's error set, when
// none can be made.
HANDLE createTemporary() {
  for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
    const TemporaryLocked locked;
    drawTemporaryLetters(temporaryName + 5);
    const HANDLE handle = createNew(temporaryName);
    if (handle != INVALID_HANDLE_VALUE) {
      temporaryExists = true;
      return handle;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
      return handle;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// Gives the complete temporary file the name `name`, replacing whatever has it (never writing
// through a link), or, when an existing file is to be kept, only if nothing has it. The temporary
// name is gone afterwards, whatever happened. False with the errno value in *error on failure.
bool moveIntoPlace(const wchar_t* name, bool keepExisting, int* error) {
  const TemporaryLocked locked;
  const bool moved =
      MoveFileExW(temporaryName, name, keepExisting ? 0 : MOVEFILE_REPLACE_EXISTING) != 0;
  if (!moved) {
    *error = errnoOf(GetLastError());
    DeleteFileW(temporaryName);
  }
  temporaryExists = false;
  return moved;
}

void removeTemporary() {
  const TemporaryLocked locked;
  DeleteFileW(temporaryName);
  temporaryExists = false;
}

// What is there now decides (replacing()). `name` gets the name as the system takes it.
HostWriteResult examine(const char* host, wchar_t* name, const HostFileOptions& options) {
  if (host[0] == 0) {
    return failed(ENOENT);
  }
  if (!widen(host, name)) {
    return failed(EINVAL);
  }
  const DWORD attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? done(HostWrite::kWritten) : failed(errnoOf(error));
  }
  return replacing((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, options,
                   [name] { return identityOf(name); });
}

}  // namespace

void recordFilesInUse(const char* imagePath) {
  // The tools' paths are UTF-8 (program_arguments.h); one that is no UTF-8 is in the ANSI code
  // page, as the reader takes it too.
  static wchar_t path[32768];
  const bool unicode =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, imagePath, -1, path, 32768) > 0;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE image = unicode ? CreateFileW(path, 0, share, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                               : CreateFileA(imagePath, 0, share, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  imageFile = identityOf(image);
  if (image != INVALID_HANDLE_VALUE) {
    CloseHandle(image);
  }
  // A console or a pipe has no identity of this kind, and no name in a directory to clash with.
  outputFile = identityOf(GetStdHandle(STD_OUTPUT_HANDLE));
  errorFile = identityOf(GetStdHandle(STD_ERROR_HANDLE));
}

HostWriteResult checkHostFile(const char* host, const HostFileOptions& options) {
  wchar_t name[kWideName];
  return examine(host, name, options);
}

HostWriteResult writeHostFile(const char* host, const std::uint8_t* data, std::size_t size,
                              const HostFileOptions& options) {
  wchar_t name[kWideName];
  const HostWriteResult examined = examine(host, name, options);
  if (examined.status != HostWrite::kWritten) {
    return examined;
  }
  // Nothing is ever written under the name itself: a run that dies half-way must not leave a
  // truncated file there, which a later run with keepExisting would keep.
  int error = 0;
  const HANDLE handle = createTemporary();
  if (handle == INVALID_HANDLE_VALUE) {
    return failed(errnoOf(GetLastError()));
  }
  if (!fillAndClose(handle, data, size, options, &error)) {
    removeTemporary();
    return failed(error);
  }
  if (!moveIntoPlace(name, options.keepExisting, &error)) {
    return error == EEXIST && options.keepExisting ? done(HostWrite::kKept) : failed(error);
  }
  return done(HostWrite::kWritten);
}

void removeTemporaryOnStop() {
  InitializeCriticalSection(&temporaryLock);
  lockReady = true;
  SetConsoleCtrlHandler(stopOnControl, TRUE);
}

#else  // POSIX

namespace {

FileIdentity identityOf(const struct stat& status) {
  FileIdentity id;
  id.known = true;
  id.device = static_cast<std::uint64_t>(status.st_dev);
  id.file = static_cast<std::uint64_t>(status.st_ino);
  return id;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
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

// Writes the bytes and sets the time if asked; false with errno set on failure.
bool fill(int fd, const std::uint8_t* data, std::size_t size, const HostFileOptions& options) {
  if (!writeAll(fd, data, size)) {
    return false;
  }
  if (!options.setTime) {
    return true;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays the time of writing
  times[1].tv_sec = static_cast<time_t>(options.time);
  times[1].tv_nsec = 0;
  return futimens(fd, times) == 0;
}

// fill(), then closes `fd` (whatever happened); false with errno set on any failure.
bool fillAndClose(int fd, const std::uint8_t* data, std::size_t size,
                  const HostFileOptions& options) {
  const bool ok = fill(fd, data, size, options);
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (!ok) {
    errno = error;
  }
  return ok && closed;
}

std::uint64_t temporarySeed() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
         (static_cast<std::uint64_t>(getpid()) << 40);
}

// The named temporary file being written, for a run that is told to stop: a stop signal removes
// it, so that nothing of the run is left but whole files. The flag is set only while a file of
// this name exists and is ours; the name is changed only while the flag is clear.
char temporaryName[] = ".d88-XXXXXX";
volatile std::sig_atomic_t temporaryExists = 0;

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

// Holds the stop signals back while it lives, so that a temporary file and the flag that says it
// exists always change together.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Only what is safe in a signal handler: the temporary file goes, then the signal's own action
// ends the program, so that whoever sent it sees the run die of it.
extern "C" void stopOnSignal(int number) {
  if (temporaryExists != 0) {
    unlink(temporaryName);
  }
  std::signal(number, SIG_DFL);
  std::raise(number);  // delivered as the handler returns, the signal being held until then
}

// Makes a new file named .d88-XXXXXX (drawTemporaryLetters) in temporaryName that nothing else
// has, with mode 0666, so that it gets exactly the permissions the umask gives a new file.
// Returns the descriptor; -1 with errno set when no file can be made.
int createTemporary() {
  for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
    drawTemporaryLetters(temporaryName + 5);
    const StopSignalsHeld held;
    const int fd = open(temporaryName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temporaryExists = 1;
      return fd;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

// Removes the temporary file, keeping errno.
void removeTemporary() {
  const int error = errno;
  const StopSignalsHeld held;
  unlink(temporaryName);
  temporaryExists = 0;
  errno = error;
}

// Gives the complete temporary file the name `host`: renamed over whatever has that name, or,
// when an existing file is to be kept, linked, which never replaces anything (EEXIST then means
// that something has the name). Where the file system has no hard links (FAT), a rename that
// refuses to replace does the same. The temporary name is gone afterwards, whatever happened.
// False with errno set on failure.
bool moveIntoPlace(const char* host, bool keepExisting) {
  const StopSignalsHeld held;
  int result = 0;
  if (!keepExisting) {
    result = std::rename(temporaryName, host);
  } else {
    result = link(temporaryName, host);
#ifdef RENAME_NOREPLACE
    if (result != 0 && (errno == EPERM || errno == EOPNOTSUPP)) {
      result = renameat2(AT_FDCWD, temporaryName, AT_FDCWD, host, RENAME_NOREPLACE);
    }
#endif
  }
  const int error = errno;
  unlink(temporaryName);
  temporaryExists = 0;
  errno = error;
  return result == 0;
}

#ifdef O_TMPFILE
// Cleared when the system has no unnamed files, or no /proc to link them by.
bool unnamedFiles = true;

// For a name that nothing has: the file is made with no name at all in the current directory,
// written, and only then linked under `host`, so that it appears there complete or not at all,
// and a run that is killed half-way leaves nothing behind. Linking never replaces anything: if
// the name has appeared meanwhile, that is a file to keep when keepExisting is set (kKept);
// otherwise, or when the system can't do this, `*tryRenaming` is set and the caller writes
// through a named temporary file instead.
HostWriteResult writeUnnamed(const char* host, const std::uint8_t* data, std::size_t size,
                             const HostFileOptions& options, bool* tryRenaming) {
  *tryRenaming = false;
  const int fd = open(".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Not supported here (an older kernel, a file system without it): EISDIR, EOPNOTSUPP,
    // EINVAL. Anything else (no permission, a full disk) is the answer for a named file too.
    if (errno == EISDIR || errno == EOPNOTSUPP || errno == EINVAL) {
      unnamedFiles = false;
      *tryRenaming = true;
      return HostWriteResult();
    }
    return failed(errno);
  }
  if (!fill(fd, data, size, options)) {
    const int error = errno;
    close(fd);  // the unnamed file goes with its descriptor
    return failed(error);
  }
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, AT_FDCWD, host, AT_SYMLINK_FOLLOW) != 0) {
    const int error = errno;
    close(fd);
    if (error == ENOENT) {
      unnamedFiles = false;  // no /proc
    }
    if (error == EEXIST && options.keepExisting) {
      return done(HostWrite::kKept);
    }
    *tryRenaming = error == ENOENT || error == EEXIST;
    return failed(error);
  }
  if (close(fd) != 0) {
    // Written data that the system could not keep (a network file system) must not stand as
    // the file.
    const int error = errno;
    unlink(host);
    return failed(error);
  }
  return done(HostWrite::kWritten);
}
#endif

// What is there now decides (replacing()). `*exists` tells whether the name has anything.
HostWriteResult examine(const char* host, const HostFileOptions& options, bool* exists) {
  *exists = false;
  if (host[0] == 0) {
    return failed(ENOENT);
  }
  struct stat status;
  if (lstat(host, &status) != 0) {
    return done(HostWrite::kWritten);
  }
  *exists = true;
  return replacing(S_ISDIR(status.st_mode), options, [&status] { return identityOf(status); });
}

}  // namespace

void recordFilesInUse(const char* imagePath) {
  struct stat status;
  imageFile = stat(imagePath, &status) == 0 ? identityOf(status) : FileIdentity();
  outputFile = fstat(STDOUT_FILENO, &status) == 0 ? identityOf(status) : FileIdentity();
  errorFile = fstat(STDERR_FILENO, &status) == 0 ? identityOf(status) : FileIdentity();
}

HostWriteResult checkHostFile(const char* host, const HostFileOptions& options) {
  bool exists = false;
  return examine(host, options, &exists);
}

HostWriteResult writeHostFile(const char* host, const std::uint8_t* data, std::size_t size,
                              const HostFileOptions& options) {
  bool exists = false;
  const HostWriteResult examined = examine(host, options, &exists);
  if (examined.status != HostWrite::kWritten) {
    return examined;
  }
  // Nothing is ever written under the name itself: a run that dies half-way must not leave a
  // truncated file there, which a later run with keepExisting would keep.
#ifdef O_TMPFILE
  if (!exists && unnamedFiles) {
    bool tryRenaming = false;
    const HostWriteResult result = writeUnnamed(host, data, size, options, &tryRenaming);
    if (!tryRenaming) {
      return result;
    }
  }
#endif
  // The temporary file lies in the same directory, so that the rename never crosses file systems.
  const int fd = createTemporary();
  if (fd < 0) {
    return failed(errno);
  }
  if (!fillAndClose(fd, data, size, options)) {
    removeTemporary();
    return failed(errno);
  }
  if (!moveIntoPlace(host, options.keepExisting)) {
    return errno == EEXIST && options.keepExisting ? done(HostWrite::kKept) : failed(errno);
  }
  return done(HostWrite::kWritten);
}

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

#endif  // _WIN32
