/*
 * Keeps written bytes in one heap block that grows on demand. ByteSink drops empty and
 * post-failure writes before Append or Place run, and both go through Reserve before touching the
 * block, so size_ stays within capacity_.
 */
#include "codec/byte_sink.h"

#include <cstring>

#include "codec/run_image.h"

namespace vorlix {

void MemorySink::Reset() {
    size_ = 0;
    ClearFailure();
}

bool MemorySink::Reserve(uint64_t end) {
    if (end > limit_ || end > SIZE_MAX) return false;
    if (end <= capacity_) return true;
    // Doubling keeps appends amortised constant; the limit caps the block as well.
    uint64_t grown = capacity_ < 4096 ? 4096 : uint64_t{capacity_} * 2;
    // Doubling may still fall short: with capacity 4096 and end 10000, 8192 is raised to 10000.
    if (grown < end) grown = end;
    if (grown > limit_) grown = limit_;
    if (grown > SIZE_MAX) grown = SIZE_MAX;
    if (!bytes_.Resize(static_cast<size_t>(grown))) return false;
    capacity_ = static_cast<size_t>(grown);
    return true;
}

bool MemorySink::Append(const void* data, size_t size) {
    if (!Reserve(uint64_t{size_} + size)) return false;
    std::memcpy(bytes_.get() + size_, data, size);
    size_ += size;
    return true;
}

bool MemorySink::Place(uint64_t offset, const void* data, size_t size) {
    // Compares by subtraction first, because offset + size could wrap round to a small number and
    // pass Reserve.
    if (offset > UINT64_MAX - size || !Reserve(offset + size)) return false;
    const size_t at = static_cast<size_t>(offset);
    if (at > size_) std::memset(bytes_.get() + size_, 0, at - size_);  // the gap reads as 0
    std::memcpy(bytes_.get() + at, data, size);
    if (at + size > size_) size_ = at + size;
    return true;
}

}  // namespace vorlix
