// Run expansion with AVX2 for the short runs of photo-like pictures, where nearly
// every run has count 1 and most others count 2: 8 runs of such counts become their
// 8 to 16 pixel values in one shuffle and one store, picked by the mask of the runs
// of count 2. Used by ExpandRuns and RunRowExpander, which take any other 8 runs one
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/simd.h"

namespace vorlix {

#ifdef VORLIX_WIDE_RUNS
// Bytes that EightShortRuns may read from `run`: 8 runs are 24 bytes; its second
// 16-byte load ends 4 bytes later.
constexpr size_t kEightShortRunsBytes = 28;

// Values EightShortRuns may write at `to`.
constexpr size_t kEightShortRunsValues = 16;

namespace wide_detail {

// For each mask of runs of count 2 among 8 (bit j: run j), the byte shuffle that
// spreads the 8 values (16 bytes) over the pixels they cover: two bytes per pixel,
// 16 pixels at most; bytes behind the last pixel are zero. Both 128-bit halves
// index the same 16 bytes of values.
struct ShortRunTable {
    alignas(32) int8_t spread[256][32];
};

constexpr ShortRunTable MakeShortRunTable() {
    ShortRunTable table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned pixel = 0;
        for (unsigned run = 0; run < 8; ++run) {
            for (unsigned c = 0; c < 1 + ((mask >> run) & 1u); ++c, ++pixel) {
                table.spread[mask][2 * pixel] = static_cast<int8_t>(2 * run);
                table.spread[mask][2 * pixel + 1] = static_cast<int8_t>(2 * run + 1);
            }
        }
        for (; pixel < 16; ++pixel) table.spread[mask][2 * pixel] = table.spread[mask][2 * pixel + 1] = -1;
    }
    return table;
}

inline constexpr ShortRunTable kShortRuns = MakeShortRunTable();

}  // namespace wide_detail

// When the 8 runs at `run` all have count 1 or 2 and cover at most `room` pixels,
// returns how many pixels they cover (8 to 16) and has stored their values from
// `to` on; otherwise returns 0. Either way it may write kEightShortRunsValues values
// at `to` (what lies behind the runs' pixels is for the runs that follow to write
// over) and reads kEightShortRunsBytes bytes from `run`.
[[gnu::target("avx2")]] inline uint32_t EightShortRuns(const uint8_t* run, uint16_t* to, size_t room) {
    // 4 runs of a 16-byte load: their values as 4 words, then their counts.
    const __m128i split = _mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, 0, 3, 6, 9, -1, -1, -1, -1);
    const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run)), split);
    const __m128i second = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 12)), split);
    const __m128i counts = _mm_unpackhi_epi32(first, second);  // the 8 counts in bytes 0 to 7
    // Each count less one must be 0 or 1; a count of 0 leaves 0xFF (and its borrow).
    const uint64_t less = static_cast<uint64_t>(_mm_cvtsi128_si64(counts)) - 0x0101010101010101ull;
    if (less & 0xFEFEFEFEFEFEFEFEull) return 0;
    // Counts 1 and 2 differ in bit 1: moved to bit 7 of its byte (the bits above are 0),
    // it is the byte's bit of the mask. Bytes 8 to 15 of `counts` are 0.
    const unsigned twos = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi64(counts, 6)));
    const __m256i values = _mm256_broadcastsi128_si256(_mm_unpacklo_epi64(first, second));
    const __m256i spread = _mm256_load_si256(reinterpret_cast<const __m256i*>(wide_detail::kShortRuns.spread[twos]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_shuffle_epi8(values, spread));
    const uint32_t pixels = 8 + static_cast<uint32_t>(__builtin_popcount(twos));
    return pixels <= room ? pixels : 0;
}
#endif

}  // namespace vorlix
