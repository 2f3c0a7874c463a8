// The streaming encoder: a BMP read a band of rows (or a chunk of RLE data) at a time
// from a source, its runs written through a fixed block into a sink.
#include "codec/bmp_encode.h"

#include "codec/bmp_encode_rows.h"
#include "codec/zrv_file.h"
#include "codec/zrv_header.h"
#include "codec/zrv_stream.h"

#include <algorithm>
#include <cstring>

namespace vorlix {

namespace {

// A source whose size is known seeks back as well (memory, a regular file); one whose
// size is not (a pipe) is read once, front to back.
bool SeeksBack(const ByteSource& source) {
    uint64_t bytes = 0;
    return source.Remaining(&bytes);
}

// Runs gathered in a fixed block, with room for one more row's worst case whenever a
// row is encoded, and written to the sink when that room is gone; palette indices
// become colours on the way out. Where the sink keeps its bytes in memory, the block
// is room at the sink's end.
class RunBlock {
public:
    RunBlock(ByteSink& sink, const BmpLayout& layout, const BlockSource* blocks)
        : sink_(sink), layout_(layout), runs_(blocks), blocks_(blocks) {}
    // Where the conversion's working blocks come from (nullptr: the plain heap).
    const BlockSource* blocks() const { return blocks_; }

    bool Allocate() {
        room_ = kBitmapRunBlock + layout_.width;
        return runs_.Resize(room_);
    }
    PixelRun* Next() {
        if (!block_) Claim();
        return block_ + held_;
    }
    void Added(uint32_t runs) {
        held_ += runs;
        if (room_ - held_ < layout_.width) Flush();
    }
    void Flush() {
        if (held_ == 0) return;
        if (layout_.bitsPerPixel <= 8) MapIndexRuns(block_, held_, layout_.colours);
        if (block_ == runs_.get()) {
            sink_.Write(block_, held_ * sizeof(PixelRun));
        } else {
            sink_.Appended(held_ * sizeof(PixelRun));
            block_ = nullptr;  // room is claimed again when runs come
        }
        total_ += held_;
        held_ = 0;
    }
    uint64_t total() const { return total_; }

private:
    // Room in the sink's own memory where it has it, so that the runs are written
    // there and not copied; else our own block.
    void Claim() {
        uint8_t* room = sink_.RoomAtEnd(room_ * sizeof(PixelRun));
        block_ = room ? reinterpret_cast<PixelRun*>(room) : runs_.get();
    }

