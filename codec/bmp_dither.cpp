/*
 * Reads a BMP's rows one at a time in stored order, widens each to B, G, R bytes, dithers it to
 * 16-bit words and adds those to the runs. DitherBitmap takes the layout from a file in memory and
 * chooses between this path and the plain encoder. One set of row buffers serves the whole
 * picture, while the diffusion and the run collector carry state from row to row, so rows can't be
 * skipped or reordered.
 */
#include "codec/bmp_dither.h"

#include <cstdint>

#include "codec/bmp_encode.h"
#include "codec/dither.h"
#include "codec/heap_block.h"
#include "codec/row_runs.h"

namespace vorlix {

namespace {

// The row buffers: the stored row, its B, G, R bytes and its pixel words.
struct DitherRows {
    OwnedBlock<uint8_t> stored;
    OwnedBlock<uint8_t> bgr;
    OwnedBlock<uint8_t> words;
};

// Builds a little-endian word byte by byte, so the row needs no alignment. Each byte becomes a
// uint32_t first, since a promoted int shifted left by 24 could reach its sign bit.
uint32_t Word(const uint8_t* at, bool wide) {
    return wide ? uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24
                : uint32_t{at[0]} | uint32_t{at[1]} << 8;
}

void Widen(const BmpLayout& layout, const uint8_t* stored, uint8_t* bgr) {
    const size_t width = layout.width;
    switch (layout.rows) {
        case BmpRows::Bgrx32:
            for (size_t x = 0; x < width; ++x) {
                bgr[3 * x] = stored[4 * x];
                bgr[3 * x + 1] = stored[4 * x + 1];
                bgr[3 * x + 2] = stored[4 * x + 2];
            }
            return;
        case BmpRows::Masked16:
        case BmpRows::Masked32: {
            const bool wide = layout.rows == BmpRows::Masked32;
            const size_t bytes = wide ? 4 : 2;
            for (size_t x = 0; x < width; ++x) {
                const uint32_t word = Word(stored + bytes * x, wide);
                bgr[3 * x] = WidenChannel(word, layout.blue);
                bgr[3 * x + 1] = WidenChannel(word, layout.green);
                bgr[3 * x + 2] = WidenChannel(word, layout.red);
            }
            return;
        }
        default:  // Bgr24: the row is read into `bgr` itself
            return;
    }
}

}  // namespace

bool DithersBitmap(const BmpLayout& layout) {
    if (layout.width == 0 || layout.height == 0) return false;  // no pixels: nothing to spread
    switch (layout.rows) {
        case BmpRows::Bgr24:
        case BmpRows::Bgrx32:
        case BmpRows::Masked32: return true;
        // Words of 5/6/5 or narrower lose nothing in the cut; one channel over its limit, such as
        // 6 bits of red, is enough for true. Masked32 rows pass whatever their channel widths.
        case BmpRows::Masked16: return layout.red.bits > 5 || layout.green.bits > 6 || layout.blue.bits > 5;
        default: return false;
    }
}

bool DitherBitmapRows(ByteSource& source, const BmpLayout& layout, RunImage* image, size_t maxRunBytes,
                      CodecError* why) {
    RowRuns runs;
    BeginRowRuns(&runs, image, layout.width, layout.height, maxRunBytes);
    runs.bottomFirst = !layout.topDown;
    const size_t width = layout.width;
    // The pixels of a row, without its fill bytes: the last row needs no more.
    const size_t pixelBytes = (size_t{layout.bitsPerPixel} * width + 7) / 8;
    const size_t stride = static_cast<size_t>(layout.stride);  // at most 4 * 65535 + 3
    DitherRows rows;
    Dither565 dither;
    if (!dither.Begin(layout.width, DitherMethod::Diffusion, why)) return false;
    // Bgr24 rows are read into `bgr` with their fill bytes, so it must hold the stride too: at
    // width 1 that is 4 bytes against 3 of pixels.
    if (!rows.stored.Resize(stride + 1) || !rows.bgr.Resize((stride > width * 3 ? stride : width * 3) + 1) ||
        !rows.words.Resize(width * 2 + 1))
        return Fail(why, CodecError::OutOfMemory);
    if (layout.height != 0 && !source.Seek(layout.rowsStart))
        return Fail(why, source.ShortReadReason());
    uint8_t* const into = layout.rows == BmpRows::Bgr24 ? rows.bgr.get() : rows.stored.get();
    for (uint32_t i = 0; i < layout.height; ++i) {
        // At 24 bits and width 5 the stride is 16, but 15 bytes are enough for the last row.
        const size_t want = i + 1 == layout.height ? pixelBytes : stride;
        if (source.Read(into, want) != want)
            return Fail(why, source.ShortReadReason());
        Widen(layout, rows.stored.get(), rows.bgr.get());
        // A bottom-up file of 3 rows gives y = 2, 1, 0, counted from the picture's top.
        const uint32_t y = layout.topDown ? i : layout.height - 1 - i;
        dither.Row(rows.bgr.get(), y, rows.words.get());
        if (!AddRow565(&runs, rows.words.get(), why)) return false;
    }
    return FinishRowRuns(&runs, why);
}

bool DitherBitmap(RunImage* image, const uint8_t* bytes, size_t size, size_t maxRunBytes, CodecError* why) {
    BmpLayout layout;
    if (!ReadBmpLayout(bytes, size, size, &layout, why)) return false;
    // `maxRunBytes` bounds the dithered path only.
    if (!DithersBitmap(layout)) return EncodeBitmap(image, bytes, size, why);
    MemorySource source(bytes, size);
    return DitherBitmapRows(source, layout, image, maxRunBytes, why);
}

}  // namespace vorlix
