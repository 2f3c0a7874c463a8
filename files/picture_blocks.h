// Heap blocks for whole pictures (runs, rasters, whole files) and for a conversion's
// working buffers (a band of rows, the output's buffers): the standard library's
// heap, with a hint to the system for the large ones. A picture-sized block has its
// pages touched once each, in one pass, so the cost of faulting in fresh 4 KiB pages
// can outweigh the work done on them; asking for transparent huge pages cuts the
// number of faults by 512. A buffer of a few hundred KiB to a few MiB is touched in
// full once per conversion too, by a process that lives for one conversion: on a
// virtual machine its 4 KiB faults cost about 12 us each (3 ms for 1 MiB, as much as
// the system's copy of 30 MB), one huge page about 0.2 ms. So a new block of that
// size starts on a huge page boundary and takes whole huge pages. Only a hint: where
// the system has none (Windows, other kernels), these are the plain blocks.
#pragma once

#include <cstddef>

#include "codec/heap_block.h"

namespace vorlix {

class PictureBlocks final : public BlockSource {
public:
    bool Resize(void** slot, size_t size) const override;
};

}  // namespace vorlix
