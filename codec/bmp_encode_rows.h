// What the whole-file encoder (codec/bmp_encode.cpp) and the streaming one
// (codec/bmp_encode_stream.cpp) share: the row encoder of a layout's plain rows, the
// one loop over RLE data that turns its index rows into runs, and the steps that put
// runs into the ZRV file's order and colours. Inside the codec only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codec/bmp_read.h"
#include "codec/bmp_rle.h"
#include "codec/byte_order.h"
#include "codec/codec_error.h"
#include "codec/run_image.h"
#include "codec/row_encode.h"

namespace vorlix {

// Masked words to pixel values: each channel's bits index a table that holds the
// channel widened to 8 bits and cut to its place in the pixel value.
struct MaskedPixels {
    struct Channel {
        uint8_t shift = 0;
        uint32_t mask = 0;
        uint16_t part[256] = {};
    };
    Channel red, green, blue;

    explicit MaskedPixels(const BmpLayout& layout);

    uint32_t Value(uint32_t word) const {
        return red.part[(word >> red.shift) & red.mask] | green.part[(word >> green.shift) & green.mask] |
               blue.part[(word >> blue.shift) & blue.mask];
    }
};

template <size_t kBytes>
uint32_t EncodeRowMasked(PixelRun* out, const uint8_t* row, uint16_t width, const MaskedPixels& pixels) {
    return EncodeRowWith(out, width, [row, &pixels](uint32_t i) {
        return pixels.Value(kBytes == 2 ? GetU16(row + 2 * i) : GetU32(row + 4 * i));
    });
}

inline bool IsRle(const BmpLayout& layout) { return layout.rows == BmpRows::Rle4 || layout.rows == BmpRows::Rle8; }

// Palette indices to the layout's pixel values (black where the palette has no entry).
void MapIndexRuns(PixelRun* runs, uint64_t count, const uint16_t (&colours)[256]);

// Runs of rows stored top row first, put in the bottom-first order of every ZRV file
// made here: the whole block reversed, then each row's runs back in their order.
void ReverseRows(PixelRun* runs, uint64_t count, uint32_t width);

// Calls use(encode) with the row encoder of the layout's plain rows, encode(out, row,
// width) writing a row's runs as EncodeRow8 and its siblings do. False for RLE data,
// which has no plain rows.
template <typename Use>
bool WithRowEncoder(const BmpLayout& layout, Use use) {
    switch (layout.rows) {
        case BmpRows::Index1: use(EncodeRow1); return true;
        case BmpRows::Index4: use(EncodeRow4); return true;
        case BmpRows::Index8: use(EncodeRow8); return true;
        case BmpRows::Words555: use(EncodeRow16); return true;
        case BmpRows::Words565: use(EncodeRow565); return true;
        case BmpRows::Bgr24: use(EncodeRow24); return true;
        case BmpRows::Bgrx32: use(EncodeRow32); return true;
        case BmpRows::Masked16:
        case BmpRows::Masked32: {
            const MaskedPixels pixels(layout);
            const bool words = layout.rows == BmpRows::Masked16;
            use([&pixels, words](PixelRun* out, const uint8_t* row, uint16_t width) {
                return words ? EncodeRowMasked<2>(out, row, width, pixels) : EncodeRowMasked<4>(out, row, width, pixels);
            });
            return true;
        }
        case BmpRows::Rle4:
        case BmpRows::Rle8: return false;
    }
    return false;
}

// The RLE data of `layout` through the incremental decoder, each index row (a byte a
// pixel) encoded as EncodeRow8 encodes it, in the order the file stores the rows.
//
//   more(&at, &end, &last)  the next piece of data; CodecError::None, or the reason
//                           there is none (`last`: nothing follows it)
//   room(runs)              room for a row's runs (at most `runs`), nullptr where
//                           there is none left: then the data is damaged
//   added(runs)             takes the row's runs; false stops the decoding (None)
template <typename More, typename Room, typename Added>
CodecError ForEachRleRow(const BmpLayout& layout, More more, Room room, Added added) {
    const uint32_t width = layout.width, height = layout.height;
    const uint32_t blankRuns = width / 255 + (width % 255 != 0);
    PixelRun blank[257];  // a row of index 0: runs of 255 and the rest
    for (uint32_t i = 0, left = width; left > 0; ++i, left -= std::min(left, 255u))
        SetRun(blank[i], static_cast<uint8_t>(std::min(left, 255u)), 0);
    OwnedBlock<uint8_t> row;
    if (!row.Resize(width)) return CodecError::OutOfMemory;

    RleDecoder decoder;
    StartRle(&decoder, layout.rows == BmpRows::Rle4 ? 4 : 8, width, height, row.get());
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    bool last = false;
    for (;;) {
        switch (NextRleRow(&decoder, &at, end, last)) {
            case RleStatus::Row: {
                PixelRun* const to = room(width);
                if (!to) return CodecError::DamagedRle;
                if (!added(EncodeRow8(to, row.get(), static_cast<uint16_t>(width)))) return CodecError::None;
                break;
            }
            case RleStatus::BlankRow: {
                PixelRun* const to = room(blankRuns);
                if (!to) return CodecError::DamagedRle;
                std::memcpy(to, blank, blankRuns * sizeof(PixelRun));
                if (!added(blankRuns)) return CodecError::None;
                break;
            }
            case RleStatus::Done: return CodecError::None;
            case RleStatus::Damaged: return CodecError::DamagedRle;
            case RleStatus::NeedMore:
                if (last) return CodecError::DamagedRle;
                if (const CodecError error = more(&at, &end, &last); error != CodecError::None) return error;
                break;
        }
    }
}

}  // namespace vorlix
