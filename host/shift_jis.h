// SPDX-License-Identifier: MIT
// In host/, the host side: files, names and text as the host system has them. It takes bytes
// and names and uses nothing of the disk image or the disk's file system.
// The disks' text: Shift_JIS, read as Windows' code page 932 reads it (ASCII bytes stay ASCII;
// half-width katakana and the kanji of the disks decode), with the system's own converters.
#ifndef HOST_SHIFT_JIS_H
#define HOST_SHIFT_JIS_H

#include <cstddef>
#include <string>

/// The bytes the Shift_JIS character that starts at `bytes` takes: 2 when the first byte begins a
/// character of two and another byte follows, else 1.
int shiftJisLength(const unsigned char* bytes);

/// The Shift_JIS code (two bytes, the first in the high byte) of the character `unit` when it is
/// one of those that Shift_JIS holds under a code Windows' converter gives to a look-alike and so
/// refuses it (〜 U+301C is 81 60, which Windows reads as ～ U+FF5E; likewise − ‖ — ¢ £ ¬): the
/// codes iconv stores, so that every system stores the same bytes. 0 for any other character.
unsigned shiftJisOfLookAlike(char16_t unit);

/// Converts the 0-terminated UTF-8 text `text` to Shift_JIS (code page 932) in `out`, room for
/// `room` bytes, terminator included (iconv on POSIX systems, the code page's own converter on
/// Windows; shift_jis_posix.cpp and shift_jis_windows.cpp). Returns true when every character
/// converted and the result fits; false, the contents of `out` then undefined, when the text is no
/// UTF-8, holds a character Shift_JIS has not, does not fit, or the system has no converter.
bool utf8ToShiftJis(const char* text, char* out, std::size_t room);

/// utf8ToShiftJis of `text` into `*out`, with room for any text: its Shift_JIS is never longer
/// than its UTF-8. Returns true with `*out` set; false, `*out` unchanged, when a character has no
/// Shift_JIS form (or the text is no UTF-8, or the system has no converter).
bool utf8ToShiftJis(const char* text, std::string* out);

/// Converts the `length` bytes of Shift_JIS at `text` to UTF-8 in `out` (room for `room` bytes,
/// terminator included). Returns true when every byte converted and the result fits; false, the
/// contents of `out` then undefined, when the bytes are no Shift_JIS, the UTF-8 does not fit, or
/// the system has no converter.
bool shiftJisToUtf8(const char* text, std::size_t length, char* out, std::size_t room);

/// Decodes the `length` bytes of Shift_JIS at `text` into `out` (room for `room` UTF-16 units, no
/// terminator written), as Windows' names and console take text. Returns the units written; 0
/// when the bytes are no Shift_JIS, don't fit, or the system has no converter.
int shiftJisToUtf16(const char* text, int length, char16_t* out, int room);

/// Converts the 0-terminated UTF-16 text `text` to Shift_JIS in `out` (room for `room` bytes,
/// terminator included), as utf8ToShiftJis does, with no character replaced by a look-alike.
/// Returns false, `out` then undefined, when a character has no Shift_JIS, the text is no UTF-16,
/// or the result does not fit.
bool utf16ToShiftJis(const char16_t* text, char* out, int room);

#endif  // HOST_SHIFT_JIS_H
