#include "codec/zrv_stream.h"

#include <algorithm>

#include "codec/byte_order.h"
#include "codec/expand_wide.h"
#include "codec/run_blocks.h"
#include "codec/run_image.h"
#include "codec/zrv_file.h"

namespace vorlix {

namespace {

// Room behind the row for the blocks of 8 values that StoreRunBlocks writes.
constexpr uint32_t kRowSlack = 8;

// Expands whole runs from `run` into the row of values at `row` (StoreRunsInRow).
inline const uint8_t* FillRow(const uint8_t* run, const uint8_t* end, uint16_t* row, uint32_t* column,
                              uint32_t width) {
    return StoreRunsInRow(run, end, column, width,
                          [row](uint32_t at, uint32_t count, uint16_t value) { StoreRunBlocks(row + at, count, value); });
}

#ifdef VORLIX_WIDE_RUNS
// The same, taking 8 runs of count 1 or 2 at once where they stand (photo-like rows).
[[gnu::target("avx2")]] const uint8_t* FillRowWide(const uint8_t* run, const uint8_t* end, uint16_t* row,
                                                   uint32_t* column, uint32_t width) {
    while (run != end) {
        if (static_cast<size_t>(end - run) >= kEightShortRunsBytes && *column + 8 < width) {
            // Its 16 values fit the row and its slack; the runs must end before the row does.
            const uint32_t pixels = EightShortRuns(run, row + *column, width - *column - 1);
            if (pixels != 0) {
                *column += pixels;
                run += 24;
                continue;
            }
        }
        const uint8_t* const stop = end - run > 24 ? run + 24 : end;
        const uint8_t* const next = FillRow(run, stop, row, column, width);
        if (next != stop) return next;  // a run that ends the row
        run = next;
    }
    return run;
}
#endif

}  // namespace

RunRowExpander::RunRowExpander(const ZrvHeader& header, PixelRowSink* sink)
    : RunFeed(header.width, header.width == 0 ? 0 : header.height, ZrvRunBytes(header.runCount)), sink_(sink) {}

bool RunRowExpander::Begin(CodecError* why) {
    if (width_ == 0) return true;
    if (!pixels_.Resize(size_t{width_} + kRowSlack)) return Fail(why, CodecError::OutOfMemory);
    return true;
}

const uint8_t* RunRowExpander::FillRuns(const uint8_t* run, const uint8_t* end) {
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2()) return FillRowWide(run, end, pixels_.get(), &column_, width_);
#endif
    return FillRow(run, end, pixels_.get(), &column_, width_);
}

void RunRowExpander::PutRun(uint32_t count, uint16_t value) { std::fill_n(pixels_.get() + column_, count, value); }

bool RunRowExpander::RowDone(uint32_t index) { return sink_->TakeRow(index, pixels_.get()); }

}  // namespace vorlix
