// Where the codec's streaming readers take their bytes from: a block of memory or an
// open file, read front to back in pieces of the reader's choosing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_error.h"

namespace vorlix {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to `size` bytes into `to` and returns how many it read: fewer than
    // asked only at the end of the source or on a read error (then Failed()).
    virtual size_t Read(uint8_t* to, size_t size) = 0;

    // The bytes from the current position to the end, where that is known (memory,
    // a regular file); false for a pipe.
    virtual bool Remaining(uint64_t* bytes) const = 0;

    // Moves to `offset` bytes from where the source began. False where the source
    // can't seek (a pipe) or the offset lies beyond its end.
    virtual bool Seek(uint64_t offset) = 0;

    // Where the bytes are in memory already: points `*at` at up to `size` of them
    // and moves past them, without copying. 0 (and Read is to be used) elsewhere.
    virtual size_t ReadInPlace(const uint8_t** at, size_t size) {
        (void)at;
        (void)size;
        return 0;
    }

    // A read error, as opposed to the end of the source.
    virtual bool Failed() const { return false; }

    // Why a read gave fewer bytes than asked for: a read error, or the end came first.
    CodecError ShortReadReason() const { return Failed() ? CodecError::ReadFailed : CodecError::Truncated; }
};

// Bytes in memory, not copied: they must outlive the source. A source made with
// seekable = false gives them as a pipe would: once, front to back, with no size
// told and no seeking (for tests and fuzzing of the stream paths).
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* bytes, size_t size, bool seekable = true)
        : bytes_(bytes), size_(size), seekable_(seekable) {}
    size_t Read(uint8_t* to, size_t size) override;
    size_t ReadInPlace(const uint8_t** at, size_t size) override;
    bool Remaining(uint64_t* bytes) const override {
        *bytes = size_ - at_;
        return seekable_;
    }
    bool Seek(uint64_t offset) override;

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
    bool seekable_;
};

// A source whose first bytes were read already (to look at its header), given again
// in front of the rest: reading starts at offset 0 of `head`, then goes on in `rest`,
// which stands at offset `headSize`. Seeks where `rest` seeks, and then reads from
// `rest` alone, an offset inside the head too (so that reads in place find the bytes
// at the offset and behind it in one piece); where it can't (a pipe), moves forward
// only, reading and dropping the bytes in between.
class ReplaySource : public ByteSource {
public:
    ReplaySource(ByteSource& rest, const uint8_t* head, size_t headSize)
        : rest_(rest), head_(head), headSize_(headSize), restAt_(headSize) {}
    size_t Read(uint8_t* to, size_t size) override;
    size_t ReadInPlace(const uint8_t** at, size_t size) override;
    bool Remaining(uint64_t* bytes) const override;
    bool Seek(uint64_t offset) override;
    bool Failed() const override { return rest_.Failed(); }

private:
    ByteSource& rest_;
    const uint8_t* head_;
    size_t headSize_;
    size_t at_ = 0;          // position inside the head; headSize_ once in the rest
    uint64_t restAt_;        // the rest's position, an offset in the whole source
};

}  // namespace vorlix
