#include "codec/bmp_write.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/output_file.h"

namespace {

uint64_t CoveredPixels(const RunImage* image) {
    uint64_t covered = 0;
    for (uint32_t i = 0; i < image->runCount; ++i) covered += image->runs[i].count;
    return covered;
}

// The bytes B, G, R of a pixel value as the little-endian word B | G << 8 | R << 16:
// each channel's bits at the top of its byte, the low bits 0.
inline uint32_t ColourWord(uint32_t v) {
    return ((v & 0x001F) << 3) | ((v & 0x07E0) << 5) | ((v & 0xF800) << 8);
}

inline void StoreWord(uint8_t* to, uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &word, sizeof word);
    } else {
        PutU32(to, word);
    }
}

// Writes the B, G, R bytes of `width` pixel values. The words are computed a chunk at
// a time (a loop the compiler turns into vector code), then stored 4 bytes each at
// 3-byte steps, each store's byte 3 overwritten by the next; the row's last pixel
// gets exactly its 3 bytes.
void ConvertRow(uint8_t* to, const uint16_t* pixel, uint32_t width) {
    constexpr uint32_t kChunk = 512;
    uint32_t words[kChunk];
    for (uint32_t x = 0; x < width; x += kChunk) {
        const uint32_t n = std::min(kChunk, width - x);
        for (uint32_t k = 0; k < n; ++k) words[k] = ColourWord(pixel[x + k]);
        const uint32_t whole = x + n < width ? n : n - 1;  // pixels with a 4-byte store
        uint32_t k = 0;
        for (; k + 4 <= whole; k += 4, to += 12) {
            StoreWord(to, words[k]);
            StoreWord(to + 3, words[k + 1]);
            StoreWord(to + 6, words[k + 2]);
            StoreWord(to + 9, words[k + 3]);
        }
        for (; k < whole; ++k, to += 3) StoreWord(to, words[k]);
        if (whole < n) {
            to[0] = static_cast<uint8_t>(words[whole]);
            to[1] = static_cast<uint8_t>(words[whole] >> 8);
            to[2] = static_cast<uint8_t>(words[whole] >> 16);
        }
    }
}

}  // namespace

uint16_t* ExpandRuns(const RunImage* image) {
    const uint64_t pixels = uint64_t{image->width} * image->height;
    if (pixels == 0 || pixels > SIZE_MAX / sizeof(uint16_t)) return nullptr;
    uint16_t* raster = nullptr;
    if (!ResizeBuffer(&raster, static_cast<size_t>(pixels) * sizeof(uint16_t))) return nullptr;

    // One pass over the runs. While the raster has room for a whole block behind any
    // run, a run is written as blocks of 8 values; values a block puts behind its run
    // are overwritten by the runs that follow, or by the zeros for uncovered pixels.
    const uint8_t* run = reinterpret_cast<const uint8_t*>(image->runs);
    const uint8_t* const runsEnd = run + size_t{image->runCount} * sizeof(PixelRun);
    uint16_t* to = raster;
    uint16_t* const end = raster + pixels;
    constexpr size_t kLongestBlocks = 256;  // 255 values rounded up to whole blocks
    if (pixels >= kLongestBlocks) {
        const uint16_t* const roomy = end - kLongestBlocks;
        for (; run != runsEnd && to <= roomy; run += sizeof(PixelRun)) {
            const uint32_t count = run[0];
            const uint64_t four = GetU16(run + 1) * 0x0001000100010001ull;
            // The first block even for count 0: its values are overwritten.
            std::memcpy(to, &four, sizeof four);
            std::memcpy(to + 4, &four, sizeof four);
            for (uint32_t k = 8; k < count; k += 8) {
                std::memcpy(to + k, &four, sizeof four);
                std::memcpy(to + k + 4, &four, sizeof four);
            }
            to += count;
        }
    }
    for (; run != runsEnd && to != end; run += sizeof(PixelRun)) {
        const size_t count = std::min<size_t>(run[0], static_cast<size_t>(end - to));
        std::fill_n(to, count, GetU16(run + 1));
        to += count;
    }
    std::fill(to, end, uint16_t{0});

    if (!(image->flags & kFlagBottomUp)) {
        const size_t width = image->width;
        for (size_t top = 0, bottom = image->height - 1u; top < bottom; ++top, --bottom)
            std::swap_ranges(raster + top * width, raster + (top + 1) * width, raster + bottom * width);
    }
    return raster;
}

bool WriteBitmap24(const char* path, const RunImage* image, CodecError* why) {
    const uint32_t width = image->width;
    const uint32_t height = image->height;
    if (width == 0 || height == 0) return Fail(why, CodecError::NoPixels);
    const uint64_t stride = (uint64_t{width} * 24 + 31) / 32 * 4;
    const uint64_t imageSize = stride * height;
    if (imageSize + kBmpHeaderBytes > UINT32_MAX) return Fail(why, CodecError::TooLarge);
    // The raster's size comes from the header alone; only runs that cover the whole
    // picture justify it. Otherwise a 14-byte file could ask for gigabytes of memory
    // and a file of as many.
    if (CoveredPixels(image) < uint64_t{width} * height) return Fail(why, CodecError::Truncated);

    uint16_t* raster = ExpandRuns(image);
    if (!raster) return Fail(why, CodecError::OutOfMemory);
    uint8_t* row = nullptr;
    if (!ResizeBuffer(&row, static_cast<size_t>(stride))) {
        ResizeBuffer(&raster, 0);
        return Fail(why, CodecError::OutOfMemory);
    }

    uint8_t header[kBmpHeaderBytes] = {0x42, 0x4D};
    PutU32(header + 2, static_cast<uint32_t>(imageSize + kBmpHeaderBytes));
    PutU32(header + 10, kBmpHeaderBytes);
    PutU32(header + 14, 40);
    PutU32(header + 18, width);
    PutU32(header + 22, height);
    PutU16(header + 26, 1);
    PutU16(header + 28, 24);
    PutU32(header + 34, static_cast<uint32_t>(imageSize));

    bool ok = false;
    OutputFile out;
    if (out.Open(path, why)) {
        out.Write(header, sizeof header);
        // Fill bytes at the end of each row stay 0; each row's pixels overwrite the rest.
        std::memset(row, 0, static_cast<size_t>(stride));
        const uint16_t* pixel = raster;
        for (uint32_t y = 0; y < height; ++y, pixel += width) {
            ConvertRow(row, pixel, width);
            out.Write(row, static_cast<size_t>(stride));
        }
        ok = out.Commit(why);
    }
    ResizeBuffer(&row, 0);
    ResizeBuffer(&raster, 0);
    return ok;
}
