// SPDX-License-Identifier: MIT
// The POSIX writers' shared pieces (file_io_posix.h), and the stop signals' handler.
#include "host/file_io_posix.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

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
  if (!kept_) {
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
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

namespace {

// The directory part of `path`, and the rest: "." and the path when it has no '/'.
std::string directoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string namePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mkstemp pattern of the temporary file beside `target`. A name of its own after the target
// tells a person whose file it is; but it is 8 bytes longer than the target's, and a target named
// near the system's limit (NAME_MAX, 255 bytes on most) would then have no temporary file at all.
std::string temporaryPattern(const std::string& target, bool namedAfterTarget) {
  const std::string directory = directoryPart(target);
  const std::string prefix = target.rfind('/') == std::string::npos
                                 ? std::string()
                                 : directory + (directory == "/" ? "" : "/");
  if (namedAfterTarget) {
    const std::string own = "." + namePart(target) + ".XXXXXX";
    long limit = pathconf(directory.c_str(), _PC_NAME_MAX);
    if (limit <= 0) {
      limit = NAME_MAX;
    }
    if (own.size() <= static_cast<std::size_t>(limit)) {
      return prefix + own;
    }
  }
  return prefix + ".d88-XXXXXX";
}

// File systems that keep no owners or permission bits of their own (FAT, exFAT, NTFS): setting
// them fails there, or is refused, and the file shows what the mount says for every file.
bool keepsNoOwners(int fd) {
  struct statfs where {};
  if (fstatfs(fd, &where) != 0) {
    return false;
  }
  const unsigned long type = static_cast<unsigned long>(where.f_type);
  return type == 0x4d44ul          // msdos, vfat
         || type == 0x2011bab0ul   // exfat
         || type == 0x5346544eul   // ntfs
         || type == 0x7366746eul;  // ntfs3
}

// Whether a failure to set an owner or a mode (errno `error`) can pass: the file system has no
// such thing to set.
bool nothingToSet(int fd, int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || keepsNoOwners(fd);
}

// Gives the new file `fd` the owner, group and mode of `old`: owner first, since a change of
// owner clears the set-user-ID bits the mode may then give back.
PlaceResult keepOwnerAndMode(int fd, const ReplacedFile& old) {
  struct stat made {};
  if (fstat(fd, &made) != 0) {
    return {PlaceStep::kWrite, errno, std::string()};
  }
  if ((made.st_uid != old.owner || made.st_gid != old.group) &&
      fchown(fd, old.owner, old.group) != 0) {
    const int error = errno;
    struct stat again {};
    const bool shows =
        fstat(fd, &again) == 0 && again.st_uid == old.owner && again.st_gid == old.group;
    if (!shows && !nothingToSet(fd, error)) {
      char ids[48];
      std::snprintf(ids, sizeof ids, "%lu:%lu", static_cast<unsigned long>(old.owner),
                    static_cast<unsigned long>(old.group));
      return {PlaceStep::kOwner, error, ids};
    }
  }
  if ((made.st_mode & 07777) != old.mode && fchmod(fd, old.mode) != 0) {
    const int error = errno;
    struct stat again {};
    const bool shows = fstat(fd, &again) == 0 && (again.st_mode & 07777) == old.mode;
    if (!shows && !nothingToSet(fd, error)) {
      return {PlaceStep::kWrite, error, std::string()};
    }
  }
  return {};
}

// Copies every extended attribute of the file `from` to `fd`: the user's own, the security
// labels, and the ACLs (system.posix_acl_access), which would otherwise vanish and leave the
// group bits standing for the ACL's mask. One that can't be copied is a refusal, not a loss.
PlaceResult copyAttributes(const std::string& from, int fd) {
  ssize_t length = listxattr(from.c_str(), nullptr, 0);
  if (length < 0) {
    return errno == ENOTSUP || errno == ENOSYS ? PlaceResult()
                                               : PlaceResult{PlaceStep::kAttributes, errno, ""};
  }
  std::vector<char> names(static_cast<std::size_t>(length) + 1, 0);
  length = listxattr(from.c_str(), names.data(), names.size());
  if (length < 0) {
    return {PlaceStep::kAttributes, errno, std::string()};
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    ssize_t size = getxattr(from.c_str(), name, nullptr, 0);
    if (size >= 0) {
      value.assign(static_cast<std::size_t>(size) + 1, 0);
      size = getxattr(from.c_str(), name, value.data(), value.size());
    }
    if (size < 0 || fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
      return {PlaceStep::kAttributes, errno, name};
    }
  }
  return {};
}

// Gives the temporary file `temporary` the new name `target` without ever replacing a file that
// has it. Called with the stop signals held.
PlaceResult linkNewName(const std::string& temporary, const std::string& target, mode_t mode) {
  if (link(temporary.c_str(), target.c_str()) == 0) {
    unlink(temporary.c_str());
    return {};
  }
  int error = errno;
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) {
    return {error == EEXIST ? PlaceStep::kExists : PlaceStep::kWrite, error, std::string()};
  }
  // No hard links here (FAT, exFAT, some FUSE file systems): a rename that fails where the name
  // is taken does the same.
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
    return {error == EEXIST ? PlaceStep::kExists : PlaceStep::kWrite, error, std::string()};
  }
  // Nor that: the name is taken by an exclusive create, which fails where it is taken, and the
  // whole file renamed over that empty one of ours.
  const int made = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (made < 0) {
    return {errno == EEXIST ? PlaceStep::kExists : PlaceStep::kWrite, errno, std::string()};
  }
  close(made);
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    unlink(target.c_str());
    return {PlaceStep::kWrite, error, std::string()};
  }
  return {};
}

}  // namespace

