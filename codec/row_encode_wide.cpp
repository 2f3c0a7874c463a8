#include "codec/row_encode_wide.h"

#ifdef VORLIX_WIDE_RUNS

#include <cstddef>

namespace vorlix {

namespace {

// For each mask of the pixels of a block that open runs (bit i: pixel i), the runs
// they close, in order: `ends[j]`, the pixel that opens the run after run j (so run
// j's last pixel is its left neighbour), and `counts[j]`, run j's pixels inside the
// block (for the first, those besides the open run's pixels before the block).
// Entries past the mask's runs repeat the last one; what they give is not kept.
struct StartTable {
    alignas(16) uint8_t ends[256][8];
    uint8_t counts[256][8];
};

constexpr StartTable MakeStartTable() {
    StartTable table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned runs = 0, before = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            table.ends[mask][runs] = static_cast<uint8_t>(i);
            table.counts[mask][runs] = static_cast<uint8_t>(i - before);
            before = i;
            ++runs;
        }
        for (unsigned j = runs; j < 8; ++j) {
            table.ends[mask][j] = runs ? table.ends[mask][runs - 1] : 0;
            table.counts[mask][j] = 0;
        }
    }
    return table;
}

constexpr StartTable kStarts = MakeStartTable();

// Blue, green and red bits that the colour rule keeps, as bytes B, G, R of a word.
constexpr int kKeptColourBits = 0xF8FCF8;

}  // namespace

// What a depth gives the kernel:
//   kBytes       bytes a pixel
//   kLoadBytes   bytes Keys reads from a block's first pixel
//   Keys(p)      the 8 pixels' keys, one per 32-bit lane
//   Values(k)    for 8 keys, the run's value shifted into place: value << 8

// Packed 24-bit colours: 8 pixels from two 16-byte loads, 12 bytes of each used.
struct Wide24 {
    static constexpr size_t kBytes = 3;
    static constexpr size_t kLoadBytes = 28;
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Keys(const uint8_t* p) {
        const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                                0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const __m256i bytes =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12), reinterpret_cast<const __m128i*>(p));
        return _mm256_and_si256(_mm256_shuffle_epi8(bytes, spread), _mm256_set1_epi32(kKeptColourBits));
    }
    // (R & 0xF8) << 8 | (G & 0xFC) << 3 | B >> 3, shifted by 8.
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Values(__m256i k) {
        const __m256i red = _mm256_and_si256(k, _mm256_set1_epi32(0xF80000));
        const __m256i green = _mm256_slli_epi32(_mm256_and_si256(k, _mm256_set1_epi32(0xFC00)), 3);
        const __m256i blue = _mm256_slli_epi32(_mm256_and_si256(k, _mm256_set1_epi32(0xF8)), 5);
        return _mm256_or_si256(_mm256_or_si256(red, green), blue);
    }
};

struct Wide32 {
    static constexpr size_t kBytes = 4;
    static constexpr size_t kLoadBytes = 32;
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Keys(const uint8_t* p) {
        return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                _mm256_set1_epi32(kKeptColourBits));
    }
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Values(__m256i k) { return Wide24::Values(k); }
};

struct Wide555 {
    static constexpr size_t kBytes = 2;
    static constexpr size_t kLoadBytes = 16;
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Keys(const uint8_t* p) {
        return _mm256_and_si256(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm256_set1_epi32(0x7FFF));
    }
    // Red and green one bit up, the new low green bit 0: ((k << 1) & 0xFFE0) | (k & 0x1F).
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Values(__m256i k) {
        const __m256i high = _mm256_and_si256(_mm256_slli_epi32(k, 9), _mm256_set1_epi32(0xFFE000));
        const __m256i blue = _mm256_slli_epi32(_mm256_and_si256(k, _mm256_set1_epi32(0x1F)), 8);
        return _mm256_or_si256(high, blue);
    }
};

struct Wide565 {
    static constexpr size_t kBytes = 2;
    static constexpr size_t kLoadBytes = 16;
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Keys(const uint8_t* p) {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Values(__m256i k) {
        return _mm256_slli_epi32(k, 8);
    }
};

struct Wide8 {
    static constexpr size_t kBytes = 1;
    static constexpr size_t kLoadBytes = 8;
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Keys(const uint8_t* p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Values(__m256i k) {
        return _mm256_slli_epi32(k, 8);
    }
};

template <typename Depth>
[[gnu::target("avx2")]] const uint8_t* EncodeBlocks(const uint8_t* p, const uint8_t* end, PixelRun*& nextOut,
                                                           uint32_t& keyOut, uint32_t& countOut) {
    constexpr size_t kBlockBytes = 8 * Depth::kBytes;
    // Per 128-bit lane, 4 run words (count | value << 8) to 12 packed bytes; then the
    // two lanes' 12 bytes side by side.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const __m256i leftNeighbour = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
    PixelRun* next = nextOut;
    uint32_t key = keyOut;
    uint32_t count = countOut;
    // The first run a block closes is at most 7 + count pixels long.
    while (static_cast<size_t>(end - p) >= Depth::kLoadBytes && count <= 255 - 8) {
        const __m256i keys = Depth::Keys(p);
        // Each pixel's left neighbour; the first pixel's is the open run's key.
        const __m256i left = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(keys, leftNeighbour),
                                                _mm256_set1_epi32(static_cast<int>(key)), 0x01);
        const unsigned opens = static_cast<unsigned>(
                                   _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(keys, left)))) ^
                               0xFFu;
        p += kBlockBytes;
        if (opens == 0) {
            count += 8;
            continue;
        }
        const __m256i ends = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kStarts.ends[opens])));
        const __m256i counts = _mm256_add_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kStarts.counts[opens]))),
            _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(count))));
        // Run j ends on the left neighbour of the pixel that opens the next.
        const __m256i words = _mm256_or_si256(Depth::Values(_mm256_permutevar8x32_epi32(left, ends)), counts);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack), joinLanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(next), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(reinterpret_cast<uint8_t*>(next) + 16),
                         _mm256_extracti128_si256(packed, 1));
        next += __builtin_popcount(opens);
        // The pixels from the last one that opens a run on are the open run.
        count = 8 - (31 - static_cast<uint32_t>(__builtin_clz(opens)));
        key = static_cast<uint32_t>(_mm256_extract_epi32(keys, 7));
    }
    nextOut = next;
    keyOut = key;
    countOut = count;
    return p;
}

// The five depths' kernels, one instantiation each.
template const uint8_t* EncodeBlocks<Wide24>(const uint8_t*, const uint8_t*, PixelRun*&, uint32_t&, uint32_t&);
template const uint8_t* EncodeBlocks<Wide32>(const uint8_t*, const uint8_t*, PixelRun*&, uint32_t&, uint32_t&);
template const uint8_t* EncodeBlocks<Wide555>(const uint8_t*, const uint8_t*, PixelRun*&, uint32_t&, uint32_t&);
template const uint8_t* EncodeBlocks<Wide565>(const uint8_t*, const uint8_t*, PixelRun*&, uint32_t&, uint32_t&);
template const uint8_t* EncodeBlocks<Wide8>(const uint8_t*, const uint8_t*, PixelRun*&, uint32_t&, uint32_t&);

}  // namespace vorlix

#endif
