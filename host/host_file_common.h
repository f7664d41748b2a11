// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// What the Windows and the POSIX ways of writing a host file share (host_file.h): the outcomes,
// the identities of the files the run uses, the temporary names, and the rule for a name that
// already has something. Only the host_file sources include it.
#ifndef HOST_HOST_FILE_COMMON_H
#define HOST_HOST_FILE_COMMON_H

#include <cerrno>
#include <cstdint>

#include "host/host_file.h"

namespace host_file_detail {

/// A kFailed outcome with the errno value `error`.
inline HostWriteResult failed(int error) {
  HostWriteResult result;
  result.status = HostWrite::kFailed;
  result.error = error;
  return result;
}

/// An outcome of `status` with no error and no reason.
inline HostWriteResult done(HostWrite status) {
  HostWriteResult result;
  result.status = status;
  return result;
}

// A file's identity, which a name, a descriptor or a handle leads to.
using FileIdentity = HostFileIdentity;

/// True when both identities are known and are one file.
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.file == b.file;
}

// The files the run is using (recordFilesInUse), each system's half filling them in.
extern FileIdentity imageFile;
extern FileIdentity outputFile;
extern FileIdentity errorFile;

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
const char* inUse(const FileIdentity& id);

// What is done with a name that already has something, on every system: a file that is to be
// kept is not replaced at all (so nothing of it is at stake), a file the run uses is never
// replaced, nor a directory, with or without keeping (saying so before anything is written also
// gives "." and ".." the plain reason), nor, with regularOnly, a `special` node (a device, a
// FIFO, a socket: what it is matters to whoever made it). `identity` is asked for only when it
// matters, since on Windows it costs an open.
template <typename Identity>
HostWriteResult replacing(bool directory, const HostFileOptions& options, Identity identity,
                          bool special = false) {
  // A directory is no file that could be kept: nothing of the disk's file would be there.
  if (directory) {
    return failed(EISDIR);
  }
  if (options.keepExisting) {
    return done(HostWrite::kKept);
  }
  if (special && options.regularOnly) {
    return done(HostWrite::kNotRegular);
  }
  HostWriteResult result;
  result.inUse = inUse(identity());
  if (result.inUse != nullptr) {
    result.status = HostWrite::kInUse;
    return result;
  }
  return done(HostWrite::kWritten);
}

}  // namespace host_file_detail

#endif  // HOST_HOST_FILE_COMMON_H