    ByteSink& sink_;
    const BmpLayout& layout_;
    PixelRun* block_ = nullptr;
    OwnedBlock<PixelRun> runs_;
    const BlockSource* blocks_;
    size_t room_ = 0;
    size_t held_ = 0;
    uint64_t total_ = 0;
};

// Plain rows, a band at a time. Bottom-up files are read front to back; top-down
// files band by band from their end, each band's rows taken last row first: either
// way the runs come out bottom row first.
CodecError EncodePlainRuns(ByteSource& source, const BmpLayout& layout, ByteSink& sink, RunBlock& out) {
    const uint32_t width = layout.width, height = layout.height;
    const size_t stride = static_cast<size_t>(layout.stride);
    const uint32_t bandRows = static_cast<uint32_t>(std::min<uint64_t>(height, std::max<size_t>(1, kBitmapBandBytes / stride)));
    OwnedBlock<uint8_t> band(out.blocks());  // only for a source that doesn't hold its bytes in memory
    CodecError error = CodecError::None;
    WithRowEncoder(layout, [&](auto encode) {
        if (!layout.topDown && !source.Seek(layout.rowsStart)) error = source.ShortReadReason();
        for (uint32_t done = 0; done < height && error == CodecError::None && !sink.Failed();) {
            const uint32_t rows = std::min(bandRows, height - done);
            const size_t bytes = size_t{rows} * stride;
            if (layout.topDown && !source.Seek(layout.rowsStart + uint64_t{height - done - rows} * stride)) {
                error = CodecError::ReadFailed;
                break;
            }
            // Rows where they stand when the source has them in memory, else copied.
            const uint8_t* rowBytes = nullptr;
            const size_t inPlace = source.ReadInPlace(&rowBytes, bytes);
            if (inPlace != bytes) {
                if (!band.get() && !band.Resize(size_t{bandRows} * stride)) {
                    error = CodecError::OutOfMemory;
                    break;
                }
                if (inPlace != 0) std::memcpy(band.get(), rowBytes, inPlace);
                if (source.Read(band.get() + inPlace, bytes - inPlace) != bytes - inPlace) {
                    error = source.ShortReadReason();
                    break;
                }
                rowBytes = band.get();
            }
            for (uint32_t r = 0; r < rows; ++r) {
                const uint32_t at = layout.topDown ? rows - 1 - r : r;
                out.Added(encode(out.Next(), rowBytes + size_t{at} * stride, static_cast<uint16_t>(width)));
            }
            done += rows;
        }
    });
    return error;
}

// RLE data, a chunk at a time, from the start of the rows: each index row is encoded
// as ForEachRleRow does, into `room()` (room for a row's runs), and `added(count)`
// takes the row's runs (false stops the decoding).
template <typename Room, typename Added>
CodecError StreamRleRows(ByteSource& source, const BmpLayout& layout, Room room, Added added,
                         const BlockSource* blocks = nullptr) {
    OwnedBlock<uint8_t> chunk(blocks);
    bool started = false;
    const auto more = [&](const uint8_t** at, const uint8_t** end, bool* last) {
        // The source moves to the rows when the decoder first asks for data.
        if (!started) {
            if (!source.Seek(layout.rowsStart)) return source.ShortReadReason();
            started = true;
        }
        // Data in place where the source has it in memory, else read into the chunk.
        size_t got = source.ReadInPlace(at, kBitmapBandBytes);
        if (got == 0) {
            if (!chunk.get() && !chunk.Resize(kBitmapBandBytes)) return CodecError::OutOfMemory;
            got = source.Read(chunk.get(), kBitmapBandBytes);
            *at = chunk.get();
            if (source.Failed()) return CodecError::ReadFailed;
            *last = got < kBitmapBandBytes;
        }
        *end = *at + got;
        return CodecError::None;
    };
    return ForEachRleRow(layout, more, [&](uint32_t) { return room(); }, added);
}

// Bottom-up RLE data: its rows come bottom row first, as the runs go.
CodecError EncodeRleRuns(ByteSource& source, const BmpLayout& layout, ByteSink& sink, RunBlock& out) {
    // The sink's failure is reported by the caller.
    return StreamRleRows(source, layout, [&] { return out.Next(); }, [&](uint32_t runs) {
        out.Added(runs);
        return !sink.Failed();
    }, out.blocks());
}

// The runs of the picture into `sink`, behind a header the caller wrote; `total`
// gets their count.
CodecError EncodeRuns(ByteSource& source, const BmpLayout& layout, ByteSink& sink, uint64_t* total,
                      const BlockSource* blocks) {
    *total = 0;
    if (layout.width == 0 || layout.height == 0) return CodecError::None;
    RunBlock out(sink, layout, blocks);
    if (!out.Allocate()) return CodecError::OutOfMemory;
    const CodecError error =
        IsRle(layout) ? EncodeRleRuns(source, layout, sink, out) : EncodePlainRuns(source, layout, sink, out);
    if (error != CodecError::None) return error;
    out.Flush();
    *total = out.total();
    return CodecError::None;
}

void WriteHeader(ByteSink& sink, const BmpLayout& layout, uint64_t runCount) {
    ZrvHeader header;
    header.runCount = static_cast<uint32_t>(runCount);  // at most 65535 * 65535
    header.width = layout.width;
    header.height = layout.height;
    header.flags = kEncodedFlags;
    uint8_t head[kZrvHeaderBytes];
    PutZrvHeader(head, header);
    sink.Write(head, sizeof head);
}

// Top-down RLE data into a sink that seeks, in two passes over the source. The first
// counts each row's runs, and so finds where each row's runs belong among the runs
// of the rows below it; the second encodes the rows again, top row first, and places
// them by offset, gathered backwards in a fixed block (a row lands just before the
// one above it). The header, with the run count, is written before the second pass,
// so a refusal (found in the first) writes nothing.
CodecError EncodeTopDownRle(ByteSource& source, const BmpLayout& layout, ByteSink& sink) {
    const uint32_t width = layout.width, height = layout.height;
    if (width == 0 || height == 0) {
        WriteHeader(sink, layout, 0);
        return CodecError::None;
    }
    OwnedBlock<uint32_t> rowRuns;  // per stored row, at most 65535 of them
    OwnedBlock<PixelRun> row, block;
    const size_t blockRuns = kBitmapRunBlock + width;
    if (!rowRuns.Resize(height) || !row.Resize(width) || !block.Resize(blockRuns)) return CodecError::OutOfMemory;

    uint32_t counted = 0;
    uint64_t total = 0;
    CodecError error = StreamRleRows(source, layout, [&] { return row.get(); }, [&](uint32_t runs) {
        rowRuns.get()[counted++] = runs;
        total += runs;
        return true;
    });
    if (error != CodecError::None) return error;
    if (counted != height) return CodecError::DamagedRle;  // the decoder hands out every row; kept as a guard
    WriteHeader(sink, layout, total);

    uint32_t y = 0;
    size_t free = blockRuns;  // the block holds runs [free, blockRuns), ending at `blockEnd`
    uint64_t blockEnd = total;
    const auto flush = [&] {
        if (free == blockRuns) return;
        sink.WriteAt(ZrvFileBytes(blockEnd - (blockRuns - free)), block.get() + free,
                     (blockRuns - free) * sizeof(PixelRun));
        blockEnd -= blockRuns - free;
        free = blockRuns;
    };
    error = StreamRleRows(source, layout, [&] { return row.get(); }, [&](uint32_t runs) {
        if (y >= height || runs != rowRuns.get()[y]) {
            y = UINT32_MAX;  // the file changed between the passes
            return false;
        }
        if (layout.bitsPerPixel <= 8) MapIndexRuns(row.get(), runs, layout.colours);
        if (runs > free) flush();
        free -= runs;
        std::memcpy(block.get() + free, row.get(), runs * sizeof(PixelRun));
        ++y;
        return !sink.Failed();
    });
    if (error != CodecError::None) return error;
    if (y != height) return CodecError::ReadFailed;
    flush();
    return CodecError::None;
}

}  // namespace

bool CanStreamBitmap(const BmpLayout& layout, bool sourceSeeks) { return sourceSeeks || !layout.topDown; }

bool RleRowsPlaced(const BmpLayout& layout) { return IsRle(layout) && layout.topDown; }

bool EncodeBitmapRows(ByteSource& source, const BmpLayout& layout, ByteSink& sink, CodecError* why,
                      const BlockSource* blocks) {
    const bool seeks = SeeksBack(source);
    if (!CanStreamBitmap(layout, seeks)) return Fail(why, CodecError::ReadFailed);
    uint64_t total = 0;
    CodecError error = CodecError::None;
    if (RleRowsPlaced(layout)) {
        if (sink.CanSeek()) {
            error = EncodeTopDownRle(source, layout, sink);
        } else {
            // Its rows are placed by offset: a sink that can't seek gets the file built
            // in memory, then written whole.
            MemorySink held;
            error = EncodeTopDownRle(source, layout, held);
            if (error == CodecError::None && held.Failed()) error = CodecError::OutOfMemory;
            if (error == CodecError::None) sink.Write(held.data(), held.size());
        }
    } else if (sink.CanSeek()) {
        // The run count is placed last.
        WriteHeader(sink, layout, 0);
        error = EncodeRuns(source, layout, sink, &total, blocks);
        if (error == CodecError::None) {
            uint8_t count[4];
            PutU32(count, static_cast<uint32_t>(total));
            sink.WriteAt(kZrvRunCountAt, count, sizeof count);
        }
    } else if (seeks) {
        // Counted first, then written behind a header that has the count.
        CountingSink counter;
        error = EncodeRuns(source, layout, counter, &total, blocks);
        if (error == CodecError::None) {
            WriteHeader(sink, layout, total);
            uint64_t written = 0;
            error = EncodeRuns(source, layout, sink, &written, blocks);
            if (error == CodecError::None && written != total) error = CodecError::ReadFailed;  // the file changed
        }
    } else {
        // Neither seeks: the file is built in memory, then written whole.
        MemorySink held;
        if (!EncodeBitmapRows(source, layout, held, &error, blocks))
            return Fail(why, held.Failed() ? CodecError::OutOfMemory : error);
        sink.Write(held.data(), held.size());
    }
    if (error != CodecError::None) return Fail(why, error);
    return SinkOutcome(sink, why);
}

namespace {

// Reads into the start's block until it holds `limit` bytes or the source ends. The
// block grows in steps as large as what it holds (at least 1 MiB), each only once the
// last is full, so it is never more than twice what arrived.
bool HoldUpTo(ByteSource& source, BitmapStart* start, uint64_t limit, CodecError* why) {
    while (start->size < limit) {
        if (start->size == start->capacity) {
            uint64_t step = std::max<uint64_t>(start->capacity, uint64_t{1} << 20);
            step = std::min(step, limit - start->capacity);
            if (start->capacity + step > SIZE_MAX || !start->bytes.Resize(static_cast<size_t>(start->capacity + step)))
                return Fail(why, CodecError::OutOfMemory);
            start->capacity += static_cast<size_t>(step);
        }
        const size_t want = start->capacity - start->size;
        const size_t got = source.Read(start->bytes.get() + start->size, want);
        start->size += got;
        if (source.Failed()) return Fail(why, CodecError::ReadFailed);
        if (got < want) {
            start->ended = true;
            start->fileSize = start->size;
            break;
        }
    }
    return true;
}

}  // namespace

bool ReadBitmapStart(ByteSource& source, BitmapStart* start, CodecError* why) {
    uint64_t remaining = 0;
    start->sized = source.Remaining(&remaining);
    start->fileSize = remaining;
    const size_t want = start->sized ? static_cast<size_t>(std::min<uint64_t>(remaining, kBmpLayoutBytes)) : kBmpLayoutBytes;
    if (!start->bytes.Resize(kBmpLayoutBytes)) return Fail(why, CodecError::OutOfMemory);
    start->capacity = kBmpLayoutBytes;
    start->size = source.Read(start->bytes.get(), want);
    if (source.Failed()) return Fail(why, CodecError::ReadFailed);
    if (start->sized) {
        // A file that shrank since its size was taken ends where it ends now.
        if (start->size < want) start->fileSize = start->size;
        start->ended = start->fileSize == start->size;
    } else if (start->size < want) {
        start->ended = true;
        start->fileSize = start->size;
    }
    return true;
}

bool PlanBitmap(ByteSource& source, BitmapStart* start, CodecError* why) {
    const bool known = start->sized || start->ended;
    const uint8_t* bytes = start->bytes.get();
    if (!ReadBmpLayout(bytes, start->size, known ? start->fileSize : kUnknownFileSize, &start->layout, why))
        return false;
    if (!known) {
        // Read as if the file went on for ever, the offset counts whenever it lies
        // behind the headers. Whether it lies inside the file is certain once the
        // bytes up to it have arrived; until then they are held.
        const uint64_t offset = GetU32(bytes + 10);
        if (start->layout.rowsStart == offset && offset > start->size) {
            if (!HoldUpTo(source, start, offset, why)) return false;
            if (start->ended && !ReadBmpLayout(start->bytes.get(), start->size, start->fileSize, &start->layout, why))
                return false;
        }
    }
    // Bytes that are the whole file already (a small file, or a pipe that ended) are
    // encoded as they are when they can't be streamed from where they stand.
    start->stream = CanStreamBitmap(start->layout, start->sized);
    return true;
}

bool ReadBitmapRest(ByteSource& source, BitmapStart* start, CodecError* why) {
    if (start->ended) return true;
    return HoldUpTo(source, start, UINT64_MAX, why);
}

bool EncodeBitmapStream(ByteSource& source, ByteSink& sink, CodecError* why) {
    BitmapStart start;
    if (!ReadBitmapStart(source, &start, why) || !PlanBitmap(source, &start, why)) return false;
    if (start.stream) {
        ReplaySource replay(source, start.bytes.get(), start.size);
        return EncodeBitmapRows(replay, start.layout, sink, why);
    }
    if (!ReadBitmapRest(source, &start, why)) return false;
    OwnedRunImage image;
    return EncodeBitmap(&image, start.bytes.get(), start.size, why) && WriteZrv(sink, &image, why);
}

}  // namespace vorlix
