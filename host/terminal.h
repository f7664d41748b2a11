// SPDX-License-Identifier: MIT
// Whether a stream goes to a terminal that shows colours, so that a view colours its text for a
// person and never for a file or a pipe, whose reader wants the plain text.
#ifndef HOST_TERMINAL_H
#define HOST_TERMINAL_H

#include <cstdio>

/// True when `stream` is a terminal that shows ANSI colours: on POSIX systems a terminal whose
/// TERM is set and not "dumb", with NO_COLOR unset; on Windows never (the console's text goes
/// out in UTF-16 through its own calls, which show no escapes unless told to). False for a file
/// or a pipe. Changes nothing.
bool showsColour(std::FILE* stream);

#endif  // HOST_TERMINAL_H
