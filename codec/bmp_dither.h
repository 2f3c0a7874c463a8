// BMP to run image with the cut to 5/6/5 bits dithered (codec/dither.h), for the
// rows whose channels have more bits than the pixel value keeps: 24 and 32 bits per
// pixel, and bit fields with a channel wider than 5/6/5. Other rows (palette indices,
// RLE data, x555 and 565 words, narrow bit fields) have nothing to spread: their
// colours are already what the plain cut keeps, or what a palette chose, and they
// are encoded as without dithering (codec/bmp_encode.h).
//
// Rows are read front to back, one at a time, widened to B, G, R bytes, dithered in
// the order the file stores them (a bottom-up file bottom row first: the error goes
// up the picture), and their runs collected in a block that grows with the runs
// read, never with what a header says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/bmp_read.h"
#include "codec/byte_source.h"
#include "codec/codec_error.h"
#include "codec/run_image.h"

namespace vorlix {

// Whether the rows of `layout` are dithered (a picture without pixels is not).
bool DithersBitmap(const BmpLayout& layout);

// Fills `image` (empty) from the rows of `layout` (DithersBitmap) in `source`, whose
// offsets are from the file's start; it is read forward from where it stands to the
// rows (a ReplaySource also moves forward on a pipe). The runs may take at most
// `maxRunBytes` (as a picture's of another format). False with Truncated or
// ReadFailed when rows are missing, OverMemoryLimit, OutOfMemory; the image may then
// hold runs, which the caller releases.
bool DitherBitmapRows(ByteSource& source, const BmpLayout& layout, RunImage* image, size_t maxRunBytes,
                      CodecError* why = nullptr);

// The whole BMP file in `bytes`: dithered where DithersBitmap says so, otherwise
// EncodeBitmap.
bool DitherBitmap(RunImage* image, const uint8_t* bytes, size_t size, size_t maxRunBytes, CodecError* why = nullptr);

}  // namespace vorlix
