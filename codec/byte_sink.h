// Where the codec's writers put their bytes: an output file, a block of memory, or
// anything else that takes bytes in order.
//
// Appends are the usual way. A sink that can seek also takes bytes at an offset,
// which lets a writer place rows out of order (a top-down ZRV picture written as a
// bottom-up BMP without holding the whole picture). The first failure sticks: every
// later write is ignored and Failed() stays true, so a writer may write on and check
// once (SinkOutcome), or stop early when it sees Failed().
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_error.h"
#include "codec/heap_block.h"

namespace vorlix {

class ByteSink {
public:
    virtual ~ByteSink() = default;

    void Write(const void* data, size_t size) {
        if (!failed_ && size != 0 && !Append(data, size)) failed_ = true;
    }

    // Writes `size` bytes at `offset` from the sink's first byte. Bytes between the
    // end and `offset` that nothing wrote read as 0. Fails on a sink that can't seek.
    void WriteAt(uint64_t offset, const void* data, size_t size) {
        if (!failed_ && size != 0 && !(CanSeek() && Place(offset, data, size))) failed_ = true;
    }

    virtual bool CanSeek() const { return false; }
    bool Failed() const { return failed_; }

    // Why the sink failed, once Failed(): WriteFailed, unless the sink can tell more
    // (a file tells a full disk from a broken pipe).
    virtual CodecError FailureReason() const { return CodecError::WriteFailed; }

    // Told by a writer that knows it before its first byte: how many bytes the whole
    // output will have. A file may set aside room for them at once (cheaper than
    // finding it a page at a time as the writes come); a hint only, never a promise.
    void ExpectSize(uint64_t size) {
        if (!failed_) Expect(size);
    }

    // For a sink that keeps its bytes in memory: room for `size` more bytes behind its
    // end, which a writer fills in place and then appends with Appended (up to `size`
    // of them), sparing a copy. nullptr where the sink has no such room (or failed):
    // then Write. The room is valid until the next call on the sink.
    uint8_t* RoomAtEnd(size_t size) { return failed_ ? nullptr : Room(size); }
    void Appended(size_t size) {
        if (!failed_ && size != 0) Took(size);
    }

protected:
    void ClearFailure() { failed_ = false; }

    // Both report false on failure; they are not called again after a failure.
    virtual bool Append(const void* data, size_t size) = 0;
    virtual bool Place(uint64_t offset, const void* data, size_t size) {
        (void)offset;
        (void)data;
        (void)size;
        return false;
    }
    virtual uint8_t* Room(size_t size) {
        (void)size;
        return nullptr;
    }
    virtual void Took(size_t size) { (void)size; }
    virtual void Expect(uint64_t size) { (void)size; }

private:
    bool failed_ = false;
};

// A writer's last step: true when every write reached `sink`, else false with the
// sink's reason.
inline bool SinkOutcome(const ByteSink& sink, CodecError* why) {
    return sink.Failed() ? Fail(why, sink.FailureReason()) : true;
}

// For the caller of a writer that returned false: where `sink` failed, the sink's
// reason replaces the writer's (a writer may only say WriteFailed). False always.
inline bool WriterFailed(const ByteSink& sink, CodecError* why) {
    if (sink.Failed()) Fail(why, sink.FailureReason());
    return false;
}

// Bytes kept in one growing heap block (through ResizeBuffer). `limit` caps the
// size: a write that would pass it fails, as a full disk would. A sink made with
// seekable = false refuses WriteAt, like a pipe.
class MemorySink : public ByteSink {
public:
    explicit MemorySink(uint64_t limit = UINT64_MAX, bool seekable = true) : limit_(limit), seekable_(seekable) {}
    MemorySink(const MemorySink&) = delete;
    MemorySink& operator=(const MemorySink&) = delete;

    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool CanSeek() const override { return seekable_; }

    // Empties the sink and clears its failure; the block is kept for reuse.
    void Reset();

protected:
    bool Append(const void* data, size_t size) override;
    bool Place(uint64_t offset, const void* data, size_t size) override;
    uint8_t* Room(size_t size) override { return Reserve(uint64_t{size_} + size) ? bytes_.get() + size_ : nullptr; }
    void Took(size_t size) override { size_ += size; }

private:
    bool Reserve(uint64_t end);

    OwnedBlock<uint8_t> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    uint64_t limit_;
    bool seekable_;
};

// Counts the bytes and keeps none: the size of an output without the output.
class CountingSink : public ByteSink {
public:
    uint64_t size() const { return size_; }
    bool CanSeek() const override { return true; }

protected:
    bool Append(const void*, size_t size) override {
        size_ += size;
        return true;
    }
    bool Place(uint64_t offset, const void*, size_t size) override {
        if (offset + size > size_) size_ = offset + size;
        return true;
    }

private:
    uint64_t size_ = 0;
};

}  // namespace vorlix
