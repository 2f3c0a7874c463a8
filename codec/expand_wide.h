// Run expansion with AVX2 for the short runs of photo-like pictures, where nearly
// every run has count 1 and most others count 2: 8 runs of such counts become their
// 8 to 16 pixel values in one shuffle and one store, picked by the mask of the runs
// of count 2. Used by ExpandRuns and RunRowExpander, which take any other 8 runs one
// at a time. The BMP writer's kernel (SmallRunsBgr) takes 8 runs of count 1 to 4 as
// B, G, R bytes, which covers plasma-like pictures too.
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

// For each 4 runs of count 1 to 4, keyed by their counts less one (2 bits a run, the
// first run lowest), the byte shuffle that takes their B, G, R, 0 words (16 bytes)
// to the B, G, R bytes of the 4 to 16 pixels they cover: 48 bytes, the first 32 by
// a shuffle of the words in both 128-bit halves, the last 16 by one of the words
// alone; bytes behind the last pixel are 0. Byte 48 is how many bytes the pixels
// take. 64 bytes an entry: each one cache line. One array, not 256, as the kernel
// finds an entry by its offset.
constexpr size_t kFourRunsEntry = 64;
constexpr size_t kFourRunsBytesAt = 48;

struct FourRunTable {
    alignas(64) int8_t spread[256 * kFourRunsEntry];
};

constexpr FourRunTable MakeFourRunTable() {
    FourRunTable table{};
    for (unsigned key = 0; key < 256; ++key) {
        int8_t* const entry = table.spread + key * kFourRunsEntry;
        unsigned byte = 0;
        for (unsigned run = 0; run < 4; ++run) {
            for (unsigned c = 0; c <= ((key >> (2 * run)) & 3u); ++c) {
                for (unsigned channel = 0; channel < 3; ++channel)
                    entry[byte++] = static_cast<int8_t>(4 * run + channel);
            }
        }
        entry[kFourRunsBytesAt] = static_cast<int8_t>(byte);
        for (unsigned rest = byte; rest < kFourRunsBytesAt; ++rest) entry[rest] = -1;
    }
    return table;
}

inline constexpr FourRunTable kFourRuns = MakeFourRunTable();

// 8 runs read for the kernel: their values as 8 words in both 128-bit halves, and
// when all 8 counts are 1 to 4, the table entries of the first 4 runs and of the
// last 4 (null otherwise).
struct EightSmallRuns {
    __m256i values;
    const int8_t* first;
    const int8_t* second;
};

[[gnu::target("avx2")]] inline EightSmallRuns ReadEightRuns(const uint8_t* run) {
    // 4 runs of a 16-byte load (in both halves): their values as 4 words, then their counts.
    const __m256i split = _mm256_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, 0, 3, 6, 9, -1, -1, -1, -1,  //
                                           1, 2, 4, 5, 7, 8, 10, 11, 0, 3, 6, 9, -1, -1, -1, -1);
    const __m256i first =
        _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run))), split);
    const __m256i second = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 12))), split);
    // The counts less one in bytes 0 to 7: each must be 0 to 3 (a count of 0 leaves 0xFF).
    const __m128i less = _mm_add_epi8(_mm256_castsi256_si128(_mm256_unpackhi_epi32(first, second)), _mm_set1_epi8(-1));
    const __m256i values = _mm256_unpacklo_epi64(first, second);
    if (!_mm_testz_si128(less, _mm_set_epi64x(0, static_cast<int64_t>(0xFCFCFCFCFCFCFCFCull)))) {
        return {values, nullptr, nullptr};
    }
    // Each 4 runs' key times 64 (the entry's offset) in a dword: pairs of 2-bit
    // fields joined into words, then pairs of words into dwords.
    static_assert(kFourRunsEntry == 64, "entries are found at their key times 64");
    const __m128i pairs = _mm_maddubs_epi16(less, _mm_setr_epi8(1, 4, 1, 4, 1, 4, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m128i offsets = _mm_madd_epi16(pairs, _mm_setr_epi16(64, 1024, 64, 1024, 0, 0, 0, 0));
    const uint64_t both = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
    return {values, kFourRuns.spread + static_cast<uint32_t>(both), kFourRuns.spread + (both >> 32)};
}

// Bytes that the pixels of 4 runs take, from their table entry.
inline size_t FourRunsBytes(const int8_t* entry) { return static_cast<uint8_t>(entry[kFourRunsBytesAt]); }

// The 4 runs of `words` (B, G, R, 0 each, in both 128-bit halves) spread by their
// table entry: the first 32 bytes stored at `to` (up to 10 pixels).
[[gnu::target("avx2")]] inline void StoreFourRunsBgr(uint8_t* to, __m256i words, const int8_t* entry) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_shuffle_epi8(words, _mm256_load_si256(reinterpret_cast<const __m256i*>(entry))));
}

