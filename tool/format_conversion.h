// SPDX-License-Identifier: MIT
// d88conv's work with the image formats, behind the table of diskimage/image_format.h: which format
// an IN is and an OUT is to be, an IN read into the bytes of a D88 file, and one image of a D88
// file written in another format, each refusal and note worded. A raw IN is read by the table's raw
// entry with the geometry d88conv chose, and a raw OUT written by it in d88conv's own words (the
// record's ID, each lost mark); a D88 OUT moves whole images and is no entry's write.
#ifndef TOOL_FORMAT_CONVERSION_H
#define TOOL_FORMAT_CONVERSION_H

#include <cstdint>
#include <vector>

#include "diskimage/image_format.h"
#include "diskimage/memory_image.h"

/// The format the IN `path` of `bytes` is read as. With `from` (--from): `from`, or the other
/// NFD where `from` is an NFD and the signature says the other. Else formatOfFile's choice by
/// d88conv's rule (NameRule::kConverter: a raw image's name, .hdm included, makes it raw whatever
/// its size), the name taken as the system gives it. Never null.
const d88::ImageFormat* inFormatOf(const char* path, const std::vector<std::uint8_t>& bytes,
                                   const d88::ImageFormat* from);

/// True when `path` ends as a raw image's name does: an ending of the table's raw or HDM entry
/// (.2d .2dd .2hd .xdf .img, .hdm), any case.
bool hasRawName(const char* path);

/// The format OUT `path` is written as: `to` (--to) when given, else the format its ending names
/// (.d77 and .1dd are D88, .hdm is HDM), else D88. Never null.
const d88::ImageFormat* outFormatOf(const char* path, const d88::ImageFormat* to);

/// Says each of `notes` on standard error, in order: "PROGRAM: warning: 'PATH'[ image K]: NOTE",
/// the image named where `index` is 0 or more (a write), not for a read (-1).
void sayNotes(const char* program, const char* path, int index,
              const std::vector<d88::FormatNote>& notes);

/// Makes `*bytes`, the IN `path` in `format`, the bytes of a D88 file, by the format's takeD88:
/// another format's become a D88 file of one image, a D88 file's stay as they are, uncopied;
/// says on standard error each note of what the conversion left out, once each ("PROGRAM:
/// warning: 'PATH': ..."). False, `*bytes` unchanged, after "PROGRAM: 'PATH' can't be read as
/// FORMAT: WHY" on standard error.
bool readAsD88(const char* program, const char* path, const d88::ImageFormat& format,
               std::vector<std::uint8_t>* bytes);

/// Writes image `index` of the IN `path`, held in `image`, as `format` into `*out` by the
/// format's writeImage, the signature line of an IMD file stamped with the time now; says each
/// note once as readAsD88 does. False, `*out` unchanged, after "PROGRAM: 'PATH' image K can't be
/// written as FORMAT: WHY; convert it to D88 (or IMD) instead", naming the first track that breaks
/// it, on standard error.
bool writeAsFormat(const char* program, const char* path, int index, const d88::MemoryImage& image,
                   const d88::ImageFormat& format, std::vector<std::uint8_t>* out);

#endif  // TOOL_FORMAT_CONVERSION_H
