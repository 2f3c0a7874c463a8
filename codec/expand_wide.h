// Run expansion with AVX2 for the short runs of photo-like pictures, where nearly
// every run has count 1 and most others count 2: 8 runs of such counts become their
// 8 to 16 pixel values in one shuffle and one store, picked by the mask of the runs
// of count 2. Used by ExpandRuns and RunRowExpander, which take any other 8 runs one
// at a time, and (as B, G, R bytes) by the BMP writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/simd.h"

namespace vorlix {

// Bytes that the BMP writer's run kernels (wide and portable) may write behind the
// pixels they were asked for: the writer keeps that much room there, and what was in it.
constexpr size_t kBgrSlack = 64;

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

// The BMP writer's kernels, below: runs stored straight as 24-bit B, G, R bytes.

namespace wide_detail {

// 8 runs' values and counts as EightShortRuns splits them: the values as 8 words,
// then the 8 counts in bytes 8 to 15.
struct EightRuns {
    __m128i values, counts;
};

[[gnu::target("avx2")]] inline EightRuns SplitEightRuns(const uint8_t* run) {
    const __m128i split = _mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, 0, 3, 6, 9, -1, -1, -1, -1);
    const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run)), split);
    const __m128i second = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 12)), split);
    return {_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi32(first, second)};
}

// Bits 7 of the bytes of 8 counts that are not 1 or 2 (the lowest such byte is the
// first run not to take: a borrow from a count of 0 only reaches the bytes above).
[[gnu::target("avx2")]] inline uint64_t NotShort(__m128i counts) {
    return (static_cast<uint64_t>(_mm_cvtsi128_si64(counts)) - 0x0101010101010101ull) & 0xFEFEFEFEFEFEFEFEull;
}

// The mask of the runs of count 2 among 8 of count 1 or 2: their bit 1, moved to
// bit 7 of its byte (the bits above are 0).
[[gnu::target("avx2")]] inline unsigned Twos(__m128i counts) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi64(counts, 6))) & 0xFF;
}

// The values spread over 16 pixels by the mask of runs of count 2, cut into a word of
// B and G and one of R (each channel at the top of its byte), joined into B G R 0
// words and packed 4 pixels to 12 bytes: 48 bytes stored at `to`, 52 written.
[[gnu::target("avx2")]] inline void StoreSpreadBgr(uint8_t* to, __m128i values, unsigned twos) {
    const __m256i spread = _mm256_load_si256(reinterpret_cast<const __m256i*>(kShortRuns.spread[twos]));
    const __m256i v = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(values), spread);
    const __m256i blueMask = _mm256_set1_epi16(0x00F8);
    const __m256i blueGreen = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 3), blueMask),
                                              _mm256_and_si256(_mm256_slli_epi16(v, 5), _mm256_set1_epi16(-1024)));
    const __m256i red = _mm256_and_si256(_mm256_srli_epi16(v, 8), blueMask);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // Pixels 0 to 3 and 8 to 11, then 4 to 7 and 12 to 15, as 12 bytes a lane.
    const __m256i low = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(blueGreen, red), pack);
    const __m256i high = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(blueGreen, red), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), _mm256_castsi256_si128(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 24), _mm256_extracti128_si256(low, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 36), _mm256_extracti128_si256(high, 1));
}

// Whether each of 8 counts is at most 5 (0 included).
[[gnu::target("avx2")]] inline bool AllSmall(__m128i counts) {
    const __m128i over = _mm_subs_epu8(counts, _mm_set1_epi8(5));
    return _mm_testz_si128(over, over) != 0;
}

// 8 runs of count 0 to 5 (40 pixels at most) from `to` on: each run's B, G, R bytes
// repeated over 16 bytes (5 pixels and a byte) and stored at its first pixel, in the
// order of the runs, so that each run writes over what the one before it put behind
// its pixels. `before` holds in byte k the bytes of the runs before run k (at most
// 105). Writes up to 16 bytes from the last run's first pixel.
[[gnu::target("avx2")]] inline void StoreSmallRunsBgr(uint8_t* to, __m128i values, uint64_t before) {
    const __m256i v = _mm256_cvtepu16_epi32(values);
    const __m256i words =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x001F)), 3),
                                        _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x07E0)), 5)),
                        _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xF800)), 8));
    const __m128i low = _mm256_castsi256_si128(words), high = _mm256_extracti128_si256(words, 1);
    // Byte j of the pattern of the word in dword k: byte j % 3 of that word.
    const __m128i k0 = _mm_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0);
    const __m128i k1 = _mm_add_epi8(k0, _mm_set1_epi8(4));
    const __m128i k2 = _mm_add_epi8(k0, _mm_set1_epi8(8));
    const __m128i k3 = _mm_add_epi8(k0, _mm_set1_epi8(12));
    const auto at = [&](unsigned k) { return to + ((before >> (8 * k)) & 0xFF); };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at(0)), _mm_shuffle_epi8(low, k0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at(1)), _mm_shuffle_epi8(low, k1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at(2)), _mm_shuffle_epi8(low, k2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at(3)), _mm_shuffle_epi8(low, k3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at(4)), _mm_shuffle_epi8(high, k0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at(5)), _mm_shuffle_epi8(high, k1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at(6)), _mm_shuffle_epi8(high, k2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at(7)), _mm_shuffle_epi8(high, k3));
}

}  // namespace wide_detail

