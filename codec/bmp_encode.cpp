// The whole-file encoder: a BMP held in memory to a run image.
#include "codec/bmp_encode.h"

#include "codec/bmp_encode_rows.h"

#include <algorithm>

namespace vorlix {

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

namespace {

bool AllocateRuns(RunImage* image, uint64_t runs, CodecError* why) {
    size_t bytes = 0;
    if (!RunBytes(runs, &bytes) || !ResizeRuns(image, bytes)) return Fail(why, CodecError::OutOfMemory);
    return true;
}

// Plain rows, read where they stand, bottom row first whatever the file's order.
bool EncodePlain(RunImage* image, const BmpLayout& layout, const uint8_t* bytes, uint64_t* total, CodecError* why) {
    // The rows are in the file (checked with the layout), so the picture is no larger
    // than the file says: room for the worst case, one run per pixel.
    if (!AllocateRuns(image, uint64_t{layout.width} * layout.height, why)) return false;
    PixelRun* const runs = image->runs;
    const uint8_t* const first = bytes + layout.rowsStart;
    const bool plain = WithRowEncoder(layout, [&](auto encode) {
        uint64_t count = 0;
        for (uint32_t r = 0; r < layout.height; ++r) {
            const uint32_t stored = layout.topDown ? layout.height - 1 - r : r;
            count += encode(runs + count, first + uint64_t{stored} * layout.stride, layout.width);
        }
        *total = count;
    });
    return plain ? true : Fail(why, CodecError::DamagedRle);
}

// RLE data, all of it at once, where it stands.
bool EncodeRle(RunImage* image, const BmpLayout& layout, const uint8_t* bytes, size_t size, uint64_t* total,
               CodecError* why) {
    const uint32_t width = layout.width, height = layout.height;
    const uint64_t dataBytes = size - layout.rowsStart;
    // A few bytes of RLE data can stand for a large picture, so room for one run a pixel
    // could be far more than the picture needs. Fewer suffice: a row without data is
    // width / 255 + 1 runs of index 0; every two bytes of data (a command) put at most
    // 255 pixels into a row and split a stretch of it at most once more. One row's room
    // on top covers a row encoder that needs room for its whole row.
    const uint64_t blankRuns = width / 255 + (width % 255 != 0);
    const uint64_t bound = std::min(uint64_t{width} * height, height * (blankRuns + 2) + 128 * dataBytes + width);
    if (!AllocateRuns(image, bound, why)) return false;

    uint64_t count = 0;
    const CodecError error = ForEachRleRow(
        layout,
        [&](const uint8_t** at, const uint8_t** end, bool* last) {
            *at = bytes + layout.rowsStart;
            *end = bytes + size;
            *last = true;
            return CodecError::None;
        },
        [&](uint32_t runs) { return bound - count >= runs ? image->runs + count : nullptr; },
        [&](uint32_t runs) {
            count += runs;
            return true;
        });
    if (error != CodecError::None) return Fail(why, error);
    if (layout.topDown) ReverseRows(image->runs, count, width);
    *total = count;
    return true;
}

}  // namespace

bool EncodeBitmap(RunImage* image, const uint8_t* bytes, size_t size, CodecError* why) {
    BmpLayout layout;
    if (!ReadBmpLayout(bytes, size, size, &layout, why)) return false;

    // Built aside and handed over whole: a refusal found in the rows (damaged RLE
    // data) leaves the caller's image as it was.
    RunImage result;
    result.flags = kEncodedFlags;
    result.width = layout.width;
    result.height = layout.height;
    result.reserved = 0;
    result.blocks = image->blocks;

    uint64_t total = 0;
    if (layout.width != 0 && layout.height != 0) {
        const bool encoded = IsRle(layout) ? EncodeRle(&result, layout, bytes, size, &total, why)
                                           : EncodePlain(&result, layout, bytes, &total, why);
        if (!encoded) {
            ClearRunImage(&result);
            return false;
        }
    }
    result.runCount = static_cast<uint32_t>(total);  // at most 65535 * 65535
    if (!ResizeRuns(&result, static_cast<size_t>(total) * sizeof(PixelRun))) {
        ClearRunImage(&result);
        return Fail(why, CodecError::OutOfMemory);
    }
    if (layout.bitsPerPixel <= 8) MapIndexRuns(result.runs, result.runCount, layout.colours);
    *image = result;
    return true;
}

}  // namespace vorlix
