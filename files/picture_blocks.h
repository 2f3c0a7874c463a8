// Heap blocks for whole pictures (runs, rasters, whole files): the standard library's
// heap, with a hint to the system for the large ones. A picture-sized block has its
// pages touched once each, in one pass, so the cost of faulting in fresh 4 KiB pages
// can outweigh the work done on them; asking for transparent huge pages cuts the
// number of faults by 512. Only a hint: where the system has none (Windows, other
// kernels), these are the plain blocks.
#pragma once

#include <cstddef>

#include "codec/heap_block.h"

namespace vorlix {

class PictureBlocks final : public BlockSource {
public:
    bool Resize(void** slot, size_t size) const override;
};

}  // namespace vorlix
