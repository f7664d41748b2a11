// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
#include "host/host_file.h"

#include "host/host_file_common.h"

// What is common to both systems is here and in host_file_common.h; Windows' way of writing a
// host file is in host_file_windows.cpp, the POSIX way in host_file_posix.cpp.

namespace host_file_detail {

FileIdentity imageFile;
FileIdentity outputFile;
FileIdentity errorFile;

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

}  // namespace host_file_detail
