#include "codec/zrv_file.h"

#include <cstdio>
#include <sys/stat.h>

#include "codec/byte_order.h"
#include "codec/output_file.h"

namespace {

// Reads the runs of a stream whose size is not known (a pipe) in growing steps, so
// that a large runCount in a short stream never allocates more than has arrived.
bool ReadRunsGrowing(std::FILE* file, RunImage* image, size_t total) {
    if (total == 0) return ResizeBuffer(&image->runs, 0);  // a block held before goes
    size_t have = 0;
    while (have < total) {
        size_t step = have < (size_t{1} << 20) ? (size_t{1} << 20) : have;
        if (step > total - have) step = total - have;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(image->runs);
        if (!ResizeBuffer(&bytes, have + step)) return false;
        image->runs = reinterpret_cast<PixelRun*>(bytes);
        if (std::fread(bytes + have, 1, step, file) != step) return false;
        have += step;
    }
    return true;
}

}  // namespace

bool WriteZrvFile(const char* path, const RunImage* image, CodecError* why) {
    size_t runBytes = 0;
    if (!RunBytes(image->runCount, &runBytes)) return Fail(why, CodecError::OutOfMemory);

    uint8_t header[kZrvHeaderBytes] = {0x4D, 0x50};
    PutU32(header + 2, image->runCount);
    PutU16(header + 6, image->width);
    PutU16(header + 8, image->height);
    PutU16(header + 10, image->reserved);
    PutU16(header + 12, image->flags);

    OutputFile out;
    if (!out.Open(path, why)) return false;
    out.Write(header, sizeof header);
    out.Write(image->runs, runBytes);
    return out.Commit(why);
}

bool ReadZrvFile(RunImage* image, const char* path, CodecError* why) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        ClearRunImage(image);
        return Fail(why, CodecError::CannotOpen);
    }
    const bool ok = ReadZrvStream(image, file, why);
    std::fclose(file);
    return ok;
}

bool ReadZrvStream(RunImage* image, std::FILE* file, CodecError* why) {
    CodecError error = CodecError::None;
    uint8_t header[kZrvHeaderBytes];
    const size_t got = std::fread(header, 1, sizeof header, file);
    size_t runBytes = 0;
    struct stat info;
    const bool sized = ::fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    if (got < 2 || header[0] != 0x4D || header[1] != 0x50) {
        error = CodecError::NotZrv;
    } else if (got < sizeof header) {
        error = CodecError::Truncated;
    } else if (!RunBytes(GetU32(header + 2), &runBytes)) {
        error = CodecError::OutOfMemory;
    } else if (sized && static_cast<uint64_t>(info.st_size) - kZrvHeaderBytes < runBytes) {
        // The file can't hold the runs its header announces: refuse before
        // allocating, so a 14-byte file can't ask for gigabytes.
        error = CodecError::Truncated;
    } else {
        image->runCount = GetU32(header + 2);
        image->width = GetU16(header + 6);
        image->height = GetU16(header + 8);
        image->reserved = GetU16(header + 10);
        image->flags = GetU16(header + 12);
        if (!sized) {
            if (!ReadRunsGrowing(file, image, runBytes)) error = CodecError::Truncated;
        } else if (!ResizeBuffer(&image->runs, runBytes)) {
            error = CodecError::OutOfMemory;
        } else if (runBytes != 0 && std::fread(image->runs, 1, runBytes, file) != runBytes) {
            error = CodecError::Truncated;
        }
    }
    if (error == CodecError::None) return true;
    ClearRunImage(image);
    return Fail(why, error);
}