// The same, all 48 bytes (up to 16 pixels).
[[gnu::target("avx2")]] inline void StoreFourLongerRunsBgr(uint8_t* to, __m256i words, const int8_t* entry) {
    StoreFourRunsBgr(to, words, entry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32),
                     _mm_shuffle_epi8(_mm256_castsi256_si128(words),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(entry + 32))));
}

}  // namespace wide_detail

// Whether SmallRunsBgr takes the 8 runs at `run` with `to` where it is: their counts
// are all 1 to 4 and their pixels end before `rowEnd` does (the run that reaches the
// row's end is the caller's). Reads kEightShortRunsBytes bytes from `run`.
[[gnu::target("avx2")]] inline bool TakesSmallRuns(const uint8_t* run, const uint8_t* to, const uint8_t* rowEnd) {
    using namespace wide_detail;
    const EightSmallRuns eight = ReadEightRuns(run);
    return eight.first != nullptr &&
           FourRunsBytes(eight.first) + FourRunsBytes(eight.second) < static_cast<size_t>(rowEnd - to);
}

// From `*run` on, 8 runs at a time while their counts are all 1 to 4 (nearly every
// run of photo- and plasma-like pictures), `*run` has kEightShortRunsBytes before
// `runEnd` and their pixels end before `rowEnd` (TakesSmallRuns): the values as B, G,
// R, 0 words, each 4 runs' spread over their pixels by one table entry. Moves `*run`
// and `*to` past what it stored; the 8 runs write up to 36 bytes behind their pixels
// (the second 4 runs' 48 bytes cover at least 4 pixels), so never more than 36
// behind `rowEnd`.
[[gnu::target("avx2")]] inline void SmallRunsBgr(const uint8_t** run, const uint8_t* runEnd, uint8_t** to,
                                                 const uint8_t* rowEnd) {
    using namespace wide_detail;
    const uint8_t* r = *run;
    uint8_t* out = *to;
    if (runEnd - r >= static_cast<ptrdiff_t>(kEightShortRunsBytes)) {
        const uint8_t* const runLast = runEnd - kEightShortRunsBytes;
        do {
            const EightSmallRuns eight = ReadEightRuns(r);
            if (eight.first == nullptr) break;
            const size_t firstBytes = FourRunsBytes(eight.first), secondBytes = FourRunsBytes(eight.second);
            uint8_t* const middle = out + firstBytes;
            uint8_t* const next = middle + secondBytes;
            if (next >= rowEnd) break;
            // B | G << 8 of each value in one word, R (at the top of its byte) in
            // another; interleaved, the words of the first 4 runs and of the last 4.
            const __m256i v = eight.values;
            const __m256i blueGreen =
                _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 3), _mm256_set1_epi16(0x00F8)),
                                _mm256_and_si256(_mm256_slli_epi16(v, 5), _mm256_set1_epi16(-1024)));
            const __m256i red = _mm256_and_si256(_mm256_srli_epi16(v, 8), _mm256_set1_epi16(0x00F8));
            const __m256i firstWords = _mm256_unpacklo_epi16(blueGreen, red);
            const __m256i secondWords = _mm256_unpackhi_epi16(blueGreen, red);
            // 4 runs rarely cover more than 10 pixels (32 bytes, one store); where
            // either does, both again in order, each in 48 bytes.
            StoreFourRunsBgr(out, firstWords, eight.first);
            StoreFourRunsBgr(middle, secondWords, eight.second);
            if (firstBytes > 32 || secondBytes > 32) {
                StoreFourLongerRunsBgr(out, firstWords, eight.first);
                StoreFourLongerRunsBgr(middle, secondWords, eight.second);
            }
            out = next;
            r += 24;
        } while (r <= runLast);
    }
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
