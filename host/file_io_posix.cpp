// SPDX-License-Identifier: MIT
// The POSIX writers' shared pieces (file_io_posix.h), and the stop signals' handler.
#include "host/file_io_posix.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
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

// A rename that fails where the name is taken comes first: it is one step, so no moment has the
// file under two names (a link and then an unlink would leave both to a run killed between them,
// and every writer refuses a file of two names).
bool giveNewName(int directory, const char* temporary, const char* target) {
  if (renameat2(directory, temporary, directory, target, RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    return false;
  }
  // An older system, or a file system without that rename: a hard link, which fails where the
  // name is taken, and the temporary name let go.
  if (linkat(directory, temporary, directory, target, 0) == 0) {
    unlinkat(directory, temporary, 0);
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
    return false;
  }
  // Nor that (FAT, exFAT, some FUSE file systems): the name is taken by an exclusive create,
  // which fails where it is taken, and the whole file renamed over that empty one of ours.
  const int made = openat(directory, target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (made < 0) {
    return false;
  }
  close(made);
  if (renameat(directory, temporary, directory, target) != 0) {
    const int error = errno;
    unlinkat(directory, target, 0);
    errno = error;
    return false;
  }
  return true;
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

// The temporary file's name beside `target`, its last six letters to be drawn (XXXXXX). A name of
// its own after the target tells a person whose file it is; but it is 8 bytes longer than the
// target's, and a target named near the system's limit (NAME_MAX, 255 bytes on most) would then
// have no temporary file at all.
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
bool keepsNoOwnersOfType(const struct statfs& where) {
  const unsigned long type = static_cast<unsigned long>(where.f_type);
  return type == 0x4d44ul          // msdos, vfat
         || type == 0x2011bab0ul   // exfat
         || type == 0x5346544eul   // ntfs
         || type == 0x7366746eul;  // ntfs3
}

bool keepsNoOwners(int fd) {
  struct statfs where {};
  return fstatfs(fd, &where) == 0 && keepsNoOwnersOfType(where);
}

// "UID:GID" of the file replaced, as a refusal to keep them names them.
std::string ownerText(const ReplacedFile& old) {
  char ids[48];
  std::snprintf(ids, sizeof ids, "%lu:%lu", static_cast<unsigned long>(old.owner),
                static_cast<unsigned long>(old.group));
  return ids;
}

// Whether a failure to set an owner or a mode (errno `error`) can pass: the file system has no
// such thing to set.
bool nothingToSet(int fd, int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || keepsNoOwners(fd);
}

// Gives the new file `fd` the owner and group of `old`. The mode is set after (keepMode): a
// change of owner clears the set-user-ID bits the mode then gives back.
PlaceResult keepOwner(int fd, const ReplacedFile& old) {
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
      return {PlaceStep::kOwner, error, ownerText(old)};
    }
  }
  return {};
}

// Gives the new file `fd` the permission bits of `old`, last of all: copying an ACL, or taking
// one away, changes the group bits on the way.
PlaceResult keepMode(int fd, const ReplacedFile& old) {
  struct stat made {};
  if (fstat(fd, &made) != 0) {
    return {PlaceStep::kWrite, errno, std::string()};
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

// The attribute that holds a file's access ACL.
const char* const kAccessAcl = "system.posix_acl_access";

// Copies every extended attribute of the file `from` to `fd`: the user's own, the security
// labels, and the ACLs (system.posix_acl_access), which would otherwise vanish and leave the
// group bits standing for the ACL's mask. One that can't be copied is a refusal, not a loss.
// And the new file has no ACL the old one had not: one the directory's default ACL gave it as it
// was made (a default added after the old file was) is taken away again.
PlaceResult copyAttributes(const std::string& from, int fd) {
  ssize_t length = listxattr(from.c_str(), nullptr, 0);
  if (length < 0) {
    return errno == ENOTSUP || errno == ENOSYS ? PlaceResult()
                                               : PlaceResult{PlaceStep::kAttributes, errno, ""};
  }
  bool hadAcl = false;
  std::vector<char> names(static_cast<std::size_t>(length) + 1, 0);
  length = listxattr(from.c_str(), names.data(), names.size());
  if (length < 0) {
    return {PlaceStep::kAttributes, errno, std::string()};
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    hadAcl = hadAcl || std::strcmp(name, kAccessAcl) == 0;
    ssize_t size = getxattr(from.c_str(), name, nullptr, 0);
    if (size >= 0) {
      value.assign(static_cast<std::size_t>(size) + 1, 0);
      size = getxattr(from.c_str(), name, value.data(), value.size());
    }
    if (size < 0 || fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
      return {PlaceStep::kAttributes, errno, name};
    }
  }
  if (!hadAcl && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP &&
      errno != ENOSYS) {
    return {PlaceStep::kAttributes, errno, kAccessAcl};
  }
  return {};
}

// placeNewFile's way of naming a new file (giveNewName), over paths.
PlaceResult linkNewName(const std::string& temporary, const std::string& target) {
  if (giveNewName(AT_FDCWD, temporary.c_str(), target.c_str())) {
    return {};
  }
  return {errno == EEXIST ? PlaceStep::kExists : PlaceStep::kWrite, errno, std::string()};
}

// Makes the file `*name` afresh, its last six letters drawn anew until a name is free: with
// `mode` as the kernel gives it (less the umask, or as the directory's default ACL says), as a
// shell's `>` would. Returns the descriptor, or -1 with errno set.
int createTemporary(std::string* name, mode_t mode) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = 0;
  if (state == 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
            static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(getpid()) << 40) ^
            0x9E3779B97F4A7C15u;
  }
  const std::size_t letters = name->size() - 6;
  for (int tries = 0; tries < 100; ++tries) {
    for (std::size_t i = letters; i < name->size(); ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      (*name)[i] = kLetters[state % (sizeof kLetters - 1)];
    }
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// Whether the effective capabilities hold CAP_CHOWN, which gives a file to anyone.
bool mayGiveFilesAway() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) {
    return geteuid() == 0;
  }
  return (data[CAP_CHOWN / 32].effective & (1u << (CAP_CHOWN % 32))) != 0;
}

// Whether a user who is not given CAP_CHOWN belongs to the group `group`.
bool inGroup(gid_t group) {
  if (getegid() == group) {
    return true;
  }
  const int count = getgroups(0, nullptr);
  if (count <= 0) {
    return false;
  }
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) {
      return true;
    }
  }
  return false;
}

}  // namespace

