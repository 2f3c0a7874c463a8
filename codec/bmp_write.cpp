#include "codec/bmp_write.h"

#include <algorithm>
#include <cstring>

#include "codec/output_file.h"

namespace {

uint64_t CoveredPixels(const RunImage* image) {
    uint64_t covered = 0;
    for (uint32_t i = 0; i < image->runCount; ++i) covered += image->runs[i].count;
    return covered;
}

}  // namespace

uint16_t* ExpandRuns(const RunImage* image) {
    const uint64_t pixels = uint64_t{image->width} * image->height;
    if (pixels == 0 || pixels > SIZE_MAX / sizeof(uint16_t)) return nullptr;
    uint16_t* raster = nullptr;
    if (!ResizeBuffer(&raster, static_cast<size_t>(pixels) * sizeof(uint16_t))) return nullptr;

    uint64_t at = 0;
    for (uint32_t i = 0; i < image->runCount && at < pixels; ++i) {
        const PixelRun& run = image->runs[i];
        const uint64_t count = std::min<uint64_t>(run.count, pixels - at);
        std::fill_n(raster + at, count, RunValue(run));
        at += count;
    }
    std::fill(raster + at, raster + pixels, uint16_t{0});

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
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* to = row;
            for (uint32_t x = 0; x < width; ++x, to += 3) {
                const uint32_t v = *pixel++;
                to[0] = static_cast<uint8_t>((v & 0x1F) << 3);
                to[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
                to[2] = static_cast<uint8_t>((v >> 11) << 3);
            }
            out.Write(row, static_cast<size_t>(stride));
        }
        ok = out.Commit(why);
    }
    ResizeBuffer(&row, 0);
    ResizeBuffer(&raster, 0);
    return ok;
}
