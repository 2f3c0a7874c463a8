// ZRV to 24-bit BMP as a stream: the header read and checked, the runs read from the
// source in fixed-size chunks, expanded straight into the BMP's rows (Bmp24RunWriter;
// where the rows must come in two passes, a row of pixel values at a time through
// RunRowExpander and Bmp24RowWriter) and written a band of rows at a time into a
// sink. Memory stays at a few MiB whatever the picture's size; nothing is allocated
// from a header field beyond one band of rows.
//
// The rules for what ZRV input is accepted are these functions', for every reader of
// this program (decoding, `zrv info`, the dialog and dropped files):
//   - the magic "MP" (else NotZrv) and the 12 header bytes behind it (else Truncated);
//   - all runCount x 3 bytes of runs (else Truncated), checked before they are read
//     where the source's size is known;
//   - for a BMP, pixels (else NoPixels) and a file that the BMP's 32-bit size fields
//     can describe (else TooLarge).
// Runs may cover fewer pixels than width x height: the rest is black, and the caller
// learns how many were covered. Runs beyond the picture are ignored.
#pragma once

#include <cstdint>

#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/codec_error.h"
#include "codec/zrv_stream.h"

namespace vorlix {

// How much of the picture the runs covered.
struct ZrvCoverage {
    uint64_t covered = 0;  // pixels that runs placed, at most `pixels`
    uint64_t pixels = 0;   // width x height
    bool Complete() const { return covered == pixels; }
};

// Reads the 14 header bytes at the source's position and checks them, and, where
// the source's size is known, that the runs they announce are all there.
// ReadFailed on a read error.
bool ReadZrvHeader(ByteSource& source, ZrvHeader* header, CodecError* why = nullptr);

// Writes the runs that follow a header as a 24-bit BMP into `sink`. The source
// stands at the first run byte, which is at offset `runsAt` of the source (Seek).
// A top-down picture (flags bit 0 clear) goes to a sink that can seek with its bands
// placed by offset; to one that can't, in two passes over the source: one finds
// where each band's rows begin in the runs, the other expands the bands in the
// file's order. That needs a source that can seek (else NotRegularFile). The block
// the runs are read into comes from `blocks` where given.
bool DecodeZrvRuns(const ZrvHeader& header, ByteSource& source, uint64_t runsAt, ByteSink& sink,
                   ZrvCoverage* coverage = nullptr, CodecError* why = nullptr, const BlockSource* blocks = nullptr);

// The rows of the picture whose runs follow a header, top row first: the sink gets
// row 0 (the top) first, numbered from the top, black where no run reaches. A
// bottom-up picture is expanded a band at a time from its last runs to its first,
// which needs a source that can seek (else NotRegularFile); memory stays at a band.
bool DecodeZrvRowsTopFirst(const ZrvHeader& header, ByteSource& source, uint64_t runsAt, PixelRowSink& rows,
                           ZrvCoverage* coverage = nullptr, CodecError* why = nullptr);

// ReadZrvHeader, then DecodeZrvRuns: the ZRV file in `source` as a 24-bit BMP.
bool DecodeZrvToBmp(ByteSource& source, ByteSink& sink, ZrvCoverage* coverage = nullptr, CodecError* why = nullptr);

}  // namespace vorlix
