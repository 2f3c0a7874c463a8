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
};

// Flags that the encoder writes: bit 0 (rows bottom-up, as the BMP stores them) and
// bits 1 and 2, which nothing interprets but every ZRV file made here carries.
constexpr uint16_t kEncodedFlags = 7;
constexpr uint16_t kFlagBottomUp = 1;

// Brings the block held in `slot` to `size` bytes: allocates when the slot is empty,
// reallocates (keeping the contents up to the smaller size, possibly moving it) when
// it holds one, releases it and empties the slot for size 0. New bytes are not
// cleared. False when memory can't be had; the slot then holds what it held before.
// Every heap block of the codec and of the commands goes through this function.
bool ResizeBlock(void** slot, size_t size);

template <typename T>
inline bool ResizeBuffer(T** slot, size_t size) {
    void* block = *slot;
    const bool ok = ResizeBlock(&block, size);
    *slot = static_cast<T*>(block);
    return ok;
}

// Releases the runs and sets every field to 0. Harmless on an empty image.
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

// A heap block of `T` owned for a scope, allocated through ResizeBuffer and released
// when the owner goes away.
template <typename T>
class OwnedBlock {
public:
    OwnedBlock() = default;
    explicit OwnedBlock(T* adopted) : data_(adopted) {}  // takes over a ResizeBuffer block
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    ~OwnedBlock() { ResizeBuffer(&data_, 0); }

    // `count` elements; the count's byte size is checked against wrap-around. The
    // contents are kept up to the smaller size. False (block unchanged) when memory
    // can't be had.
    bool Resize(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) return false;
        return ResizeBuffer(&data_, count * sizeof(T));
    }
    T* get() const { return data_; }
    T** slot() { return &data_; }

private:
    T* data_ = nullptr;
};

}  // namespace vorlix
