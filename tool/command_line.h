// SPDX-License-Identifier: MIT
// The tools' command lines: what is said of a word that can't be taken, the same on every system.
#ifndef TOOL_COMMAND_LINE_H
#define TOOL_COMMAND_LINE_H

#include <getopt.h>

/// Writes "PROGRAM: MESSAGE" (with `arg` in place of %s in `message`) and a line that points to
/// --help to standard error. Returns the exit status of a usage error, 1.
int usageError(const char* program, const char* message, const char* arg = "");

/// usageError for the word `arg` that getopt_long refused: an unknown option, one that needs a
/// value and has none, or one given a value it does not take. Decided from the word itself and
/// the option tables, since the C libraries' getopt_long don't all tell these apart alike.
int optionError(const char* program, const char* arg, const char* shortOptions,
                const option* longOptions);

/// A decimal number from 0 to `limit` - 1 and nothing else: true with `*value` set.
bool parseIndex(const char* text, long limit, int* value);

#endif  // TOOL_COMMAND_LINE_H
