// Run image to 24-bit BMP.
//
// The output is the plain Windows bitmap: 14-byte file header, 40-byte information
// header, no palette, then the rows bottom-up, 3 bytes a pixel (blue, green, red),
// each row padded with zero bytes to a multiple of 4. Little-endian.
//
//     offset  size  value
//     0       2     "BM"
//     2       4     file size = 54 + imageSize
//     6       4     0 (two reserved words)
//     10      4     54 (offset of the pixel array)
//     14      4     40 (information header size)
//     18      4     width
//     22      4     height (positive: bottom-up)
//     26      2     1 plane
//     28      2     24 bits per pixel
//     30      4     0 (uncompressed)
//     34      4     imageSize = ((width * 24 + 31) / 32) * 4 * height
//     38      16    0 (resolution, colours used, colours important)
//     54      imageSize bytes of rows
//
// A pixel value v becomes blue = (v & 0x1F) << 3, green = ((v >> 5) & 0x3F) << 2,
// red = (v >> 11) << 3: the low bits stay 0, so white 0xFFFF is F8 FC F8 (PixelToColourWord,
// codec/pixels.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/byte_order.h"
#include "codec/byte_sink.h"
#include "codec/codec_error.h"
#include "codec/run_feed.h"
#include "codec/run_image.h"
#include "codec/zrv_stream.h"

namespace vorlix {

// Expands the runs into width * height pixel values, raster row 0 being the bottom
// row of the picture whatever flags bit 0 says. Runs ignore rows; expansion stops at
// width * height pixels, and pixels that no run covers are 0 (black). Empty when the
// picture has no pixels or the memory can't be had.
OwnedBlock<uint16_t> ExpandRuns(const RunImage* image);

// The size of the 24-bit BMP of a width x height picture. False with NoPixels when
// width or height is 0, with TooLarge when the file would not fit the header's
// 32-bit size fields (at width 65535, more than 21845 rows).
bool Bmp24FileBytes(uint32_t width, uint32_t height, uint64_t* bytes, CodecError* why = nullptr);

// The 24-bit BMP of a picture in a sink, written a band of rows (about 1 MiB, at
// least one row) at a time: what Bmp24RowWriter and Bmp24RunWriter share. Rows are
// numbered in the order of the runs; flags bit 0 of the header says where each goes
// in the bottom-up file. Band b holds file rows b x BandRows() on; a band that is
// the next bytes of the sink is appended, any other placed by offset.
class Bmp24Bands {
public:
    Bmp24Bands(const ZrvHeader& header, ByteSink* sink);

    // Checks the picture's size (NoPixels, TooLarge), allocates the band with `slack`
    // bytes behind it (OutOfMemory), zeroed when `zero`, and writes the 54 header bytes.
    bool Begin(size_t slack, bool zero, CodecError* why);

    uint32_t BandRows() const { return bandRows_; }
    uint64_t Stride() const { return stride_; }
    uint8_t* Block() { return band_.get(); }

    // The file row of row `index` in the order of the runs, and its band.
    uint32_t FileRow(uint32_t index) const { return BottomFirstRow(index, height_, bottomUp_); }
    uint32_t BandOf(uint32_t fileRow) const { return fileRow / bandRows_; }
    // Rows in band `band` (the last may have fewer), and their bytes.
    uint32_t RowsIn(uint32_t band) const { return std::min(bandRows_, height_ - band * bandRows_); }
    size_t BytesIn(uint32_t band) const { return static_cast<size_t>(RowsIn(band) * stride_); }
    // True when band `band` is the next bytes of the sink: appended, not placed.
    bool IsNext(uint32_t band) const { return Offset(band) == sinkEnd_; }

    // Hands band `band` to the sink: its rows in Block(), or, when `inRoom`, already
    // written in the sink's room at its end. False once the sink has failed.
    bool Flush(uint32_t band, bool inRoom);

    ByteSink* Sink() const { return sink_; }

private:
    uint64_t Offset(uint32_t band) const;

