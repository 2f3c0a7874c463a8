// The codec's heap door: every heap block of the codec, and of the layers above that
// hand blocks to it, is brought to its size through ResizeBlock, and held by an
// OwnedBlock wherever it has an owner.
//
// Where the blocks come from is the caller's choice: a BlockSource passed in (the
// files layer has one that asks the system for huge pages on picture-sized blocks),
// or, without one, the standard library's malloc, realloc and free. Every source
// hands out blocks that free() releases, so a block may outlive the source that made
// it only as far as its release.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlix {

// Makes and resizes heap blocks with ResizeBlock's contract (below).
class BlockSource {
public:
    virtual bool Resize(void** slot, size_t size) const = 0;

protected:
    ~BlockSource() = default;
};

// Brings the block held in `slot` to `size` bytes: allocates when the slot is empty,
// reallocates (keeping the contents up to the smaller size, possibly moving it) when
// it holds one, releases it and empties the slot for size 0. New bytes are not
// cleared. False when memory can't be had; the slot then holds what it held before.
// Through `source` when one is given, else with malloc, realloc and free.
bool ResizeBlock(void** slot, size_t size, const BlockSource* source = nullptr);

template <typename T>
inline bool ResizeBuffer(T** slot, size_t size, const BlockSource* source = nullptr) {
    void* block = *slot;
    const bool ok = ResizeBlock(&block, size, source);
    *slot = static_cast<T*>(block);
    return ok;
}

// A heap block of `T`, allocated through ResizeBuffer and released when its owner
// goes away. Moves, never copies.
template <typename T>
class OwnedBlock {
public:
    OwnedBlock() = default;
    explicit OwnedBlock(const BlockSource* source) : source_(source) {}
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    OwnedBlock(OwnedBlock&& other) noexcept : data_(other.data_), source_(other.source_) { other.data_ = nullptr; }
    OwnedBlock& operator=(OwnedBlock&& other) noexcept {
        if (this != &other) {
            ResizeBuffer(&data_, 0, source_);
            data_ = other.data_;
            source_ = other.source_;
            other.data_ = nullptr;
        }
        return *this;
    }
    ~OwnedBlock() { ResizeBuffer(&data_, 0, source_); }

    // `count` elements; the count's byte size is checked against wrap-around. The
    // contents are kept up to the smaller size. False (block unchanged) when memory
    // can't be had.
    bool Resize(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) return false;
        return ResizeBuffer(&data_, count * sizeof(T), source_);
    }
    T* get() const { return data_; }
    // For functions that grow a block through its slot (ResizeBuffer with source()).
    T** slot() { return &data_; }
    const BlockSource* source() const { return source_; }
    T& operator[](size_t i) const { return data_[i]; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    T* data_ = nullptr;
    const BlockSource* source_ = nullptr;
};

}  // namespace vorlix
