// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// Host names: the name a file of the disk gets in the host's file system.
//
// A disk's file names are bytes (Shift_JIS text, on the machines these disks come from), up to 16
// of them. They go to the host unchanged except where the host would take them for something
// other than a name in the directory the file is written into.
#ifndef HOST_HOST_NAME_H
#define HOST_HOST_NAME_H

/// The longest stored name the functions here take: a file system's long name, in Shift_JIS,
/// of up to this many bytes (a name of the disk's own directory has at most 16).
constexpr int kMappedNameBytes = 80;

/// Room for any host name, terminator included: each byte of a stored name may become three of
/// UTF-8, a device's name gets a '_' in front, and a "~K" may go in.
constexpr int kHostNameBytes = 256;

/// Copies the 0-terminated stored `name` (at most kMappedNameBytes bytes) to `host`
/// (kHostNameBytes bytes),
/// replacing every character the host file system takes as a directory separator or drive marker
/// with '_', so that the file always lands in the directory it is written into. On POSIX systems
/// that is '/', and the other bytes go unchanged. On Windows the name is decoded from Shift_JIS
/// into Unicode (given as UTF-8), each byte that does not decode becomes '_', and so do '\', ':',
/// '<', '>', '"', '|', '?', '*', the control characters and a trailing dot or space; a device's
/// name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9, LPT0 to LPT9, and COM and LPT with a
/// superscript 1, 2 or 3; any case, any extension) gets '_' in front.
void hostFileName(const char* name, char* host);

/// hostFileName, with the name first converted from Shift_JIS (as Windows' code page 932 reads
/// it: half-width katakana and the kanji of the disks, ASCII bytes staying ASCII) to UTF-8, so
/// that a Japanese name is readable on a UTF-8 system. Returns true when it converted; false,
/// giving the name as stored, when the bytes are no Shift_JIS text or the system has no
/// converter for it. On Windows it is hostFileName, which always decodes.
bool utf8HostFileName(const char* name, char* host);

/// The host name of a name that is Unicode text already, given as UTF-8 (a FAT long name, which
/// the disk keeps in UTF-16): `text` made safe as hostFileName makes a decoded name, without
/// passing through Shift_JIS, into `host` (kHostNameBytes bytes). False, leaving `host` as it
/// was, when `text` is no UTF-8 or too long to leave room for a "~K".
bool textHostFileName(const char* text, char* host);

/// True when the host name `host` (hostFileName's) is the stored name `name` as it is: the same
/// bytes on POSIX systems, the same text decoded from Shift_JIS on Windows. False when
/// hostFileName changed something, so that the host name is worth showing.
bool hostNameIsStoredName(const char* host, const char* name);

/// True when no file can have the host name `host` in a directory: it is empty, "." or "..".
bool unusableHostName(const char* host);

/// True when the host names `a` and `b` are one file's name: the same bytes, or on Windows the
/// same but for case.
bool sameHostName(const char* a, const char* b);

/// True when the host names `a` and `b` are the same but for case: the case of ASCII letters, as
/// every case-blind file system a POSIX system mounts folds it (FAT through FUSE knows no other
/// letters); on Windows sameHostName, which folds every letter.
bool sameHostNameButCase(const char* a, const char* b);

#endif  // HOST_HOST_NAME_H
