/*
 * Feeds readers from a block of memory, or from a header already read followed by the source it
 * came from. The replaying source uses up its head before it touches the rest, and counts restAt_
 * along with every read so that seeking also works on a pipe.
 */
#include "codec/byte_source.h"

#include <cstring>

namespace vorlix {

size_t MemorySource::Read(uint8_t* to, size_t size) {
    // at_ never passes size_, so the subtraction can't wrap; at the end n is 0.
    const size_t n = size < size_ - at_ ? size : size_ - at_;
    if (n != 0) std::memcpy(to, bytes_ + at_, n);
    at_ += n;
    return n;
}

size_t MemorySource::ReadInPlace(const uint8_t** at, size_t size) {
    if (!seekable_) return 0;  // a pipe's bytes are always copied out
    const size_t n = size < size_ - at_ ? size : size_ - at_;
    *at = bytes_ + at_;
    at_ += n;
    return n;
}

bool MemorySource::Seek(uint64_t offset) {
    if (!seekable_ || offset > size_) return false;
    at_ = static_cast<size_t>(offset);
    return true;
}

size_t ReplaySource::Read(uint8_t* to, size_t size) {
    size_t done = 0;
    if (at_ < headSize_) {
        done = size < headSize_ - at_ ? size : headSize_ - at_;
        std::memcpy(to, head_ + at_, done);
        at_ += done;
    }
    if (done < size) {
        const size_t got = rest_.Read(to + done, size - done);
        restAt_ += got;
        done += got;
    }
    return done;
}

size_t ReplaySource::ReadInPlace(const uint8_t** at, size_t size) {
    if (at_ < headSize_) {
        const size_t n = size < headSize_ - at_ ? size : headSize_ - at_;
        *at = head_ + at_;
        at_ += n;
        // Stops at the head's end even if more was asked, since the two parts aren't adjacent in
        // memory; a short count here doesn't mean the end.
        return n;
    }
    const size_t n = rest_.ReadInPlace(at, size);
    restAt_ += n;
    return n;
}

bool ReplaySource::Remaining(uint64_t* bytes) const {
    uint64_t rest = 0;
    if (!rest_.Remaining(&rest)) return false;
    *bytes = rest + (headSize_ - at_);
    return true;
}

bool ReplaySource::Seek(uint64_t offset) {
    if (rest_.Seek(offset)) {
        at_ = headSize_;
        restAt_ = offset;
        return true;
    }
    // Forward only, through the bytes in between.
    const uint64_t now = at_ < headSize_ ? at_ : restAt_;
    if (offset < now) return false;
    if (offset < headSize_) {
        at_ = static_cast<size_t>(offset);
        return true;
    }
    at_ = headSize_;
    uint8_t drop[4096];
    // With a 16-byte head and offset 5000, this drops 4984 bytes as 4096 and then 888. If the
    // bytes run out first, the position stays where they ended.
    while (restAt_ < offset) {
        const uint64_t left = offset - restAt_;
        const size_t want = left < sizeof drop ? static_cast<size_t>(left) : sizeof drop;
        const size_t got = rest_.Read(drop, want);
        restAt_ += got;
        if (got != want) return false;
    }
    return true;
}

}  // namespace vorlix
