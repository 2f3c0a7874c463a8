#include "codec/row_encode_wide.h"

#ifdef VORLIX_WIDE_RUNS

#include <algorithm>
#include <cstddef>

namespace vorlix {

namespace {

// For each mask of the pixels of a block that open runs (bit i: pixel i), the runs
// they close, in order: `ends[j]`, the pixel that opens the run after run j (so run
// j's last pixel is its left neighbour), and `counts[j]`, run j's pixels inside the
// block (for the first, those besides the open run's pixels before the block).
// Entries past the mask's runs repeat the last one; what they give is not kept.
// One 64-byte line a mask, in 32-bit lanes: the ends index the keys, the counts add
// to the run words.
struct StartTable {
    struct alignas(64) Entry {
        uint32_t ends[8];
        uint32_t counts[8];
    };
    Entry entries[256];
};

constexpr StartTable MakeStartTable() {
    StartTable table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned runs = 0, before = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            table.entries[mask].ends[runs] = i;
            table.entries[mask].counts[runs] = i - before;
            before = i;
            ++runs;
        }
        for (unsigned j = runs; j < 8; ++j) {
            table.entries[mask].ends[j] = runs ? table.entries[mask].ends[runs - 1] : 0;
            table.entries[mask].counts[j] = 0;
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

// Each pixel's left neighbour: the keys one lane up, lane 0 taking lane 7 of `before`
// (the keys of the block before, or the open run's key in every lane).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LeftNeighbours(__m256i keys, __m256i before) {
    return _mm256_alignr_epi8(keys, _mm256_permute2x128_si256(before, keys, 0x21), 12);
}

// The pixels of a block that open runs, bit i for pixel i.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned RunStarts(__m256i keys, __m256i left) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(keys, left)))) ^ 0xFFu;
}

// The open run's count after a block whose run starts are `opens`: the pixels from the
// last start on, or `count` grown by the block. A branch: in photos and plasma a
// block without a start is rare enough to be predicted, and it is fewer uops than a
// select.
inline uint32_t CountAfter(unsigned opens, uint32_t count) {
    return opens != 0 ? static_cast<uint32_t>(__builtin_clz(opens)) - 23 : count + 8;
}

// Writes the runs that a block closes from `next`: run j's count from the table (the
// first also carries the `count` pixels before the block) and the value of its last
// pixel, the left neighbour of the next start. Per 128-bit lane, 4 run words
// (count | value << 8) to 12 packed bytes. `spill` lets the high lane's store take 16
// bytes, 4 past the block's 8 slots, where the caller has that room; else the lanes
// are joined first and the store stops at 24 bytes.
template <typename Depth, bool spill>
[[gnu::target("avx2"), gnu::always_inline]] inline void WriteRuns(PixelRun* next, __m256i left, unsigned opens,
                                                                  uint32_t count) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const StartTable::Entry& entry = kStarts.entries[opens];
    const __m256i ends = _mm256_load_si256(reinterpret_cast<const __m256i*>(entry.ends));
    const __m256i counts = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(entry.counts)),
                                            _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(count))));
    const __m256i words = _mm256_or_si256(Depth::Values(_mm256_permutevar8x32_epi32(left, ends)), counts);
    uint8_t* const at = reinterpret_cast<uint8_t*>(next);
    if constexpr (spill) {
        const __m256i packed = _mm256_shuffle_epi8(words, pack);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 12), _mm256_extracti128_si256(packed, 1));
    } else {
        const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack), joinLanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 16), _mm256_extracti128_si256(packed, 1));
    }
}

template <typename Depth>
[[gnu::target("avx2")]] const uint8_t* EncodeBlocks(const uint8_t* p, const uint8_t* end, PixelRun*& nextOut,
                                                    uint32_t& keyOut, uint32_t& countOut) {
    constexpr size_t kBlockBytes = 8 * Depth::kBytes;
    // Two blocks a step while both loads and a pixel more lie before the end: from
    // the second block on at least 9 pixels are left, so its runs have 10 slots, room
    // for the spilling store.
    constexpr size_t kPairBytes = std::max(kBlockBytes + Depth::kLoadBytes, 2 * kBlockBytes + Depth::kBytes);
    PixelRun* next = nextOut;
    uint32_t count = countOut;
    // Lane 7: the key of the open run.
    __m256i before = _mm256_set1_epi32(static_cast<int>(keyOut));
    // The first run a block closes is at most 7 + count pixels long; the second
    // block's open run has grown by at most 8 by then.
    while (static_cast<size_t>(end - p) >= kPairBytes && count <= 255 - 16) {
        const __m256i keys0 = Depth::Keys(p);
        const __m256i keys1 = Depth::Keys(p + kBlockBytes);
        const __m256i left0 = LeftNeighbours(keys0, before);
        const __m256i left1 = LeftNeighbours(keys1, keys0);
        const unsigned opens0 = RunStarts(keys0, left0);
        const unsigned opens1 = RunStarts(keys1, left1);
        p += 2 * kBlockBytes;
        before = keys1;
        // Inside one run: neither block closes anything.
        if ((opens0 | opens1) == 0) {
            count += 16;
            continue;
        }
        WriteRuns<Depth, true>(next, left0, opens0, count);
        next += __builtin_popcount(opens0);
        const uint32_t count1 = CountAfter(opens0, count);
        WriteRuns<Depth, true>(next, left1, opens1, count1);
        next += __builtin_popcount(opens1);
        count = CountAfter(opens1, count1);
    }
    // One block more where it fits.
    if (static_cast<size_t>(end - p) >= Depth::kLoadBytes && count <= 255 - 8) {
        const __m256i keys = Depth::Keys(p);
        const __m256i left = LeftNeighbours(keys, before);
        const unsigned opens = RunStarts(keys, left);
        p += kBlockBytes;
        before = keys;
        WriteRuns<Depth, false>(next, left, opens, count);
        next += __builtin_popcount(opens);
        count = CountAfter(opens, count);
    }
    nextOut = next;
    keyOut = static_cast<uint32_t>(_mm256_extract_epi32(before, 7));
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
