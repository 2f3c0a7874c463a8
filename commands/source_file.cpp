// Reading a source once it is open, on every system; the opening itself is in
// files/source_stream_posix.cpp and files/source_stream_win32.cpp.
#include "commands/source_file.h"

#include <cstring>

#include "codec/bmp_read.h"
#include "codec/run_image.h"
#include "codec/zrv_header.h"
#include "commands/commands.h"
#include "formats/picture_read.h"

namespace vorlix {

namespace {

// The file header and the usual 40-byte information header: enough of a stream to
// tell how far a BMP goes.
constexpr size_t kBmpHeadBytes = 54;

// Appends to `*bytes` (holding `have` bytes) what the stream delivers, until it ends
// or `limit` bytes are held. The block grows in steps as large as what arrived before
// (at least 1 MiB), each only once the last is full, so it is never more than twice
// what arrived; at the end it is cut to the bytes held.
bool ReadGrowing(std::FILE* file, OwnedBlock<uint8_t>* bytes, uint64_t* have, uint64_t limit, CodecError* why) {
    uint64_t capacity = *have;
    while (*have < limit) {
        if (*have == capacity) {
            uint64_t step = capacity < (uint64_t{1} << 20) ? (uint64_t{1} << 20) : capacity;
            if (step > limit - capacity) step = limit - capacity;
            if (capacity + step > SIZE_MAX || !bytes->Resize(static_cast<size_t>(capacity + step)))
                return Fail(why, CodecError::OutOfMemory);
            capacity += step;
        }
        const size_t got = std::fread(bytes->get() + *have, 1, static_cast<size_t>(capacity - *have), file);
        *have += got;
        if (got == 0 || *have < capacity) break;  // the stream ended
    }
    if (std::ferror(file)) return Fail(why, CodecError::ReadFailed);
    if (capacity != *have) bytes->Resize(static_cast<size_t>(*have));  // shrinking can't fail
    return true;
}

}  // namespace

uint64_t LoadSource(SourceStream* source, OwnedBlock<uint8_t>* bytes, CodecError* why, uint64_t held) {
    if (!source->stream) {
        const uint64_t size = source->size;
        CodecError error = CodecError::None;
        if (size == 0) {
            error = CodecError::EmptyFile;
        } else if (size > SIZE_MAX) {
            // More bytes than this machine can address: refused like a failed
            // allocation, never cut down to the low bits of the size.
            error = CodecError::OutOfMemory;
        } else if (!bytes->Resize(static_cast<size_t>(size))) {
            error = CodecError::OutOfMemory;
        } else if (std::fread(bytes->get(), 1, static_cast<size_t>(size), source->file.get()) != size) {
            // The file shrank since its size was taken, or a read error: not read whole.
            error = CodecError::ReadFailed;
        }
        if (error != CodecError::None) {
            Fail(why, error);
            return 0;
        }
        return size;
    }

    uint64_t have = held;
    if (have < kBmpHeadBytes && !ReadGrowing(source->file.get(), bytes, &have, kBmpHeadBytes, why)) return 0;
    if (have == 0) {
        Fail(why, CodecError::EmptyFile);
        return 0;
    }
    const uint64_t end = BmpStreamBytes(bytes->get(), static_cast<size_t>(have));
    const PictureFormat format = SniffPictureFormat(bytes->get(), static_cast<size_t>(have));
    if (end == 0 && format != PictureFormat::Unknown && format != PictureFormat::Bmp) {
        // PNG, JPEG, GIF and WebP tell nothing of their size up front: read to the
        // end, at most as far as a picture's buffer may grow.
        if (!ReadGrowing(source->file.get(), bytes, &have, uint64_t{kMaxPictureBufferBytes} + 1, why)) return 0;
        if (have > kMaxPictureBufferBytes) {
            Fail(why, CodecError::OverMemoryLimit);
            return 0;
        }
        return have;
    }
    // No picture: its first bytes only, however many were read already to look at them.
    if (end == 0 && have > kBmpHeadBytes) have = kBmpHeadBytes;
    if (end > have && !ReadGrowing(source->file.get(), bytes, &have, end, why)) return 0;
    return have;
}

uint64_t LoadWholeFile(OwnedBlock<uint8_t>* bytes, const char* path, CodecError* why) {
    SourceStream source;
    if (!OpenSource(path, &source, why)) return 0;
    return LoadSource(&source, bytes, why);
}

bool DirectionFromContent(const std::string& path, Direction* direction) {
    uint64_t size = 0;
    const FileHandle file = OpenSourceFile(path.c_str(), &size, nullptr);
    if (!file) return false;
    uint8_t magic[12] = {};  // enough for every signature, WebP's the longest
    const size_t got = std::fread(magic, 1, sizeof magic, file.get());
    if (got < 2) return false;
    if (SniffPictureFormat(magic, got) != PictureFormat::Unknown) {
        *direction = Direction::BmpToZrv;
        return true;
    }
    if (IsZrvMagic(magic)) {
        *direction = Direction::ZrvToBmp;
        return true;
    }
    return false;
}

}  // namespace vorlix
