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

#ifdef VORLIX_WIDE_RUNS
// Bytes that EightSingles may read from `run`: 8 runs are 24 bytes; its second
// 16-byte load ends 4 bytes later.
constexpr size_t kEightSinglesBytes = 28;

// Photo-like pictures have nearly every run of count 1. When the 8 runs at `run`
// all have count 1, stores their 8 values at `to` and returns true; otherwise
// writes nothing and returns false. Reads kEightSinglesBytes bytes.
[[gnu::target("avx2")]] inline bool EightSingles(const uint8_t* run, uint16_t* to) {
    // 4 runs of a 16-byte load: their values as 4 words, then their counts.
    const __m128i split = _mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, 0, 3, 6, 9, -1, -1, -1, -1);
    const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run)), split);
    const __m128i second = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 12)), split);
    const uint64_t counts = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi32(first, second)));
    if (counts != 0x0101010101010101ull) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi64(first, second));
    return true;
}
#endif

}  // namespace vorlix
