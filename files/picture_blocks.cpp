#include "files/picture_blocks.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vorlix {

namespace {

// Blocks from this size on are picture-sized.
constexpr size_t kLargeBlockBytes = size_t{4} << 20;
// New blocks from this size up to picture size are buffers, given whole huge pages.
constexpr size_t kBufferBytes = size_t{192} << 10;
constexpr size_t kHugePageBytes = size_t{2} << 20;  // x86-64 and arm64 with 4 KiB pages

void PreferHugePages(void* block, size_t size) {
#ifdef __linux__
    // The whole pages the block touches, not only those inside it: a block this large
    // is a mapping of its own, and advising part of it would split the mapping in
    // two, after which realloc can no longer move or grow it with mremap and copies
    // it instead (twice the memory while it grows).
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size + page - 1) & ~(page - 1);
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

// A new buffer on whole huge pages of its own, or nullptr (then a plain block).
void* NewBuffer(size_t size) {
#ifdef __linux__
    if (sysconf(_SC_PAGESIZE) != 4096) return nullptr;
    const size_t rounded = (size + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    // aligned_alloc's blocks are released by free(), as the contract of every block
    // source asks; realloc may later move one off the boundary, which only costs the
    // hint.
    void* const block = std::aligned_alloc(kHugePageBytes, rounded);
    if (block) (void)madvise(block, rounded, MADV_HUGEPAGE);
    return block;
#else
    (void)size;
    return nullptr;
#endif
}

}  // namespace

bool PictureBlocks::Resize(void** slot, size_t size) const {
    if (!*slot && size >= kBufferBytes && size < kLargeBlockBytes) {
        if (void* const block = NewBuffer(size)) {
            *slot = block;
            return true;
        }
    }
    if (!ResizeBlock(slot, size)) return false;
    if (size >= kLargeBlockBytes) PreferHugePages(*slot, size);
    return true;
}

}  // namespace vorlix
