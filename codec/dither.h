// Dithering: 8-bit channels cut to 5/6/5 bits with the error of the cut spread over
// neighbouring pixels, so that a smooth gradient shows no bands on an RGB565 panel.
//
// Levels: a pixel value decodes to its channels with zeros below (red and blue
// L << 3, green L << 2), so between two neighbouring levels lie 8 (green: 4) 8-bit
// values. A channel value v between level L and L + 1 is `f` steps above L
// (f = v - (L << 3) for red and blue), and comes out as L + 1 in f of every 8 (4)
// pixels on average, so the mean over a small area stays the source's. A channel
// that is exactly a level (v = L << 3, or the bit-repeating form L << 3 | L >> 2
// that other tools write) is never changed, and carries no error on: a picture
// whose pixels are all such values gives the same pixel values as the plain cut
// (codec/pixels.h), and flat areas of them keep their runs.
//
// Ordered: the 8 x 8 Bayer matrix, one threshold per place for all three channels
// (the channels change at the same pixels, which keeps runs longer), depending only
// on the pixel's place in the picture: any row can be dithered alone, in any order.
// Diffusion: Floyd-Steinberg (7/16, 3/16, 5/16, 1/16), rows in the order given,
// left to right or alternating; the error of a row is carried into the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_error.h"
#include "codec/heap_block.h"

namespace vorlix {

enum class DitherMethod { Ordered, Diffusion, DiffusionSerpentine };

class Dither565 {
public:
    Dither565() = default;
    Dither565(const Dither565&) = delete;
    Dither565& operator=(const Dither565&) = delete;

    // Rows of `width` pixels. Diffusion allocates two error rows (OutOfMemory).
    bool Begin(uint16_t width, DitherMethod method, CodecError* why);

    // Dithers the row of B, G, R bytes `bgr` at picture row `y` (0 the top row) into
    // `width` little-endian pixel words at `words`. True when no pixel of the row was
    // dithered and no error goes on to the next row: an equal row at any other place
    // then gives the same words (and runs).
    bool Row(const uint8_t* bgr, uint32_t y, uint8_t* words);

private:
    bool Ordered(const uint8_t* bgr, uint32_t y, uint8_t* words) const;
    bool Diffuse(const uint8_t* bgr, uint8_t* words);

    uint16_t width_ = 0;
    DitherMethod method_ = DitherMethod::Ordered;
    // Diffusion: the error reaching each pixel of this row and of the next, three
    // channels a pixel, with one spare pixel at each end.
    OwnedBlock<int32_t> errors_;
    bool leftToRight_ = true;
};

// The level of an 8-bit channel under the plain cut (`bits` 5 or 6) and how many
// steps of 8 (6 bits: 4) it lies above it; 0 for a value that is exactly the level.
struct ChannelCut {
    uint8_t level;
    uint8_t steps;
};
ChannelCut CutChannel(uint8_t value, int bits);

}  // namespace vorlix