PlaceResult checkPlaceable(const std::string& target, const ReplacedFile* replaced) {
  const std::string directory = directoryPart(target);
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    return {error == EACCES || error == EPERM ? PlaceStep::kDirectory : PlaceStep::kWrite, error,
            std::string()};
  }
  if (replaced == nullptr || mayGiveFilesAway()) {
    return {};
  }
  struct statfs where {};
  if (statfs(directory.c_str(), &where) == 0 && keepsNoOwnersOfType(where)) {
    return {};
  }
  // A new file is the user's, of the user's group, or of the directory's where that is set-group-
  // ID; only its owner can then give it another group, one the owner is in, and no other owner.
  struct stat folder {};
  const gid_t newGroup = stat(directory.c_str(), &folder) == 0 && (folder.st_mode & S_ISGID) != 0
                             ? folder.st_gid
                             : getegid();
  if (replaced->owner != geteuid() || (replaced->group != newGroup && !inGroup(replaced->group))) {
    return {PlaceStep::kOwner, EPERM, ownerText(*replaced)};
  }
  return {};
}

PlaceResult placeNewFile(const NewFile& file, const std::uint8_t* data, std::size_t size) {
  std::string temporary = temporaryPattern(file.target, file.namedAfterTarget);
  int fd = -1;
  {
    const StopSignalsHeld held;
    // A new file is made as a shell's `>` makes one; one that replaces another starts as the
    // user's alone, and is given the old one's owner, attributes and mode before its bytes.
    fd = createTemporary(&temporary, file.replaced != nullptr ? 0600 : 0666);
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
    result = keepOwner(fd, *file.replaced);
    if (result.step == PlaceStep::kDone && !file.replaced->attributes.empty()) {
      result = copyAttributes(file.replaced->attributes, fd);
    }
    if (result.step == PlaceStep::kDone) {
      result = keepMode(fd, *file.replaced);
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
        result = linkNewName(temporary, file.target);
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
