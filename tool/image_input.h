// SPDX-License-Identifier: MIT
// The readers' (d88info's, d88cp's) way into an image file of any format of the table
// (diskimage/image_format.h): a D88 file is read where it lies, as openImageFile reads it; a file
// of another format (NFD, IMD, FDI, HDM or a raw image by its name) is converted to the bytes of
// a D88 file in memory, which the reader then reads. Nothing is written. And the writers' words
// for a file of another format, which they do not change.
#ifndef TOOL_IMAGE_INPUT_H
#define TOOL_IMAGE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diskimage/disk_image.h"
#include "diskimage/image_format.h"
#include "view/text_sink.h"

/// What an image file was read as.
struct ImageInput {
  /// The format converted from; null for a D88 file read as it lies.
  const d88::ImageFormat* format = nullptr;
  /// The conversion's refusal (format set, the reader then holding no file), or ok().
  d88::FormatStatus refusal;
  /// What the conversion left out.
  std::vector<d88::FormatNote> notes;
  /// The D88 file's bytes the reader reads, for a converted file; they must outlive the reading.
  std::vector<std::uint8_t> d88;
  /// The length of what the reader reads: the file's (-1 where unknown) or the converted bytes'.
  std::int64_t length = -1;
};

/// Opens the image file `path` in `image`, as `*input` records. A file with an NFD or IMD
/// signature, an FDI header that agrees with its size, or a raw image's or another format's name
/// (.hdm .2d .2dd .2hd .xdf .img .fdi .nfd .imd) is read whole and converted, when its content is
/// not a D88 file's; any other file is opened as openImageFile opens it. Returns true when the
/// image is open; false after openImageFile's messages, "PROGRAM: cannot read 'PATH': REASON", or
/// (unless `keepRefusal`, which leaves the refusal in `input->refusal` unsaid)
/// "PROGRAM: 'PATH' can't be read as FORMAT: WHY" on standard error.
bool openImageInput(const char* program, d88::DiskImage& image, const char* path, bool keepRefusal,
                    ImageInput* input);

/// Adds the findings of the conversion `input` records (a converted file's), each line labelled
/// with the format ("NFD r0 file: ..."): its refusal ("NFD r0 file: can't be read: WHY"), or each
/// note, or "NFD r0 file: converted to D88 with nothing left out"; then, when it was converted,
/// "as D88:" for the findings of the converted disk that follow. Adds nothing for a D88 file.
void writeConversionFindings(const ImageInput& input, TextSink& out);

/// Which image of a converted file (which holds one) the -i word `indexText` names: 0 when it is
/// null. True with `*index` set; false after "PROGRAM: bad image index 'X': the file holds 1
/// image (0 to 0)" on standard error.
bool chooseConvertedImage(const char* program, const char* indexText, int* index);

/// The format other than D88 that `bytes[0..size)`, the file `path`, is: one its content names
/// (an NFD or IMD signature, an agreeing FDI header); else, when the bytes are no D88 file
/// (judgeD88), raw or HDM where the name's ending says so and the size is one the format has;
/// null otherwise. Reads nothing but the bytes.
const d88::ImageFormat* otherImageFormat(const std::uint8_t* bytes, std::size_t size,
                                         const char* path);

/// "an NFD file", "an IMD file", "an FDI file", "an HDM file" or "a raw sector image": the words
/// for a file of `format` in a message.
const char* formatFileWords(const d88::ImageFormat& format);

#endif  // TOOL_IMAGE_INPUT_H
