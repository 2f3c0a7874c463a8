// Feeding the runs of one picture to a row target, a piece of bytes at a time: the
// part that RunRowExpander (rows of pixel values) and Bmp24RunWriter (rows of a BMP)
// have in common. Pieces may be of any size and may end inside a run; runs take no
// notice of rows (a run that passes the end of a row goes on at the start of the
// next); pixels beyond width x height and bytes beyond the header's runCount x 3 are
// ignored.
//
// The target derives from RunFeed<Target> (its friend) and provides:
//   void ReadyRow()                   makes row_ the open row (called before any store)
//   const uint8_t* FillRuns(run, end) stores whole runs from `run` on at column_, moving
//                                     column_, up to the first run that completes or
//                                     crosses the row's end or to `end`; returns it
//   void PutRun(n, value)             stores exactly n pixels of value at column_
//                                     (n reaches at most the row's end)
//   bool RowDone(index)               the row of that number (in the order of the
//                                     runs) is complete; false stops the feed
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/byte_order.h"

namespace vorlix {

// The plain loop under every target's FillRuns: hands the whole runs from `run` on to
// `store(column, count, value)`, starting at `*column`, as long as each ends before
// the row does; stops at the first run that completes or crosses the row's end (left
// to the caller) or at `end`. Returns the first run not stored.
template <typename Store>
inline const uint8_t* StoreRunsInRow(const uint8_t* run, const uint8_t* end, uint32_t* column, uint32_t width,
                                     Store store) {
    uint32_t at = *column;
    for (; run != end; run += 3) {
        const uint32_t count = run[0];
        if (at + count >= width) break;
        store(at, count, GetU16(run + 1));
        at += count;
    }
    *column = at;
    return run;
}

template <typename Target>
class RunFeed {
public:
    // Takes `size` bytes of runs. False once the target has stopped the feed.
    bool Feed(const uint8_t* bytes, size_t size);

    // Run bytes that the header announces and that have not been fed yet.
    uint64_t RunBytesLeft() const { return runBytesLeft_; }

    // Pixels that the runs fed so far placed, at most width x height.
    uint64_t CoveredPixels() const { return covered_; }

    // Rows completed so far, in the order of the runs.
    uint32_t RowsDone() const { return row_; }

protected:
    RunFeed(uint32_t width, uint32_t height, uint64_t runBytes)
        : width_(width), height_(height), runBytesLeft_(runBytes) {}

    // Completes the rows that the runs left incomplete with pixels of value 0, not
    // counted as covered. False when the feed was stopped.
    bool FinishRows();

    uint32_t width_;
    uint32_t height_;
    uint32_t column_ = 0;  // next pixel of the open row
    uint32_t row_ = 0;     // rows completed so far
    bool stopped_ = false;

private:
    Target& Self() { return static_cast<Target&>(*this); }
    bool Place(uint32_t count, uint16_t value);
    bool EndRow();

    uint64_t covered_ = 0;
    uint64_t runBytesLeft_;
    uint8_t partial_[3] = {};  // a run split between two pieces
    uint32_t partialBytes_ = 0;
};

template <typename Target>
bool RunFeed<Target>::EndRow() {
    column_ = 0;
    if (!Self().RowDone(row_++)) stopped_ = true;
    return !stopped_;
}

// Places `count` pixels of `value` exactly, completing every row that they reach the
// end of.
template <typename Target>
bool RunFeed<Target>::Place(uint32_t count, uint16_t value) {
    while (count != 0 && row_ < height_) {
        Self().ReadyRow();
        const uint32_t n = std::min(count, width_ - column_);
        Self().PutRun(n, value);
        column_ += n;
        covered_ += n;
        count -= n;
        if (column_ == width_ && !EndRow()) return false;
    }
    return true;
}

template <typename Target>
bool RunFeed<Target>::Feed(const uint8_t* bytes, size_t size) {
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
        // Runs inside the row, then the run that ends (or crosses) it, exactly.
        Self().ReadyRow();
        const uint32_t before = column_;
        bytes = Self().FillRuns(bytes, end);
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

template <typename Target>
bool RunFeed<Target>::FinishRows() {
    if (stopped_) return false;
    while (row_ < height_) {
        Self().ReadyRow();
        Self().PutRun(width_ - column_, 0);
        column_ = width_;
        if (!EndRow()) return false;
    }
    return true;
}

}  // namespace vorlix
