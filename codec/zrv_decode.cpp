#include "codec/zrv_decode.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "codec/bmp_write.h"
#include "codec/run_image.h"
#include "codec/zrv_file.h"

namespace vorlix {

namespace {

// Runs are read in chunks of this many bytes (a whole number of runs): many rows of
// a flat picture, about 5 rows of a 16384-pixel-wide photo.
constexpr size_t kChunkBytes = size_t{256} * 1024 / 3 * 3;

// The next piece of at most `size` bytes: in place where the source is in memory,
// else read into `chunk`. Fewer than `size` only at the end or on a read error.
size_t NextPiece(ByteSource& source, uint8_t* chunk, size_t size, const uint8_t** piece) {
    const size_t inPlace = source.ReadInPlace(piece, size);
    if (inPlace != 0) return inPlace;
    *piece = chunk;
    return source.Read(chunk, size);
}

bool ShortRead(const ByteSource& source, CodecError* why) {
    return Fail(why, source.ShortReadReason());
}

enum class Fed { Done, SinkStopped, Short };

// Feeds the expander the runs it still expects, a chunk at a time, then finishes the
// picture (black where no run reached). Runs behind the picture's last pixel are
// read only when `readSurplus` (to make sure a source of unknown size holds them).
template <typename Expander>
Fed FeedRuns(Expander& expander, uint32_t rows, ByteSource& source, uint8_t* chunk, bool readSurplus) {
    while (expander.RunBytesLeft() != 0) {
        if (!readSurplus && expander.RowsDone() >= rows) break;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, expander.RunBytesLeft()));
        const uint8_t* piece = nullptr;
        const size_t got = NextPiece(source, chunk, want, &piece);
        if (got != 0 && !expander.Feed(piece, got)) return Fed::SinkStopped;
        if (got < want) return Fed::Short;
    }
    return expander.Finish() ? Fed::Done : Fed::SinkStopped;
}

bool Report(Fed fed, const ByteSource& source, CodecError* why) {
    switch (fed) {
        case Fed::Done: return true;
        case Fed::SinkStopped: return Fail(why, CodecError::WriteFailed);
        case Fed::Short: return ShortRead(source, why);
    }
    return false;
}

// The whole picture in one pass through a begun expander; `covered` gets the pixels
// its runs placed. Runs behind the last pixel are read where the source's size is
// unknown (FeedRuns).
template <typename Expander>
bool FeedWhole(Expander& expander, const ZrvHeader& header, ByteSource& source, uint8_t* chunk, uint64_t* covered,
               CodecError* why) {
    uint64_t left = 0;
    const bool sized = source.Remaining(&left);
    if (!Report(FeedRuns(expander, header.height, source, chunk, !sized), source, why)) return false;
    *covered = expander.CoveredPixels();
    return true;
}

// Rows of a part of the picture, numbered from the part's first row, passed on with
// their numbers in the whole picture.
class ShiftedRows : public PixelRowSink {
public:
    ShiftedRows(PixelRowSink* to, uint32_t first) : to_(to), first_(first) {}
    bool TakeRow(uint32_t index, const uint16_t* pixels) override { return to_->TakeRow(first_ + index, pixels); }

private:
    PixelRowSink* to_;
    uint32_t first_;
};

// Told after each band of DecodeInBands: its first row in the order of the runs, and
// its number of rows. False stops the decoding.
using BandDone = std::function<bool(uint32_t first, uint32_t rows)>;

