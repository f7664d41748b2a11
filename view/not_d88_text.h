// SPDX-License-Identifier: MIT
// The words for a file that is not a D88 image (judgeD88's reasons), as every program that reads
// D88 files and the web page say them.
#ifndef VIEW_NOT_D88_TEXT_H
#define VIEW_NOT_D88_TEXT_H

#include "diskimage/image_check.h"
#include "view/text_sink.h"

/// Adds "is not a D88 image", then ": " and the reasons of `likeness` with "; " between them
/// (none for a file without a whole header), without the line's end, to `out`. Changes nothing
/// else.
void writeNotD88(const d88::D88Likeness& likeness, TextSink& out);

#endif  // VIEW_NOT_D88_TEXT_H
