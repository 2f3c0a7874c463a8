#include "codec/run_image.h"

#include <cstdlib>

bool ResizeBlock(void** slot, size_t size) {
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
    ResizeBuffer(&image->runs, 0);
    *image = RunImage{};
}
