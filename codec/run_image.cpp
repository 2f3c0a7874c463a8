#include "codec/run_image.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vorlix {

namespace {

// Blocks from this size on are picture-sized (runs, rasters, whole files). Their pages
// are touched once each, in one pass, so the cost of faulting in fresh 4 KiB pages can
// outweigh the work done on them. Asking for transparent huge pages cuts the number of
// faults by 512. Only a hint: where the system has none, nothing changes.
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

bool ResizeBlock(void** slot, size_t size) {
    if (size == 0) {
        std::free(*slot);
        *slot = nullptr;
        return true;
    }
    void* block = *slot ? std::realloc(*slot, size) : std::malloc(size);
    if (!block) return false;  // realloc leaves the old block valid and untouched
    if (size >= kLargeBlockBytes) PreferHugePages(block, size);
    *slot = block;
    return true;
}

void ClearRunImage(RunImage* image) {
    ResizeBuffer(&image->runs, 0);
    *image = RunImage{};
}

}  // namespace vorlix
