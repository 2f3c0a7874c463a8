/*
 * Resizes and frees the block of runs, through the image's BlockSource or, without one, the C
 * heap.
 */
#include "codec/run_image.h"

#include <cstdlib>

namespace vorlix {

bool ResizeBlock(void** slot, size_t size, const BlockSource* source) {
    if (source) return source->Resize(slot, size);
    // Handled apart because realloc with size 0 need not return null or free the block.
    if (size == 0) {
        std::free(*slot);
        *slot = nullptr;
        return true;
    }
    void* block = *slot ? std::realloc(*slot, size) : std::malloc(size);
    if (!block) return false;  // realloc leaves the old block valid and untouched
    *slot = block;
    return true;
}

void ClearRunImage(RunImage* image) {
    // Saved because the reset below nulls it.
    const BlockSource* const blocks = image->blocks;
    ResizeRuns(image, 0);
    *image = RunImage{};
    image->blocks = blocks;
}

}  // namespace vorlix
