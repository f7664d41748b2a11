// SPDX-License-Identifier: MIT
// The words for what the image formats' readers and writers return as data (diskimage/
// image_format.h): a refusal, with the field and place it names, and a note of what a conversion
// left out. d88conv, d88info and d88cp say them alike.
#ifndef VIEW_FORMAT_TEXT_H
#define VIEW_FORMAT_TEXT_H

#include "diskimage/disk_model.h"
#include "diskimage/image_format.h"
#include "view/text_sink.h"

/// Adds why `status` (not ok()) refused, naming the track and sector where it gives them and the
/// field with its offset and values ("track 3 sector 2: its data size is 100, where 256 is due"),
/// without the line's end, to `out`. `format` is the format read or written. Changes nothing else.
void writeFormatFault(const d88::FormatStatus& status, const d88::ImageFormat& format,
                      TextSink& out);

/// Adds what `note` says was left out or changed ("2 sectors' further reads are left out, from
/// track 5"), without the line's end, to `out`. Changes nothing else.
void writeFormatNote(const d88::FormatNote& note, TextSink& out);

#endif  // VIEW_FORMAT_TEXT_H