// The picture in bands of `bandRows` rows, from the band that the runs describe last
// to the one they describe first: what a top-down picture's BMP file wants, and a
// bottom-up picture's PNG. Pass 1 sums the run counts to find, for each band, the run
// holding its first pixel and how many of that run's pixels lie before it. Pass 2
// expands the bands in that order, each from its run on.
bool DecodeInBands(const ZrvHeader& header, ByteSource& source, uint64_t runsAt, PixelRowSink& to,
                   uint32_t bandRows, uint8_t* chunk, uint64_t* covered, CodecError* why,
                   const BandDone& bandDone = nullptr) {
    if (!source.Seek(runsAt)) return Fail(why, CodecError::NotRegularFile);
    const uint32_t width = header.width, height = header.height;
    const uint32_t bands = (height + bandRows - 1) / bandRows;
    const uint64_t runBytes = uint64_t{header.runCount} * sizeof(PixelRun);
    // The first row of file band b, counted in the order of the runs.
    const auto firstRow = [&](uint32_t band) -> uint32_t {
        const uint64_t end = (uint64_t{band} + 1) * bandRows;
        return end >= height ? 0 : static_cast<uint32_t>(height - end);
    };
    struct Start {
        uint64_t offset;  // of the run, from the first run byte
        uint32_t skip;    // pixels of that run before the band's first pixel
    };
    OwnedBlock<Start> starts;  // at most 65535 bands
    if (!starts.Resize(bands)) return Fail(why, CodecError::OutOfMemory);

    // Pass 1. Bands are found from the last one (the runs' first rows) to the first.
    uint32_t pending = bands;
    uint64_t placed = 0, offset = 0;
    while (pending != 0 && offset < runBytes) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, runBytes - offset));
        const uint8_t* piece = nullptr;
        const size_t got = NextPiece(source, chunk, want, &piece);
        if (got < want) return ShortRead(source, why);
        for (size_t k = 0; k < got && pending != 0; k += sizeof(PixelRun)) {
            const uint32_t count = piece[k];
            while (pending != 0 && uint64_t{firstRow(pending - 1)} * width < placed + count) {
                starts.get()[pending - 1] = {offset + k, static_cast<uint32_t>(uint64_t{firstRow(pending - 1)} * width - placed)};
                --pending;
            }
            placed += count;
        }
        offset += got;
    }
    while (pending != 0) starts.get()[--pending] = {runBytes, 0};  // no run reaches these rows: black

    // Pass 2.
    for (uint32_t band = 0; band < bands; ++band) {
        const Start start = starts.get()[band];
        ZrvHeader part = header;
        part.height = std::min(bandRows, height - band * bandRows);
        part.runCount = static_cast<uint32_t>((runBytes - start.offset) / sizeof(PixelRun));
        ShiftedRows rows(&to, firstRow(band));
        RunRowExpander expander(part, &rows);
        if (!expander.Begin(why)) return false;
        if (!source.Seek(runsAt + start.offset)) return Fail(why, CodecError::ReadFailed);
        if (start.skip != 0) {
            uint8_t run[sizeof(PixelRun)];
            if (source.Read(run, sizeof run) != sizeof run) return ShortRead(source, why);
            run[0] = static_cast<uint8_t>(run[0] - start.skip);
            if (!expander.Feed(run, sizeof run)) return Fail(why, CodecError::WriteFailed);
        }
        if (!Report(FeedRuns(expander, part.height, source, chunk, false), source, why)) return false;
        *covered += expander.CoveredPixels();
        if (bandDone && !bandDone(firstRow(band), part.height)) return Fail(why, CodecError::WriteFailed);
    }
    return true;
}

// The rows of a band of a bottom-up picture, held until the band is complete and then
// handed on top row first, numbered from the top.
class TopFirstBand : public PixelRowSink {
public:
    TopFirstBand(const ZrvHeader& header, PixelRowSink* to) : width_(header.width), height_(header.height), to_(to) {
        // About 1 MiB of pixel values a band, at least one row.
        rows_ = std::max<uint32_t>(1, std::min<uint32_t>(height_, (uint32_t{1} << 19) / width_));
    }
    bool Begin(CodecError* why) {
        if (!band_.Resize(size_t{rows_} * width_)) return Fail(why, CodecError::OutOfMemory);
        return true;
    }
    uint32_t BandRows() const { return rows_; }
    // A band's rows are consecutive, fewer than rows_: each has a slot of its own.
    bool TakeRow(uint32_t index, const uint16_t* pixels) override {
        std::memcpy(Slot(index), pixels, size_t{width_} * sizeof(uint16_t));
        return true;
    }
    bool Emit(uint32_t first, uint32_t rows) {
        for (uint32_t row = first + rows; row-- > first;)
            if (!to_->TakeRow(height_ - 1 - row, Slot(row))) return false;
        return true;
    }

private:
    uint16_t* Slot(uint32_t row) { return band_.get() + size_t{row % rows_} * width_; }

