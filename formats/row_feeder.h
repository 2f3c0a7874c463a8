// Internal to the input layer: takes decoded rows, top row first, as B,G,R or
// B,G,R,A bytes, lays alpha on the background and hands 24-bit rows to RowRuns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/dither.h"
#include "codec/row_runs.h"
#include "formats/picture_read.h"

namespace vorlix {

enum class RowLayout { Bgr, Bgra };

class RowFeeder {
public:
    RowFeeder() = default;
    RowFeeder(const RowFeeder&) = delete;
    RowFeeder& operator=(const RowFeeder&) = delete;

    // Starts the picture in `image` (empty) and makes the row buffers.
    bool Begin(RunImage* image, uint16_t width, uint16_t height, RowLayout layout, const PictureOptions& options,
               CodecError* why);

    size_t RowBytes() const { return rowBytes_; }

    // A buffer for the decoder to fill with the next row; it is not the row taken last.
    uint8_t* Row() { return previous_ == rows_[0].get() ? rows_[1].get() : rows_[0].get(); }

    // Takes the next row, which stays unchanged until the row after it is taken (a
    // row of Row(), or of a whole-picture buffer). A row equal to the one before is
    // not encoded again (when dithered, only where the dither left it as it was).
    bool Push(const uint8_t* row, CodecError* why);

    // The next row equals the row taken last (the decoder knows it from its own
    // form of the rows): its runs are copied, or when the dither changed that row,
    // it is dithered again at its new place.
    bool Repeat(CodecError* why);

    bool Finish(CodecError* why) { return FinishRowRuns(&runs_, why); }

private:
    bool AddDithered(const uint8_t* bgr, CodecError* why);

    RowRuns runs_;
    RowLayout layout_ = RowLayout::Bgr;
    Background background_;
    size_t rowBytes_ = 0;
    OwnedBlock<uint8_t> rows_[2];
    OwnedBlock<uint8_t> blended_;
    const uint8_t* previous_ = nullptr;
    // With options.dither: the 24-bit row dithered last, whether the dither left it
    // as the plain cut, and the row of pixel words.
    bool dithering_ = false;
    Dither565 dither_;
    const uint8_t* ditheredRow_ = nullptr;
    bool ditheredExact_ = false;
    OwnedBlock<uint8_t> words_;
};

// Bytes of a whole-picture buffer of `rows` rows of `rowBytes`, or false when it
// would pass the options' ceiling (OverMemoryLimit). The buffer and the runs share
// one budget: the runs' ceiling in `options` is lowered by the buffer's size. Called
// before RowFeeder::Begin.
bool PictureBufferBytes(uint64_t rowBytes, uint64_t rows, PictureOptions* options, size_t* bytes,
                        CodecError* why);

}  // namespace vorlix
