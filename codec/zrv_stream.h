// ZRV on memory, a piece at a time: behind the header (codec/zrv_header.h), the runs
// expanded into rows of pixel values as their bytes arrive. This is the layer under
// the ZRV readers that open files, the streaming converter and the image loader: none
// of it needs the whole file, and none of it allocates more than one row.
//
// The byte layout of the file is written out in codec/zrv_header.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_error.h"
#include "codec/heap_block.h"
#include "codec/run_feed.h"
#include "codec/zrv_header.h"

namespace vorlix {

// Where expanded rows go.
class PixelRowSink {
public:
    virtual ~PixelRowSink() = default;

    // Row `index` in the order of the runs: 0 is the first row the runs describe (the
    // bottom row of the picture when flags bit 0 is set, the top row otherwise).
    // `pixels` holds the row's width pixel values and is valid during the call only.
    // Returning false stops the expansion.
    virtual bool TakeRow(uint32_t index, const uint16_t* pixels) = 0;
};

// Expands the runs of one picture into rows. The run bytes (those behind the header)
// are fed in pieces of any size, a piece may even end inside a run; each row goes to
// the sink as soon as its last pixel is known. Runs take no notice of rows: a run
// that passes the end of a row goes on at the start of the next. Pixels beyond
// width x height and bytes beyond the header's runCount x 3 are ignored. Finish hands
// over the rows that the runs left incomplete, their uncovered pixels 0 (black).
//
// A picture without pixels (width or height 0) has no rows: nothing reaches the sink.
class RunRowExpander : public RunFeed<RunRowExpander> {
public:
    RunRowExpander(const ZrvHeader& header, PixelRowSink* sink);
    RunRowExpander(const RunRowExpander&) = delete;
    RunRowExpander& operator=(const RunRowExpander&) = delete;

    // Allocates the row. False with OutOfMemory when it can't be had.
    bool Begin(CodecError* why = nullptr);

    // Feed (bytes of runs; false once the sink has stopped the expansion),
    // RunBytesLeft, CoveredPixels and RowsDone (rows handed to the sink so far) come
    // from RunFeed.

    // Sends the remaining rows, black where no run covered them. False when the sink
    // stopped the expansion.
    bool Finish() { return FinishRows(); }

private:
    friend class RunFeed<RunRowExpander>;
    void ReadyRow() {}
    const uint8_t* FillRuns(const uint8_t* run, const uint8_t* end);
    void PutRun(uint32_t count, uint16_t value);
    bool RowDone(uint32_t index);

    PixelRowSink* sink_;
    OwnedBlock<uint16_t> pixels_;  // the row being filled
};

}  // namespace vorlix
