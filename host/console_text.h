// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Text for people: what a terminal shows of the disk's Shift_JIS text.
//
// The tools' output is bytes, the same on every system, wherever a script reads it: a pipe, a
// file, a terminal in the C locale. Only where a person reads it on a terminal that shows Unicode
// (on POSIX systems a terminal whose locale's character set is UTF-8, on Windows a console) is
// Shift_JIS text decoded, so that it is readable there too.
#ifndef HOST_CONSOLE_TEXT_H
#define HOST_CONSOLE_TEXT_H

#include <cstdio>

/// On Windows, puts standard output and standard error in binary mode, so that the listing and the
/// messages are the same bytes as everywhere ("\n" line ends); elsewhere does nothing.
void useBinaryStandardStreams();

/// Records that a write to standard output failed just now (errno says why), for finishListing:
/// the first failure is the one that explains what followed.
void noteListingFailure();

/// Flushes standard output. Returns true when everything written to it arrived; false after
/// writing "PROGRAM: cannot write the listing: REASON" and `after` to standard error when some of
/// it did not, REASON being the first failure's (a pipe whose reader has gone is "Broken pipe" on
/// every system).
bool finishListing(const char* program, const char* after = "");

/// The errno value a failed write to standard output is reported with: `error`, but on Windows a
/// pipe whose reader has gone is EPIPE, as on POSIX systems.
int listingWriteError(int error);

/// True when `stream` (stdout or stderr) is a terminal that shows Unicode.
bool showsUnicode(std::FILE* stream);

/// Writes the Shift_JIS text `sjis` to `stream`: decoded for a terminal that shows Unicode (as
/// UTF-8 on POSIX systems, through the console's own UTF-16 call on Windows), the bytes
/// themselves anywhere else.
void writeShiftJis(std::FILE* stream, const char* sjis);

/// Writes the name `name` from the disk to `stream`, control bytes shown as \xNN. On a terminal
/// that shows Unicode the Shift_JIS characters are decoded, and a byte that begins none is shown
/// as \xNN too; anywhere else every other byte goes as it is. Returns the columns the name takes
/// on a terminal: one for each byte of the name, four for each \xNN.
int printName(std::FILE* stream, const char* name);

/// Writes the host name `host` (hostFileName's) to `stream` as printName writes the disk's names:
/// on Windows, where host names are Unicode, through the console's UTF-16 call on a console and
/// as the Shift_JIS bytes they were decoded from anywhere else, so that a message or a listing
/// names the file in the bytes the listing uses; on POSIX systems, where a host name is the
/// stored bytes, escaped as printEscaped does.
void printHostName(std::FILE* stream, const char* host);

/// Writes the host path `path` (as the tools take paths: bytes on POSIX systems, UTF-8 on Windows)
/// to `stream` for a message, in quotes ('PATH'): on Windows through the console's UTF-16 call on
/// a console, so that it reads right at any code page, and anywhere else as the Shift_JIS bytes
/// the listing uses when every character has them (else as its UTF-8); control bytes escaped as
/// printEscaped does, on every system.
void printQuotedPath(std::FILE* stream, const char* path);

#endif  // HOST_CONSOLE_TEXT_H
