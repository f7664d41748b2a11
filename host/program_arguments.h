// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// The words of the command line, as the tools take them on each system.
//
// On POSIX systems a word is bytes, as they reach the program, and paths are those bytes. On
// Windows the command line is UTF-16 and so are the system's names; the ANSI code page can't
// express them all, and in code page 932 the second byte of many characters (ソ, 表, 能) is the
// byte of '\', which the system would take as a separator. So there the words are taken in UTF-16
// and carried as UTF-8, which every path the tools open is read as, and a NAME that is to be
// matched against the disk's names is converted to their Shift_JIS.
#ifndef HOST_PROGRAM_ARGUMENTS_H
#define HOST_PROGRAM_ARGUMENTS_H

/// On Windows, replaces `*argc` and `*argv` with the words of the command line the system gives
/// in UTF-16, as UTF-8 (in static storage, writable); when the system can't give them, or
/// elsewhere, leaves both unchanged. Call it first thing in main.
void takeUnicodeArguments(int* argc, char*** argv);

/// True where takeUnicodeArguments gives the words as UTF-8 (Windows), so that a NAME to be
/// matched against the disk's names must first be converted to their Shift_JIS; false where the
/// words are the bytes they mean.
bool argumentsAreUtf8();

#endif  // HOST_PROGRAM_ARGUMENTS_H