    uint32_t width_;
    uint32_t height_;
    bool bottomUp_;
    ByteSink* sink_;
    uint64_t stride_ = 0;
    uint32_t bandRows_ = 1;
    OwnedBlock<uint8_t> band_;
    uint64_t sinkEnd_ = 0;  // end of the bytes in the sink: where an append lands
};

// Writes rows of pixel values as a 24-bit BMP into a sink through Bmp24Bands, never
// the whole picture. With flags bit 0 set, or with a sink that can seek, rows may
// come in run order from first to last: a top-down picture's bands are then placed
// by offset, from the end of the file towards its start. A sink that can't seek
// takes a top-down picture only band by band in file order, the rows inside a band
// in any order (DecodeZrvRuns does that in two passes).
class Bmp24RowWriter : public PixelRowSink {
public:
    Bmp24RowWriter(const ZrvHeader& header, ByteSink* sink);
    Bmp24RowWriter(const Bmp24RowWriter&) = delete;
    Bmp24RowWriter& operator=(const Bmp24RowWriter&) = delete;

    // Checks the picture's size (NoPixels, TooLarge), allocates the band
    // (OutOfMemory) and writes the 54 header bytes.
    bool Begin(CodecError* why = nullptr);

    // Converts one row into the band; a completed band goes to the sink. False once
    // the sink has failed, which stops the expansion that feeds the rows.
    bool TakeRow(uint32_t index, const uint16_t* pixels) override;

    // Rows in one band: the two-pass writer for sinks that can't seek cuts the
    // picture along the same lines.
    uint32_t BandRows() const { return bands_.BandRows(); }

    // True when every row reached the sink and the sink never failed.
    bool Finish() const;

private:
    uint32_t width_;
    uint32_t height_;
    Bmp24Bands bands_;
    uint32_t bandIndex_ = UINT32_MAX;  // file band being filled
    uint32_t bandFilled_ = 0;            // its rows converted so far
    uint32_t rowsWritten_ = 0;
};

// Expands runs straight into the rows of a 24-bit BMP, a band (about 1 MiB) at a
// time, without a row of pixel values in between: each run's colour is worked out
// once and its bytes stored in wide, overlapping writes. Fed through RunFeed (pieces
// of any size, a piece may end inside a run; Feed, RunBytesLeft, RowsDone,
// CoveredPixels); pixels beyond width x height and bytes beyond runCount x 3 are
// ignored; Finish makes what no run covered black. A band is filled in the sink's
// own memory where it has room at its end, else in a block of its own. Rows come in
// the order of the runs: a top-down picture needs a sink that can seek (its bands
// are placed by offset).
class Bmp24RunWriter : public RunFeed<Bmp24RunWriter> {
public:
    Bmp24RunWriter(const ZrvHeader& header, ByteSink* sink);
    Bmp24RunWriter(const Bmp24RunWriter&) = delete;
    Bmp24RunWriter& operator=(const Bmp24RunWriter&) = delete;

    // Checks the picture's size (NoPixels, TooLarge), allocates the band
    // (OutOfMemory) and writes the 54 header bytes.
    bool Begin(CodecError* why = nullptr);

    // Makes the rest of the picture black and hands every band to the sink. True
    // when all of it reached the sink and the sink never failed.
    bool Finish();

private:
    friend class RunFeed<Bmp24RunWriter>;
    void ReadyRow() {
        if (rowAt_ == nullptr) OpenRow();
    }
    const uint8_t* FillRuns(const uint8_t* run, const uint8_t* end);
    void PutRun(uint32_t count, uint16_t value);
    bool RowDone(uint32_t index);
    void OpenRow();

    Bmp24Bands bands_;
    uint8_t* base_ = nullptr;     // where the band being filled is: the block or the sink's room
    bool inRoom_ = false;
    uint32_t bandIndex_ = UINT32_MAX;  // file band being filled
    uint8_t* rowAt_ = nullptr;    // the open row's first byte; null between rows
    bool keepBehind_ = false;     // whether the bytes behind the open row are kept
    uint8_t behind_[64] = {};      // the bytes behind the open row, put back when it closes
};

// Writes `image` as a 24-bit BMP into `sink`: the runs streamed through
// RunRowExpander and Bmp24RowWriter, no raster. Pixels that no run covers are black;
// runs beyond the picture are ignored. Refused (before anything is written): no
// pixels, or a picture whose file would not fit the 32-bit size fields.
bool WriteBitmap24(ByteSink& sink, const RunImage* image, CodecError* why = nullptr);

}  // namespace vorlix