    uint32_t width_, height_, rows_;
    PixelRowSink* to_;
    OwnedBlock<uint16_t> band_;
};

}  // namespace

bool ReadZrvHeader(ByteSource& source, ZrvHeader* header, CodecError* why) {
    uint8_t bytes[kZrvHeaderBytes];
    const size_t got = source.Read(bytes, sizeof bytes);
    if (got < sizeof bytes && source.Failed()) return Fail(why, CodecError::ReadFailed);
    if (!ParseZrvHeader(bytes, got, header, why)) return false;
    // Checked before anything is read or allocated for the runs: a 14-byte file that
    // announces 2^32 runs is refused here.
    uint64_t left = 0;
    if (source.Remaining(&left) && left < uint64_t{header->runCount} * sizeof(PixelRun))
        return Fail(why, CodecError::Truncated);
    return true;
}

bool DecodeZrvRuns(const ZrvHeader& header, ByteSource& source, uint64_t runsAt, ByteSink& sink,
                   ZrvCoverage* coverage, CodecError* why, const BlockSource* blocks) {
    uint64_t covered = 0;
    OwnedBlock<uint8_t> chunk(blocks);
    if (ZrvBottomUp(header.flags) || sink.CanSeek()) {
        // One pass: the runs straight into the BMP's rows.
        Bmp24RunWriter writer(header, &sink);
        if (!writer.Begin(why)) return false;
        if (!chunk.Resize(kChunkBytes)) return Fail(why, CodecError::OutOfMemory);
        if (!FeedWhole(writer, header, source, chunk.get(), &covered, why)) return false;
    } else {
        Bmp24RowWriter writer(header, &sink);
        if (!writer.Begin(why)) return false;
        if (!chunk.Resize(kChunkBytes)) return Fail(why, CodecError::OutOfMemory);
        if (!DecodeInBands(header, source, runsAt, writer, writer.BandRows(), chunk.get(), &covered, why)) return false;
        if (!writer.Finish()) return Fail(why, CodecError::WriteFailed);
    }
    if (coverage) {
        coverage->covered = covered;
        coverage->pixels = uint64_t{header.width} * header.height;
    }
    return true;
}

bool DecodeZrvToBmp(ByteSource& source, ByteSink& sink, ZrvCoverage* coverage, CodecError* why) {
    ZrvHeader header;
    if (!ReadZrvHeader(source, &header, why)) return false;
    return DecodeZrvRuns(header, source, kZrvHeaderBytes, sink, coverage, why);
}

bool DecodeZrvRowsTopFirst(const ZrvHeader& header, ByteSource& source, uint64_t runsAt, PixelRowSink& rows,
                           ZrvCoverage* coverage, CodecError* why) {
    if (header.width == 0 || header.height == 0) return Fail(why, CodecError::NoPixels);
    OwnedBlock<uint8_t> chunk;
    if (!chunk.Resize(kChunkBytes)) return Fail(why, CodecError::OutOfMemory);
    uint64_t covered = 0;
    if (!ZrvBottomUp(header.flags)) {
        RunRowExpander expander(header, &rows);
        if (!expander.Begin(why)) return false;
        if (!FeedWhole(expander, header, source, chunk.get(), &covered, why)) return false;
    } else {
        TopFirstBand band(header, &rows);
        if (!band.Begin(why)) return false;
        const BandDone emit = [&](uint32_t first, uint32_t count) { return band.Emit(first, count); };
        if (!DecodeInBands(header, source, runsAt, band, band.BandRows(), chunk.get(), &covered, why, emit))
            return false;
    }
    if (coverage) {
        coverage->covered = covered;
        coverage->pixels = uint64_t{header.width} * header.height;
    }
    return true;
}

}  // namespace vorlix
