// Rows to run image, for pictures that arrive a row at a time, top row first (the
// decoders of other picture formats).
//
// Each 24-bit row (B, G, R bytes, as in a 24-bit BMP) goes through EncodeRow24, so a
// picture gives exactly the runs that a 24-bit BMP of the same pixels gives. The runs
// are collected top row first into a block that grows with the runs that are there,
// never with what a header says; FinishRowRuns then puts the rows bottom row first
// (flags 7, the ZRV order of every file Vorlix makes) by turning the block around in
// place: no second block.
//
// The block has a ceiling, `maxRunBytes`: a small compressed file can unfold into a
// picture of 65535 x 65535 different pixels (12 GiB of runs), and is refused once its
// runs pass the ceiling instead of taking the machine's memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_error.h"
#include "codec/run_image.h"

namespace vorlix {

struct RowRuns {
    RunImage* image = nullptr;
    size_t capacity = 0;      // runs the block has room for
    size_t maxRunBytes = 0;   // the ceiling of the block
    uint32_t rowsAdded = 0;
    uint32_t lastRowRuns = 0; // runs of the row added last, for RepeatRow
    bool bottomFirst = false; // the rows arrive bottom row first: FinishRowRuns keeps their order
};

// Starts collecting into `image` (empty): sets width, height, reserved 0 and flags 7.
// No block is allocated yet.
void BeginRowRuns(RowRuns* rows, RunImage* image, uint16_t width, uint16_t height, size_t maxRunBytes);

// Encodes the next row, `width` pixels of B, G, R bytes. False when the block would
// pass its ceiling (OverMemoryLimit) or can't grow (OutOfMemory). Rows beyond the
// height are not taken: false (Truncated: the rows do not fit the picture).
bool AddRow24(RowRuns* rows, const uint8_t* bgr, CodecError* why);

// The same for a row of `width` little-endian pixel words (EncodeRow565).
bool AddRow565(RowRuns* rows, const uint8_t* words, CodecError* why);

// The next row equals the row added last: its runs are copied, nothing is encoded.
// Without a row before it, or beyond the height, false (Truncated).
bool RepeatRow(RowRuns* rows, CodecError* why);

// Every row added: puts the rows bottom row first and shrinks the block to the runs.
// False (Truncated) when fewer rows than the height were added.
bool FinishRowRuns(RowRuns* rows, CodecError* why);

}  // namespace vorlix
