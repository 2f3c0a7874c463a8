#include "codec/zrv_stream.h"

#include <algorithm>

#include "codec/byte_order.h"
#include "codec/expand_wide.h"
#include "codec/run_blocks.h"
#include "codec/run_image.h"
#include "codec/zrv_file.h"

namespace vorlix {

RunRowExpander::RunRowExpander(const ZrvHeader& header, PixelRowSink* sink)
    : width_(header.width),
      height_(header.width == 0 ? 0 : header.height),
      sink_(sink),
      runBytesLeft_(uint64_t{header.runCount} * 3) {}

namespace {

// Room behind the row for the blocks of 8 values that StoreRunBlocks writes.
constexpr uint32_t kRowSlack = 8;

// Expands whole runs from `run` into `row` from `*column` on, as long as each run
// ends before the row does; stops at the first run that completes or crosses the
// row's end (left to the caller) or at `end`. Returns the first run not expanded.
inline const uint8_t* FillRow(const uint8_t* run, const uint8_t* end, uint16_t* row, uint32_t* column,
                              uint32_t width) {
    uint32_t at = *column;
    for (; run != end; run += 3) {
        const uint32_t count = run[0];
        if (at + count >= width) break;
        StoreRunBlocks(row + at, count, GetU16(run + 1));
        at += count;
    }
    *column = at;
    return run;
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

bool RunRowExpander::Begin(CodecError* why) {
    if (width_ == 0) return true;
    if (!pixels_.Resize(size_t{width_} + kRowSlack)) return Fail(why, CodecError::OutOfMemory);
    return true;
}

bool RunRowExpander::EmitRow() {
    column_ = 0;
    if (!sink_->TakeRow(row_++, pixels_.get())) stopped_ = true;
    return !stopped_;
}

// Places `count` pixels of `value`, sending every row that they complete.
bool RunRowExpander::Place(uint32_t count, uint16_t value) {
    while (count != 0 && row_ < height_) {
        const uint32_t n = std::min(count, width_ - column_);
        std::fill_n(pixels_.get() + column_, n, value);
        column_ += n;
        covered_ += n;
        count -= n;
        if (column_ == width_ && !EmitRow()) return false;
    }
    return true;
}

bool RunRowExpander::Feed(const uint8_t* bytes, size_t size) {
    if (stopped_) return false;
    if (size > runBytesLeft_) size = static_cast<size_t>(runBytesLeft_);
    runBytesLeft_ -= size;
    if (row_ >= height_) return true;  // the picture is complete: the rest is surplus
    // Finish a run that the previous piece split.
    while (partialBytes_ != 0 && size != 0) {
        partial_[partialBytes_++] = *bytes++;
        --size;
        if (partialBytes_ == 3) {
            partialBytes_ = 0;
            if (!Place(partial_[0], GetU16(partial_ + 1))) return false;
        }
    }
    const uint8_t* const end = bytes + size / 3 * 3;
    while (bytes != end && row_ < height_) {
        // Runs inside the row in blocks, then the run that ends (or crosses) it exactly.
        const uint32_t before = column_;
#ifdef VORLIX_WIDE_RUNS
        if (HasAvx2())
            bytes = FillRowWide(bytes, end, pixels_.get(), &column_, width_);
        else
#endif
            bytes = FillRow(bytes, end, pixels_.get(), &column_, width_);
        covered_ += column_ - before;
        if (bytes == end) break;
        if (!Place(bytes[0], GetU16(bytes + 1))) return false;
        bytes += 3;
    }
    if (bytes == end) {
        for (size_t k = 0; k < size % 3; ++k) partial_[partialBytes_++] = end[k];
    }
    return true;
}

bool RunRowExpander::Finish() {
    if (stopped_) return false;
    while (row_ < height_) {
        std::fill(pixels_.get() + column_, pixels_.get() + width_, uint16_t{0});
        if (!EmitRow()) return false;
    }
    return true;
}

}  // namespace vorlix
