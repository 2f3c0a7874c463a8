// The inner steps of run expansion, shared by ExpandRuns (whole raster) and
// RunRowExpander (a row at a time). Both write runs as blocks of 8 pixel values, so
// the destination needs room for up to 7 values behind the run's end; the values
// written there are overwritten by the runs that follow (or by the zeros of
// uncovered pixels).
#pragma once

#include <cstdint>
#include <cstring>

#include "codec/byte_order.h"
#include "codec/simd.h"

namespace vorlix {

// Writes `count` values (at least one block of 8 even for count 0) at `to`.
inline void StoreRunBlocks(uint16_t* to, uint32_t count, uint16_t value) {
    const uint64_t four = value * 0x0001000100010001ull;
    std::memcpy(to, &four, sizeof four);
    std::memcpy(to + 4, &four, sizeof four);
    for (uint32_t k = 8; k < count; k += 8) {
        std::memcpy(to + k, &four, sizeof four);
        std::memcpy(to + k + 4, &four, sizeof four);
    }
}

}  // namespace vorlix