// EightShortRuns over and over, with the pixels stored as their B, G, R bytes
// (StoreSpreadBgr): from `*run` on, 8 runs at a time while they have count 1 or 2,
// `*run` has kEightShortRunsBytes before `runEnd` and `*to` is at most `toLast` (a
// block's 16 pixels at most then fit before the row's end `rowEnd`, 51 bytes behind
// toLast). 8 runs of count 0 to 5 that end before the row does (plasma-like rows)
// go in overlapping stores (StoreSmallRunsBgr). Of other 8 runs, those before the
// first that hasn't count 1 or 2 are stored, and then it stops. Moves `*run` and
// `*to` past what it stored; writes up to 52 bytes from the last `*to`, and never
// more than 15 behind `rowEnd`.
[[gnu::target("avx2")]] inline void ShortRunsBgr(const uint8_t** run, const uint8_t* runEnd, uint8_t** to,
                                                 const uint8_t* toLast, const uint8_t* rowEnd) {
    using namespace wide_detail;
    const uint8_t* r = *run;
    uint8_t* out = *to;
    if (runEnd - r >= static_cast<ptrdiff_t>(kEightShortRunsBytes)) {
        const uint8_t* const runLast = runEnd - kEightShortRunsBytes;
        // Where 8 runs of up to 5 pixels (40, 120 bytes) still end before the row does.
        const uint8_t* const smallLast = rowEnd - 121;
        // Each kind of rows in a loop of its own, left only where the kind changes:
        // photo-like runs of 1 and 2, then plasma-like runs of up to 5; a picture of
        // one kind stays in its loop and its branches are foreseen.
        while (r <= runLast && out <= toLast) {
            EightRuns eight = SplitEightRuns(r);
            uint64_t bad = NotShort(eight.counts);
            while (bad == 0) {
                StoreSpreadBgr(out, eight.values, Twos(eight.counts));
                out += 24 + 3 * static_cast<uint32_t>(__builtin_popcount(Twos(eight.counts)));
                r += 24;
                if (r > runLast || out > toLast) goto done;
                eight = SplitEightRuns(r);
                bad = NotShort(eight.counts);
            }
            const uint8_t* const before = r;
            while (out <= smallLast && AllSmall(eight.counts)) {
                // Bytes up to the end of each run, a byte each (at most 120: no carry).
                const uint64_t upTo = static_cast<uint64_t>(_mm_cvtsi128_si64(eight.counts)) * 0x0303030303030303ull;
                StoreSmallRunsBgr(out, eight.values, upTo << 8);
                out += static_cast<size_t>(upTo >> 56);
                r += 24;
                if (r > runLast || out > toLast) goto done;
                eight = SplitEightRuns(r);
            }
            if (r != before) continue;
            // The runs before the first that isn't short; those behind it are
            // spread too, and written over later.
            const unsigned twos = Twos(eight.counts);
            const unsigned good = static_cast<unsigned>(__builtin_ctzll(bad)) / 8;
            StoreSpreadBgr(out, eight.values, twos);
            out += 3 * (good + static_cast<uint32_t>(__builtin_popcount(twos & ((1u << good) - 1))));
            r += 3 * good;
            break;
        }
    }
done:
    *run = r;
    *to = out;
}

// `count` pixels of the B, G, R bytes in `word` (B | G << 8 | R << 16) from `to` on,
// 32 bytes a store: the pattern of 3 bytes repeats every 96, so three registers take
// turns. The first two stores are made whatever the count: runs of up to 21 pixels
// (most runs of flat pictures) take no branch that depends on it. Writes fewer than
// 64 bytes behind the pixels (64 for a count of 0): kBgrSlack.
[[gnu::target("avx2")]] inline void StoreRunBgrWide(uint8_t* to, uint32_t count, uint32_t word) {
    const __m256i w = _mm256_set1_epi32(static_cast<int>(word));
    // Byte j of a store at offset 0, 32 and 64 of the 96 is byte (j + offset) % 3 of the word.
    const __m256i a = _mm256_shuffle_epi8(w, _mm256_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0,  //
                                                              1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1));
    const __m256i b = _mm256_shuffle_epi8(w, _mm256_setr_epi8(2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2,  //
                                                              0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), b);
    const size_t bytes = size_t{count} * 3;
    if (bytes <= 64) return;
    const __m256i c = _mm256_shuffle_epi8(w, _mm256_setr_epi8(1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1,  //
                                                              2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2));
    // Whole turns of three stores while the run goes on behind them, then the rest.
    size_t at = 64;
    for (; at + 96 < bytes; at += 96) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at + 32), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at + 64), b);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at), c);
    if (at + 32 >= bytes) return;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at + 32), a);
    if (at + 64 >= bytes) return;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at + 64), b);
}
#endif

}  // namespace vorlix
