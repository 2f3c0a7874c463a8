#include "files/picture_blocks.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vorlix {

namespace {

// Blocks from this size on are picture-sized.
constexpr size_t kLargeBlockBytes = size_t{4} << 20;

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

}  // namespace

bool PictureBlocks::Resize(void** slot, size_t size) const {
    if (!ResizeBlock(slot, size)) return false;
    if (size >= kLargeBlockBytes) PreferHugePages(*slot, size);
    return true;
}

}  // namespace vorlix
