// Run image: the in-memory form of a ZRV picture, and the one heap door of the codec.
//
// Pixel value: a 16-bit RGB565 colour word.
//
//     bit 15    11 10       5 4       0
//        [ red:5 ][ green:6  ][ blue:5 ]
//
// A run (PixelRun) is three packed bytes, exactly as it stands in a ZRV file:
//
//     byte 0      count   how many consecutive pixels carry the value; the encoder
//                         writes 1..255, readers also accept 0 (a run of no pixels)
//     bytes 1..2  value   the pixel value, little-endian (low byte first)
//
// The runs describe the pixels row after row, each row left to right. They carry no
// row boundaries: for a reader a run that passes the end of a row goes on at the
// start of the next. flags bit 0 says which row comes first: set, the bottom row of
// the picture (the order of a bottom-up BMP); clear, the top row.
//
// Because the block of runs in memory has the file's byte layout, a ZRV file is
// written and read with one call for the whole block and no per-run conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/heap_block.h"

namespace vorlix {

struct PixelRun {
    uint8_t count;
    uint8_t value[2];  // little-endian pixel value; use RunValue/SetRun
};
static_assert(sizeof(PixelRun) == 3, "a run is exactly three bytes, no padding");

inline uint16_t RunValue(const PixelRun& run) {
    return static_cast<uint16_t>(run.value[0] | (run.value[1] << 8));
}

inline void SetRun(PixelRun& run, uint8_t count, uint16_t value) {
    run.count = count;
    run.value[0] = static_cast<uint8_t>(value);
    run.value[1] = static_cast<uint8_t>(value >> 8);
}

// A picture as runs. A plain record: the owner declares it empty ({}), passes it by
// address, and releases it with ClearRunImage whatever happened.
// Invariant: runs holds exactly runCount * 3 bytes, and is null when runCount is 0.
struct RunImage {
    uint16_t width = 0;     // pixels per row
    uint16_t height = 0;    // number of rows
    uint16_t reserved = 0;  // carried unchanged, never interpreted
    uint16_t flags = 0;     // bit 0: first row of the runs is the bottom row; other bits carried
    uint32_t runCount = 0;  // number of runs in `runs`
    PixelRun* runs = nullptr;
    // Where the block of runs comes from, chosen by the image's owner; null: the
    // standard library's heap. Kept by ClearRunImage.
    const BlockSource* blocks = nullptr;
};

// Brings the image's block of runs to `bytes` bytes, through the image's source.
inline bool ResizeRuns(RunImage* image, size_t bytes) { return ResizeBuffer(&image->runs, bytes, image->blocks); }

// Flags that the encoder writes: bit 0 (rows bottom-up, as the BMP stores them) and
// bits 1 and 2, which nothing interprets but every ZRV file made here carries.
constexpr uint16_t kEncodedFlags = 7;
constexpr uint16_t kFlagBottomUp = 1;

// Releases the runs and sets every field but `blocks` to 0. Harmless on an empty image.
void ClearRunImage(RunImage* image);

// Byte count of `count` runs, or false when it can't be represented in a size_t.
inline bool RunBytes(uint64_t count, size_t* bytes) {
    if (count > SIZE_MAX / sizeof(PixelRun)) return false;
    *bytes = static_cast<size_t>(count) * sizeof(PixelRun);
    return true;
}

// A run image that releases its runs when it goes out of scope: the owner of one
// conversion's image. It is a RunImage, so it is passed by address like any other.
class OwnedRunImage : public RunImage {
public:
    OwnedRunImage() = default;
    OwnedRunImage(const OwnedRunImage&) = delete;
    OwnedRunImage& operator=(const OwnedRunImage&) = delete;
    ~OwnedRunImage() { ClearRunImage(this); }
};

}  // namespace vorlix
