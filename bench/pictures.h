// Generated pictures for the benchmarks, and what the codec must make of them.
//
// Every picture is computed from fixed numbers, so each run of the benchmarks sees
// the same bytes on every machine:
//
//   photo  smooth gradients and a broad highlight under fine per-channel noise: after
//          the cut to 5/6/5 bits few neighbours are equal, so nearly every pixel opens
//          a run (the encoder's worst case, and far from QOI's best case);
//   plasma a fractal of soft clouds in every colour with a faint grain, like ImageMagick's
//          plasma:fractal: about one pixel in ten continues a run (the encoder's
//          mixed case: blocks of new runs with some equal neighbours among them);
//   flat   flat graphics: a desktop of overlapping windows with borders, title bars,
//          lines of text-like glyphs made of 1-pixel strokes, charts with circles,
//          bars and a diagonal line; 16 colours, so it also exists as an 8-bit
//          palette bitmap with exactly the same pixels.
//
// The BMP files are what the codec accepts (54 header bytes, the palette at 8 bits,
// rows bottom-up, each padded to a multiple of 4 bytes). The checks below are written
// independently of the codec: the plain run rule pixel by pixel and the plain 5/6/5
// cut, so that a fast but wrong codec fails the benchmark's comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes MakePhotoBmp(uint16_t width, uint16_t height);

Bytes MakePlasmaBmp(uint16_t width, uint16_t height);

// `bits` is 24 (each pixel its palette colour) or 8 (palette and indices).
Bytes MakeFlatBmp(uint16_t width, uint16_t height, int bits);

// The picture's pixels as packed R, G, B bytes (3 a pixel), rows in the file's order:
// the pixels that the reference codec compresses. Handles the 24- and 8-bit files
// made above.
Bytes PixelsRgb(const Bytes& bmp);

// The runs that the encoder must produce for a bitmap made above, in their ZRV byte
// layout (count, value low, value high): the run rule applied pixel by pixel on the
// values (24 bits) or the palette indices (8 bits, then mapped to the palette's values).
Bytes ReferenceRuns(const Bytes& bmp);

// The pixel values after the cut to 5/6/5 bits, one per pixel in the file's row
// order: the raster that expanding the encoder's runs must give.
std::vector<uint16_t> ReferenceRaster(const Bytes& bmp);

// The 24-bit BMP file that converting the encoded picture back must give: the same
// headers, every channel cut to its top 5/6/5 bits, zero padding.
Bytes ReferenceBmp24(const Bytes& bmp);

uint16_t BmpWidth(const Bytes& bmp);
uint16_t BmpHeight(const Bytes& bmp);
