// Row encoders: one row of stored pixels to its runs, by the colour rules of
// codec/bmp_encode.h. Each writes the runs of a row of `width` (>= 1) pixels into
// consecutive slots from `out` (the caller provides room for `width` runs) and
// returns how many.
//
// The depths whose pixels fill whole bytes compare words, and AVX2 blocks where the
// processor has them (codec/row_encode_wide.h); 1 and 4 bits, and any other reading
// of a pixel, go through EncodeRowWith, the run rule written once.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "codec/run_image.h"

namespace vorlix {

uint32_t EncodeRow1(PixelRun* out, const uint8_t* row, uint16_t width);
uint32_t EncodeRow4(PixelRun* out, const uint8_t* row, uint16_t width);
uint32_t EncodeRow8(PixelRun* out, const uint8_t* row, uint16_t width);
uint32_t EncodeRow16(PixelRun* out, const uint8_t* row, uint16_t width);
uint32_t EncodeRow24(PixelRun* out, const uint8_t* row, uint16_t width);
uint32_t EncodeRow32(PixelRun* out, const uint8_t* row, uint16_t width);
uint32_t EncodeRow565(PixelRun* out, const uint8_t* row, uint16_t width);  // words that are pixel values

// A run that is not the last of its row, given as the word count | value << 8: the
// slot behind it belongs to this row and is written later, so one 4-byte store may
// spill its byte 3 there.
inline void SetRunWord(PixelRun* run, uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(run, &word, sizeof word);
    } else {
        SetRun(*run, static_cast<uint8_t>(word), static_cast<uint16_t>(word >> 8));
    }
}

// The one run rule shared by every depth: pixel 0 opens a run; an equal pixel grows
// the last run up to 255; anything else opens a new run. `read(i)` yields the value
// that is compared: a palette index or a pixel value.
template <typename Read>
inline uint32_t EncodeRowWith(PixelRun* out, uint16_t width, Read read) {
    PixelRun* next = out;
    uint32_t current = read(0);
    uint32_t count = 1;
    for (uint32_t i = 1; i < width; ++i) {
        const uint32_t value = read(i);
        if (value == current && count < 255) {
            ++count;
        } else {
            SetRunWord(next++, count | (current << 8));
            current = value;
            count = 1;
        }
    }
    SetRun(*next++, static_cast<uint8_t>(count), static_cast<uint16_t>(current));
    return static_cast<uint32_t>(next - out);
}

}  // namespace vorlix
