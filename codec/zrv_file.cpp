/*
 * Moves a run image to and from a ZRV stream. Writing sends the header and then the block of runs
 * as it lies in memory. Reading checks the header first, then sizes the block and fills it in one
 * read, or in growing steps where the source can't tell its size.
 */
#include "codec/zrv_file.h"

#include "codec/byte_order.h"
#include "codec/zrv_decode.h"

namespace vorlix {

namespace {

// Reads the runs of a source whose size is not known (a pipe) in growing steps, so
// that a large runCount in a short stream never allocates more than has arrived.
bool ReadRunsGrowing(ByteSource& source, RunImage* image, size_t total) {
    size_t have = 0;
    while (have < total) {
        // The first step is 1 MiB, and each later one doubles what is held, up to total: 5 MiB
        // arrives in steps of 1, 1, 2 and 1 MiB.
        size_t step = have < (size_t{1} << 20) ? (size_t{1} << 20) : have;
        if (step > total - have) step = total - have;
        if (!ResizeRuns(image, have + step)) return false;
        // Taken anew after each resize, which may move the block.
        uint8_t* const bytes = reinterpret_cast<uint8_t*>(image->runs);
        if (source.Read(bytes + have, step) != step) return false;
        have += step;
    }
    return true;
}

}  // namespace

bool WriteZrv(ByteSink& sink, const RunImage* image, CodecError* why) {
    size_t runBytes = 0;
    if (!RunBytes(image->runCount, &runBytes)) return Fail(why, CodecError::OutOfMemory);
    const ZrvHeader header = ZrvHeaderOf(image);
    uint8_t bytes[kZrvHeaderBytes];
    PutZrvHeader(bytes, header);
    sink.Write(bytes, sizeof bytes);
    sink.Write(image->runs, runBytes);
    return SinkOutcome(sink, why);
}

bool ReadZrv(ByteSource& source, RunImage* image, CodecError* why) {
    // Held in a local because why may be null, and the cleanup below depends on it.
    CodecError error = CodecError::None;
    ZrvHeader header;
    size_t runBytes = 0;
    uint64_t left = 0;
    if (!ReadZrvHeader(source, &header, &error)) {
        // error set
    } else if (!RunBytes(header.runCount, &runBytes)) {
        error = CodecError::OutOfMemory;
    } else {
        image->runCount = header.runCount;
        image->width = header.width;
        image->height = header.height;
        image->reserved = header.reserved;
        image->flags = header.flags;
        if (runBytes == 0) {
            ResizeRuns(image, 0);  // a block held before goes
        } else if (!source.Remaining(&left)) {
            if (!ReadRunsGrowing(source, image, runBytes))
                error = source.ShortReadReason();
        } else if (!ResizeRuns(image, runBytes)) {
            error = CodecError::OutOfMemory;
        } else if (source.Read(reinterpret_cast<uint8_t*>(image->runs), runBytes) != runBytes) {
            error = source.ShortReadReason();
        }
    }
    if (error == CodecError::None) return true;
    // Reached after a refused header too, so runs the image held before the call are also
    // released.
    ClearRunImage(image);
    return Fail(why, error);
}

}  // namespace vorlix
