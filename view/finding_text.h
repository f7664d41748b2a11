// SPDX-License-Identifier: MIT
// The words of a finding of the container check: what it concerns ("image K track T record I"),
// then what is wrong, as d88info -c and the web page both say it.
#ifndef VIEW_FINDING_TEXT_H
#define VIEW_FINDING_TEXT_H

#include "diskimage/image_check.h"
#include "view/text_sink.h"

/// Adds the one line of words of `finding` to `out`, without the line's end. Changes nothing else.
void writeFinding(const d88::Finding& finding, TextSink& out);

#endif  // VIEW_FINDING_TEXT_H
