#include "codec/bmp_encode.h"

namespace {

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
            SetRun(*next++, static_cast<uint8_t>(count), static_cast<uint16_t>(current));
            current = value;
            count = 1;
        }
    }
    SetRun(*next++, static_cast<uint8_t>(count), static_cast<uint16_t>(current));
    return static_cast<uint32_t>(next - out);
}

struct Depth {
    uint32_t (*encodeRow)(PixelRun*, const uint8_t*, uint16_t);
    uint32_t paletteEntries;
};

bool DepthOf(uint16_t bits, Depth* depth) {
    switch (bits) {
        case 1: *depth = {EncodeRow1, 2}; return true;
        case 4: *depth = {EncodeRow4, 16}; return true;
        case 8: *depth = {EncodeRow8, 256}; return true;
        case 16: *depth = {EncodeRow16, 0}; return true;
        case 24: *depth = {EncodeRow24, 0}; return true;
        case 32: *depth = {EncodeRow32, 0}; return true;
        default: return false;
    }
}

}  // namespace

uint32_t EncodeRow1(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1u; });
}

uint32_t EncodeRow4(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) { return (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xFu; });
}

uint32_t EncodeRow8(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) { return uint32_t{row[i]}; });
}

uint32_t EncodeRow16(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) { return uint32_t{Pixel555ToPixel(GetU16(row + 2 * i))}; });
}

uint32_t EncodeRow24(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) {
        const uint8_t* p = row + 3 * i;
        return uint32_t{ColourToPixel(p[0], p[1], p[2])};
    });
}

uint32_t EncodeRow32(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) {
        const uint8_t* p = row + 4 * i;
        return uint32_t{ColourToPixel(p[0], p[1], p[2])};
    });
}

void MapPaletteRuns(RunImage* image, const uint8_t* palette, uint32_t entries) {
    if (!palette || entries > 256) return;
    uint16_t colours[256];
    for (uint32_t k = 0; k < entries; ++k)
        colours[k] = ColourToPixel(palette[4 * k], palette[4 * k + 1], palette[4 * k + 2]);
    for (uint32_t i = 0; i < image->runCount; ++i) {
        PixelRun& run = image->runs[i];
        const uint16_t index = RunValue(run);
        if (index < entries) SetRun(run, run.count, colours[index]);
    }
}

bool EncodeBitmap(RunImage* image, const uint8_t* bytes, size_t size, CodecError* why) {
    if (!bytes || size == 0) return Fail(why, CodecError::Truncated);
    if (size < 2 || bytes[0] != 0x42 || bytes[1] != 0x4D) return Fail(why, CodecError::NotBmp);
    if (size < kBmpHeaderBytes) return Fail(why, CodecError::Truncated);
    if (GetU16(bytes + 6) != 0 || GetU16(bytes + 8) != 0) return Fail(why, CodecError::BadBmpHeader);
    if (GetU32(bytes + 30) != 0) return Fail(why, CodecError::Compressed);
    const uint16_t bits = GetU16(bytes + 28);
    Depth depth;
    if (!DepthOf(bits, &depth)) return Fail(why, CodecError::UnsupportedDepth);

    const uint16_t width = GetU16(bytes + 18);
    const uint16_t height = GetU16(bytes + 22);

    // All in 64 bits: at most 32 * 65535 + 31 bits a row, times 65535 rows, fits.
    const uint64_t stride = (uint64_t{bits} * width + 31) / 32 * 4;
    const uint64_t rowsStart = kBmpHeaderBytes + uint64_t{depth.paletteEntries} * 4;
    if (rowsStart + stride * height > size) return Fail(why, CodecError::Truncated);

    image->flags = kEncodedFlags;
    image->width = width;
    image->height = height;
    image->reserved = 0;

    // Room for the worst case, one run per pixel; shrunk to the real count below.
    size_t worst = 0;
    if (!RunBytes(uint64_t{width} * height, &worst) || !ResizeBuffer(&image->runs, worst))
        return Fail(why, CodecError::OutOfMemory);

    uint64_t total = 0;
    if (width != 0) {
        const uint8_t* row = bytes + rowsStart;
        for (uint32_t r = 0; r < height; ++r, row += stride)
            total += depth.encodeRow(image->runs + total, row, width);
    }
    image->runCount = static_cast<uint32_t>(total);  // at most 65535 * 65535
    if (!ResizeBuffer(&image->runs, static_cast<size_t>(total) * sizeof(PixelRun)))
        return Fail(why, CodecError::OutOfMemory);

    if (depth.paletteEntries != 0) MapPaletteRuns(image, bytes + kBmpHeaderBytes, depth.paletteEntries);
    return true;
}
