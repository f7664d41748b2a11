// SPDX-License-Identifier: MIT
#include "view/file_system_choice.h"

#include <cstring>

#include "filesystem/runs/directory.h"
#include "filesystem/runs/layout.h"

bool parseFileSystemName(const char* text, FileSystemWanted* wanted) {
  if (std::strcmp(text, "runs") == 0) {
    *wanted = FileSystemWanted::kRuns;
    return true;
  }
  if (std::strcmp(text, "fat") == 0) {
    *wanted = FileSystemWanted::kFat;
    return true;
  }
  return false;
}

const char* fileSystemName(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kRuns:
      return "runs";
    case FileSystemKind::kFat:
      return "fat";
    case FileSystemKind::kNone:
      break;
  }
  return "-";
}

FileSystemChoice chooseFileSystem(SectorAccess& access, FileSystemWanted wanted) {
  FileSystemChoice choice;
  choice.fatAsked = wanted == FileSystemWanted::kFat;
  choice.runsAsked = wanted == FileSystemWanted::kRuns;
  if (wanted == FileSystemWanted::kRuns) {
    choice.kind = FileSystemKind::kRuns;
    return choice;
  }
  if (recognizeFat(access, &choice.fat)) {
    choice.kind = FileSystemKind::kFat;
    return choice;
  }
  choice.ioError = access.ioErrorNumber();
  if (wanted == FileSystemWanted::kFat) {
    return choice;
  }
  // The directory is read here only to learn whether it is there; the program reads it again.
  static std::uint8_t directory[kDirectoryBytes];
  const RunRead read = readDirectorySlots(access, directory);
  choice.directoryRead = read.whole == kDirectoryBytes;
  if (choice.ioError == 0) {
    choice.ioError = read.error != 0 ? read.error : access.ioErrorNumber();
  }
  if (choice.directoryRead || choice.ioError != 0) {
    choice.kind = FileSystemKind::kRuns;
  }
  return choice;
}

const char* noFileSystemReason(const FileSystemChoice& choice) {
  if (choice.kind != FileSystemKind::kNone) {
    return "";
  }
  if (choice.fatAsked) {
    return "no boot sector's parameter block nor a FAT's media byte agrees with the disk's records";
  }
  return "no FAT boot sector or media byte agrees with the disk's records, and the run file "
         "system's directory (the 16 sectors of track 1) is missing or short";
}

ChosenFileSystem::ChosenFileSystem(SectorAccess& access, const FileSystemChoice& choice,
                                   const d88::MemoryImage* image) {
  switch (choice.kind) {
    case FileSystemKind::kFat:
      fat_ = std::make_unique<FatFileSystem>(access, choice.fat);
      fs_ = fat_.get();
      break;
    case FileSystemKind::kRuns:
      runs_ = std::make_unique<RunFileSystem>(access, image);
      fs_ = runs_.get();
      break;
    case FileSystemKind::kNone:
      break;
  }
}
