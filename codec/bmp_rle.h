// BMP run-length data (compression 1, RLE8, and 2, RLE4): an incremental decoder that
// is fed the data in pieces of any size and hands out index rows, one byte per pixel,
// in the order the file stores them.
//
// The data is a sequence of two-byte commands; rows are filled left to right from
// the first stored row:
//
//     n c        n >= 1: n pixels. RLE8: all of index c. RLE4: the nibbles of c in
//                turn, high first (c = 0x12, n = 5 gives 1 2 1 2 1).
//     00 00      end of line: the rest of the row is skipped, the next row begins.
//     00 01      end of bitmap: the rest of the picture is skipped.
//     00 02 dx dy  delta: the position moves dx pixels right and dy rows on.
//     00 n       n >= 3: an absolute run of n pixels follows. RLE8: n bytes, one index
//                each. RLE4: (n + 1) / 2 bytes, high nibble first. The run's bytes
//                are padded to an even count with one byte, which is not read.
//
// Pixels that are skipped are index 0. Runs may go on into the row's fill, up to the
// pixels a stored row of the same depth would hold with its fill (writers encode
// whole stored rows); those pixels are dropped. A run or delta that passes that
// point, a pixel or delta that leaves the picture's rows, and data that ends before
// the end of bitmap while the picture is not complete (its last row filled to the
// end, or ended) make the data damaged. An end of line once the picture is complete changes nothing;
// bytes behind the end of bitmap are never looked at.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlix {

enum class RleStatus {
    Row,       // the next row is in the row buffer
    BlankRow,  // the next row has only index 0 (the row buffer is not touched)
    NeedMore,  // every byte given is used; feed more
    Done,      // every row has been handed out
    Damaged,   // see above; nothing more comes
};

struct RleDecoder {
    // Set by StartRle.
    uint8_t bits = 8;        // 4 or 8
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t* row = nullptr;  // the caller's buffer of `width` bytes
    uint32_t limit = 0;      // pixels of a row with its fill; runs may reach that far
    // Position: the next pixel is (x, y), y counted in stored rows. Rows below
    // `handed` are out; the buffer holds row `handed` when `touched`.
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t handed = 0;
    bool touched = false;
    bool ended = false;  // end of bitmap seen
    bool damaged = false;
    // A command whose bytes came in pieces.
    uint8_t held[4] = {};
    uint8_t heldCount = 0;
    // Inside an absolute run: pixels still to come, and whether a pad byte follows.
    uint32_t absoluteLeft = 0;
    bool padLeft = false;
};

// Prepares `decoder` for a picture of `width` x `height` pixels at `bits` 4 or 8;
// `row` must hold `width` bytes and stay until the decoding ends.
void StartRle(RleDecoder* decoder, uint8_t bits, uint32_t width, uint32_t height, uint8_t* row);

// Decodes from *at (advanced past what is used) up to `end` until the next row is
// complete. `last` says that no data follows `end`; without it, NeedMore asks for
// the next piece. Once Done or Damaged is returned, it is returned again.
RleStatus NextRleRow(RleDecoder* decoder, const uint8_t** at, const uint8_t* end, bool last);

}  // namespace vorlix
