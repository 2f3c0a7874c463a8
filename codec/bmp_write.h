// Run image to 24-bit BMP.
//
// The output is the plain Windows bitmap: 14-byte file header, 40-byte information
// header, no palette, then the rows bottom-up, 3 bytes a pixel (blue, green, red),
// each row padded with zero bytes to a multiple of 4. Little-endian.
//
//     offset  size  value
//     0       2     "BM"
//     2       4     file size = 54 + imageSize
//     6       4     0 (two reserved words)
//     10      4     54 (offset of the pixel array)
//     14      4     40 (information header size)
//     18      4     width
//     22      4     height (positive: bottom-up)
//     26      2     1 plane
//     28      2     24 bits per pixel
//     30      4     0 (uncompressed)
//     34      4     imageSize = ((width * 24 + 31) / 32) * 4 * height
//     38      16    0 (resolution, colours used, colours important)
//     54      imageSize bytes of rows
//
// A pixel value v becomes blue = (v & 0x1F) << 3, green = ((v >> 5) & 0x3F) << 2,
// red = (v >> 11) << 3: the low bits stay 0, so white 0xFFFF is F8 FC F8.
#pragma once

#include <cstdint>

#include "codec/byte_order.h"
#include "codec/codec_error.h"
#include "codec/run_image.h"

// Expands the runs into width * height pixel values, raster row 0 being the bottom
// row of the picture whatever flags bit 0 says. Runs ignore rows; expansion stops at
// width * height pixels, and pixels that no run covers are 0 (black). The caller
// releases the result with ResizeBuffer(&raster, 0). Null when the picture has no
// pixels or the memory can't be had.
uint16_t* ExpandRuns(const RunImage* image);

// Writes `image` as a 24-bit BMP at `path`, replacing an existing file only when the
// whole new file was written. Refused without touching any file: no pixels, a
// picture whose file would not fit the 32-bit size fields, or runs that cover fewer
// than width * height pixels (an incomplete image: memory and output would otherwise
// grow with the header's dimensions, not with the data that is there).
bool WriteBitmap24(const char* path, const RunImage* image, CodecError* why = nullptr);