PlaceResult placeNewFile(const NewFile& file, const std::uint8_t* data, std::size_t size) {
  std::string temporary = temporaryPattern(file.target, file.namedAfterTarget);
  int fd = -1;
  {
    const StopSignalsHeld held;
    fd = mkstemp(&temporary[0]);
    if (fd >= 0) {
      registerTemporary(AT_FDCWD, temporary.c_str());
    }
  }
  if (fd < 0) {
    const int error = errno;
    return {error == EACCES || error == EPERM ? PlaceStep::kDirectory : PlaceStep::kWrite, error,
            std::string()};
  }
  PlaceResult result;
  if (file.replaced != nullptr) {
    result = keepOwnerAndMode(fd, *file.replaced);
    if (result.step == PlaceStep::kDone && !file.replaced->attributes.empty()) {
      result = copyAttributes(file.replaced->attributes, fd);
    }
  } else if (fchmod(fd, file.newMode) != 0) {
    const int error = errno;
    if (!nothingToSet(fd, error)) {
      result = {PlaceStep::kWrite, error, std::string()};
    }
  }
  if (result.step == PlaceStep::kDone && (!writeAll(fd, data, size) || fsync(fd) != 0)) {
    result = {PlaceStep::kWrite, errno, std::string()};
  }
  if (close(fd) != 0 && result.step == PlaceStep::kDone) {
    result = {PlaceStep::kWrite, errno, std::string()};
  }
  {
    StopSignalsHeld held;
    if (result.step == PlaceStep::kDone) {
      if (file.replaced != nullptr) {
        if (rename(temporary.c_str(), file.target.c_str()) != 0) {
          result = {PlaceStep::kWrite, errno, std::string()};
        }
      } else {
        result = linkNewName(temporary, file.target, file.newMode);
      }
    }
    if (result.step != PlaceStep::kDone) {
      unlink(temporary.c_str());
    } else if (file.finishAfterRename) {
      held.keepToTheEnd();
    }
    forgetTemporary();
  }
  if (result.step == PlaceStep::kDone) {
    // The rename is lasting only once the directory is on the disk too. The new file is in
    // place whatever this says: a failure here can't be undone, and no file was lost.
    syncDirectory(directoryPart(file.target).c_str());
  }
  return result;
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
