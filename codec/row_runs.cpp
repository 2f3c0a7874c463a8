#include "codec/row_runs.h"

#include <algorithm>
#include <cstring>

#include "codec/bmp_encode.h"

namespace vorlix {

namespace {

// Growth step of the block: an eighth of what it holds, at least 1 MiB of runs. Large
// blocks are resized by remapping their pages, not by copying, so small steps cost
// little and keep the block close to what the picture needs.
constexpr size_t kMinGrowthRuns = (size_t{1} << 20) / sizeof(PixelRun);

// Makes room for `more` runs behind the ones there.
bool Reserve(RowRuns* rows, size_t more, CodecError* why) {
    const size_t used = rows->image->runCount;
    if (rows->capacity - used >= more) return true;
    const size_t maxRuns = rows->maxRunBytes / sizeof(PixelRun);
    if (more > maxRuns - std::min(used, maxRuns)) return Fail(why, CodecError::OverMemoryLimit);
    size_t wanted = std::max(used + more, rows->capacity + std::max(kMinGrowthRuns, rows->capacity / 8));
    wanted = std::min(wanted, maxRuns);
    if (!ResizeRuns(rows->image, wanted * sizeof(PixelRun))) return Fail(why, CodecError::OutOfMemory);
    rows->capacity = wanted;
    return true;
}

void ReverseRuns(PixelRun* first, PixelRun* last) { std::reverse(first, last); }

}  // namespace

void BeginRowRuns(RowRuns* rows, RunImage* image, uint16_t width, uint16_t height, size_t maxRunBytes) {
    *rows = RowRuns{};
    rows->image = image;
    rows->maxRunBytes = maxRunBytes;
    image->width = width;
    image->height = height;
    image->reserved = 0;
    image->flags = kEncodedFlags;
    image->runCount = 0;
}

namespace {

bool AddRow(RowRuns* rows, const uint8_t* row, uint32_t (*encode)(PixelRun*, const uint8_t*, uint16_t),
            CodecError* why) {
    RunImage* image = rows->image;
    if (rows->rowsAdded >= image->height) return Fail(why, CodecError::Truncated);
    if (image->width != 0) {
        // The row encoder writes up to one run per pixel, with no bound test of its own.
        if (!Reserve(rows, image->width, why)) return false;
        rows->lastRowRuns = encode(image->runs + image->runCount, row, image->width);
        image->runCount += rows->lastRowRuns;
    }
    ++rows->rowsAdded;
    return true;
}

}  // namespace

bool AddRow24(RowRuns* rows, const uint8_t* bgr, CodecError* why) { return AddRow(rows, bgr, EncodeRow24, why); }

bool AddRow565(RowRuns* rows, const uint8_t* words, CodecError* why) { return AddRow(rows, words, EncodeRow565, why); }

bool RepeatRow(RowRuns* rows, CodecError* why) {
    RunImage* image = rows->image;
    if (rows->rowsAdded == 0 || rows->rowsAdded >= image->height) return Fail(why, CodecError::Truncated);
    const uint32_t count = rows->lastRowRuns;
    // A row without pixels has no runs, and a picture of such rows no block to copy in.
    if (count != 0) {
        if (!Reserve(rows, count, why)) return false;
        PixelRun* const end = image->runs + image->runCount;
        std::memcpy(end, end - count, size_t{count} * sizeof(PixelRun));
        image->runCount += count;
    }
    ++rows->rowsAdded;
    return true;
}

bool FinishRowRuns(RowRuns* rows, CodecError* why) {
    RunImage* image = rows->image;
    if (rows->rowsAdded != image->height) return Fail(why, CodecError::Truncated);
    // Top row first to bottom row first: turn the whole block around, which puts the
    // rows in the right order with the runs of each row backwards, then turn each row
    // back. A row ends where its counts add up to the width.
    PixelRun* const runs = image->runs;
    const size_t count = image->runCount;
    if (!rows->bottomFirst) ReverseRuns(runs, runs + count);
    for (size_t start = 0; start < count && !rows->bottomFirst;) {
        size_t end = start;
        for (uint32_t covered = 0; covered < image->width; ++end) covered += runs[end].count;
        ReverseRuns(runs + start, runs + end);
        start = end;
    }
    if (!ResizeRuns(image, count * sizeof(PixelRun))) return Fail(why, CodecError::OutOfMemory);
    rows->capacity = count;
    return true;
}

}  // namespace vorlix
