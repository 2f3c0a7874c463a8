#include "codec/row_encode.h"

#include "codec/byte_order.h"
#include "codec/pixels.h"
#include "codec/row_encode_wide.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vorlix {

namespace {

// A little-endian word (uint32_t or uint64_t) at any alignment; memcpy compiles to
// one unaligned load.
template <typename Word>
inline Word LoadLittle(const uint8_t* at) {
    Word v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, at, sizeof v);
    } else {
        for (size_t i = sizeof v; i-- != 0;) v = static_cast<Word>(v << 8 | at[i]);
    }
    return v;
}

constexpr auto LoadU32 = LoadLittle<uint32_t>;
constexpr auto LoadU64 = LoadLittle<uint64_t>;

// 8 pixels that the portable encoder takes in one step, as a depth sees them: which
// of them open runs (bit i: pixel i differs from its left neighbour), and the run
// word with count 0 of each one's left neighbour (for pixel 0, the pixel before the
// 8), two to a 64-bit word. `Pairs` says where: pixel i's word lies in
// words[Pairs::kWord[i]], Pairs::kLane[i] * Pairs::kShift bits up.
template <typename Pairs>
struct EightPixels {
    uint32_t opens;
    uint64_t words[4];
};

// Pixels 2k and 2k + 1 in word k, `shift` bits apart (24 for packed 3-byte pixels,
// whose lanes then overlap by a byte: the count byte of the upper one, 0).
template <unsigned shift>
struct NeighbourPairs {
    static constexpr unsigned kShift = shift;
    static constexpr unsigned kWord[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    static constexpr unsigned kLane[8] = {0, 1, 0, 1, 0, 1, 0, 1};
};

// Of each four pixels, the even ones in one word and the odd ones in the next, 32
// bits apart.
struct AlternatePairs {
    static constexpr unsigned kShift = 32;
    static constexpr unsigned kWord[8] = {0, 1, 0, 1, 2, 3, 2, 3};
    static constexpr unsigned kLane[8] = {0, 0, 1, 1, 0, 0, 1, 1};
};

// For each mask of pixels that open runs (bit i: pixel i), what the portable 8-pixel
// step writes. Each pixel i writes the run that it would close, the one holding its
// left neighbour, at byte offsets[i] from the first free slot: the slot of the runs
// that open before it. A pixel that opens no run writes where the next one that does
// writes later, or past the runs, so the words kept are those of the pixels that open
// runs. counts[w] holds those runs' pixels among the 8 where the pixels of words[w]
// hold their run words, so that one OR gives two run words (for the first pixel that
// opens a run, `first`, the pixels besides those its run had before the 8, which the
// step adds). `runBytes` is the bytes of the runs that close, `after` the open run's
// pixels among the 8 after them, and `keep` 0xFF where none closes (the open run's
// earlier pixels stay in its count).
template <typename Pairs>
struct RunTable {
    struct alignas(64) Entry {
        uint64_t counts[4];
        uint8_t offsets[8];
        uint8_t first;
        uint8_t runBytes;
        uint8_t after;
        uint8_t keep;
    };
    Entry entries[256];
};

template <typename Pairs>
constexpr RunTable<Pairs> MakeRunTable() {
    RunTable<Pairs> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        auto& entry = table.entries[mask];
        unsigned runs = 0, from = 0;
        for (unsigned i = 0; i < 8; ++i) {
            entry.offsets[i] = static_cast<uint8_t>(sizeof(PixelRun) * runs);
            entry.counts[Pairs::kWord[i]] |= uint64_t{i - from} << (Pairs::kLane[i] * Pairs::kShift);
            if (!(mask & (1u << i))) continue;
            if (runs == 0) entry.first = static_cast<uint8_t>(i);
            from = i;
            ++runs;
        }
        entry.runBytes = static_cast<uint8_t>(sizeof(PixelRun) * runs);
        entry.after = static_cast<uint8_t>(8 - from);
        entry.keep = runs == 0 ? 0xFF : 0;
    }
    return table;
}

template <typename Pairs>
constexpr RunTable<Pairs> kRunTable = MakeRunTable<Pairs>();

// The run rule for depths whose pixels fill whole bytes, with the comparison and the
// taking of long runs done on words. A depth gives:
//
//   kBytes           bytes a pixel
//   Key(p)           the pixel's bits that survive the cut, as they stand in the file
//                    (pixels that give the same value have the same key); may load a
//                    word that reaches into the next pixel, so it is not used for the
//                    row's last pixel
//   LastKey(p)       the same, reading only the pixel's own bytes
//   RunWord(c, key)  the run (count c, the key's value) as a little-endian word:
//                    c | value << 8, the value being the pixel value or palette index
//   Pairs, Look(p)   8 pixels compared with their left neighbours at once, none of
//                    them the row's last: Look fills an EightPixels<Pairs>, the
//                    pixels that open runs and the run words (count 0) of their
//                    left neighbours, two to a 64-bit word as Pairs lays them out;
//                    reads the bytes from the pixel before the 8 to the one after
//                    them (not for palette indices, which keep the pixel steps)
//   Block            8 pixels compared with a key at once: EqualPrefix(p) says how
//                    many of them, from the first, equal the key; reads only those
//                    pixels' bytes
//
// Equal pixels inside a run are taken a block at a time, so flat areas cost a few
// word operations per 8 pixels; where runs are short (photos), the portable encoder
// takes 8 pixels a step without branching on them (RowEncoding::Eight, Look).
//
// RowEncoding is the open run of a row being encoded, and the steps that every
// word-wise encoder takes: EncodeRowWords, and EncodeRowWide around the AVX2 blocks.
template <typename Depth>
struct RowEncoding {
    static constexpr size_t kBytes = Depth::kBytes;
    static constexpr uint32_t kBlockBytes = 8 * kBytes;

    PixelRun* next;  // where the next closed run goes
    uint32_t key;    // key of the open run
    uint32_t count;  // pixels in the open run

    RowEncoding(PixelRun* out, const uint8_t* row, uint16_t width)
        : next(out), key(width == 1 ? Depth::LastKey(row) : Depth::Key(row)), count(1) {}

    // Pixel p, not the row's last (`end` is the end of the row's pixels): it grows the
    // open run or closes it and opens its own. Inside a run the equal pixels that
    // follow are taken a block at a time, up to the first different one or the run's
    // limit. Returns the pixel to take next.
    [[gnu::always_inline]] const uint8_t* Step(const uint8_t* p, const uint8_t* end) {
        const uint32_t k = Depth::Key(p);
        p += kBytes;
        if ((k != key) | (count == 255)) {
            SetRunWord(next++, Depth::RunWord(count, key));
            key = k;
            count = 1;
            return p;
        }
        ++count;
        if (static_cast<size_t>(end - p) >= kBlockBytes) {
            const typename Depth::Block block(key);
            uint32_t equal;
            do {
                equal = std::min(block.EqualPrefix(p), 255 - count);
                p += kBytes * equal;
                count += equal;
            } while (equal == 8 && static_cast<size_t>(end - p) >= kBlockBytes);
        }
        return p;
    }

    // The 8 pixels from p, none of them the row's last, while the open run is 247
    // pixels or fewer (so it cannot reach 255 among them). Without a branch that
    // depends on the pixels: the depth compares all 8 with their left neighbours at
    // once (Depth::Look), and the mask of those that open runs picks from kRunTable
    // where each pixel writes the run it would close and that run's count. Up to 8
    // slots from `next` are written, and byte 0 of the one behind them (a run word's
    // byte 3): what is not kept belongs to the row and is written over later, as with
    // the AVX2 blocks. Where equal and different neighbours mix at random (plasma), a
    // branch per pixel is mispredicted too often. `key` is left to the caller, which
    // needs it only after the last of several blocks. Returns whether a run opened
    // among them.
    [[gnu::always_inline]] bool Eight(const uint8_t* p) {
        using Pairs = typename Depth::Pairs;
        EightPixels<Pairs> pixels;
        Depth::Look(p, pixels);
        const auto& entry = kRunTable<Pairs>.entries[pixels.opens];
        uint64_t words[4];
        for (size_t w = 0; w < 4; ++w) words[w] = pixels.words[w] | entry.counts[w];
        // In pixel order: a later pixel's word replaces an earlier one's in its slot.
        uint8_t* const slots = reinterpret_cast<uint8_t*>(next);
        for (size_t i = 0; i < 8; ++i)
            SetRunWord(reinterpret_cast<PixelRun*>(slots + entry.offsets[i]),
                       static_cast<uint32_t>(words[Pairs::kWord[i]] >> (Pairs::kLane[i] * Pairs::kShift)));
        next->count = static_cast<uint8_t>(count + entry.first);  // after every word that reaches it
        next = reinterpret_cast<PixelRun*>(slots + entry.runBytes);
        count = entry.after + (count & entry.keep);
        return pixels.opens != 0;
    }

    // The row's last pixel at p, unless a block took it already (p past the last);
    // then closes the open run. Returns the number of runs written from `out`.
    [[gnu::always_inline]] uint32_t Finish(PixelRun* out, const uint8_t* p, const uint8_t* last) {
        if (p == last) {
            const uint32_t k = Depth::LastKey(p);
            if ((k != key) | (count == 255)) {
                SetRunWord(next++, Depth::RunWord(count, key));
                key = k;
                count = 1;
            } else {
                ++count;
            }
        }
        // The last run is stored bytewise: a word store could pass the caller's room.
        const uint32_t word = Depth::RunWord(count, key);
        SetRun(*next++, static_cast<uint8_t>(word), static_cast<uint16_t>(word >> 8));
        return static_cast<uint32_t>(next - out);
    }
};

template <typename Depth>
uint32_t EncodeRowWords(PixelRun* out, const uint8_t* row, uint16_t width) {
    constexpr size_t kBytes = Depth::kBytes;
    const uint8_t* const last = row + kBytes * (width - 1u);  // the row's last pixel
    const uint8_t* const end = last + kBytes;
    RowEncoding<Depth> runs(out, row, width);
    const uint8_t* p = row + kBytes;  // the next pixel
    while (p < last) {
        // 8 pixels at a time while runs open among them; after 8 inside one run, Step
        // takes the rest of the run a block at a time. Palette indices keep the pixel
        // steps: their pictures are flat, and there a step is a few operations on a
        // byte, cheaper than 8 run words (flat-8bit in bench/ took about a quarter longer).
        if constexpr (Depth::kBytes > 1) {
            size_t blocks = static_cast<size_t>(last - p) / (8 * kBytes);  // none of them takes the last pixel
            if (blocks != 0 && runs.count <= 255 - 8) {
                // After a block where a run opens, the open run has 8 pixels or fewer.
                bool opened;
                do {
                    opened = runs.Eight(p);
                    p += 8 * kBytes;
                } while (opened && --blocks != 0);
                runs.key = Depth::Key(p - kBytes);
                if (opened || p == last) continue;  // Step never takes the last pixel
            }
        }
        p = runs.Step(p, end);
    }
    return runs.Finish(out, p, last);
}

// How many whole pixels of kPixelBytes bytes lie before the first set bit of the
// masked differences between the loaded words and the key's pattern (all of them
// when every word is 0): the equal pixels at the start of a block.
template <unsigned kPixelBytes, size_t kWords>
inline uint32_t EqualPixels(const uint64_t (&diff)[kWords]) {
    for (size_t w = 0; w < kWords; ++w)
        if (diff[w] != 0) return static_cast<uint32_t>((8 * w + std::countr_zero(diff[w]) / 8) / kPixelBytes);
    return static_cast<uint32_t>(8 * kWords / kPixelBytes);
}

// A byte pattern of period `bytes` (the low `bytes` bytes of `unit`) repeated over a
// word, starting `phase` bytes into the period.
constexpr uint64_t Repeat(uint64_t unit, unsigned bytes, unsigned phase) {
    uint64_t word = 0;
    for (unsigned b = 0; b < 8; ++b) word |= ((unit >> (8 * ((b + phase) % bytes))) & 0xFF) << (8 * b);
    return word;
}

// Blue, green and red bits that the colour rule keeps, as the bytes B, G, R of a
// little-endian word: (R & 0xF8) << 16 | (G & 0xFC) << 8 | (B & 0xF8).
constexpr uint32_t kKeptColourBits = 0xF8FCF8;

// count | value << 8 for such a key: the colour rule's value, already shifted.
inline uint32_t ColourRunWord(uint32_t count, uint32_t key) {
    return count | (key & 0xF80000) | ((key & 0xFC00) << 3) | ((key & 0xF8) << 5);
}

// ColourRunWord with count 0 for two pixels at once, straight from their bytes B, G, R
// (no key first): one pixel at bit 0 of `bytes`, one at bit kLane (24 or 32), and each
// run word comes out at its own pixel's place. The bits that the masks take lie inside
// the pixels' B, G, R bytes, and a run word ends 24 bits above its pixel, so neither
// pixel's bits reach the other's word.
template <unsigned kLane>
inline uint64_t ColourValuePair(uint64_t bytes) {
    constexpr uint64_t kLanes = 1 | uint64_t{1} << kLane;
    // Blue 2 places up to meet green, both 3 places up to meet red: the fields do not
    // overlap, so the sums are the ORs.
    const uint64_t red = bytes & 0xF80000 * kLanes, green = bytes & 0xFC00 * kLanes, blue = bytes & 0xF8 * kLanes;
    return red + (green + blue * 4) * 8;
}

// Depth::Look for B, G, R pixels of 3 or 4 bytes. Each 64-bit load holds two whole
// pixels, `kLane` bits apart: one at pixel 2k - 1, one at 2k. XOR of the two, kept
// bits only, compares pixels 2k and 2k + 1 with their left neighbours at once. A
// pixel's kept bits lie in bits 3..23 of its lane, so a difference, when there is
// one, is 8 or more: adding 0xFFFFF8 to the lane carries into its bit 24 exactly
// then, and the bits between that carry and the next lane's kept bits are 0 in both
// words, so a carry goes no further.
template <size_t kBytes>
inline void LookColours(const uint8_t* p, EightPixels<NeighbourPairs<8 * kBytes>>& pixels) {
    constexpr unsigned kLane = 8 * kBytes;
    constexpr uint64_t kKept = kKeptColourBits | uint64_t{kKeptColourBits} << kLane;
    constexpr uint64_t kCarry = 0xFFFFF8 | uint64_t{0xFFFFF8} << kLane;
    constexpr uint64_t kCarryBits = uint64_t{1} << 24 | uint64_t{1} << (24 + kLane);
    // Bit 2k: pixel 2k opens a run; bit kLane + 2k: pixel 2k + 1. Taken from the last
    // pair down, each shifted on by 2, so that every pair's carries are picked with
    // the same constant.
    uint64_t carries = 0;
    for (size_t k = 4; k-- != 0;) {
        const uint64_t left = LoadU64(p + 2 * k * kBytes - kBytes);  // pixels 2k - 1 and 2k
        const uint64_t right = LoadU64(p + 2 * k * kBytes);          // pixels 2k and 2k + 1
        carries = carries * 4 + ((((left ^ right) & kKept) + kCarry) & kCarryBits);
        pixels.words[k] = ColourValuePair<kLane>(left);
    }
    pixels.opens = static_cast<uint32_t>((carries >> 24 | carries >> (23 + kLane)) & 0xFF);
}

// Depth::Look for 16-bit pixel words, four to a 64-bit load: the words at pixel
// 4h - 1 against those at 4h. `kKeyMask` keeps the bits of each word that are
// compared; `values` turns four words into their pixel values.
template <uint64_t kKeyMask, typename Values>
inline void LookWords(const uint8_t* p, EightPixels<AlternatePairs>& pixels, Values values) {
    constexpr uint64_t kLow15 = 0x7FFF7FFF7FFF7FFFull;
    constexpr uint64_t kHigh = 0x8000800080008000ull;
    constexpr uint64_t kEvenWords = 0x0000FFFF0000FFFFull;
    // Bit 16i (+ 4 for the second four pixels) times this lands at bit 45 + i (+ 4)
    // where it meets 2^(45 - 15i); the 32 products fall on 32 different bits, so
    // nothing carries into bits 45..52.
    constexpr uint64_t kGather = 1 | uint64_t{1} << 15 | uint64_t{1} << 30 | uint64_t{1} << 45;
    uint64_t differs = 0;  // bit 16i: pixel i opens a run; bit 16i + 4: pixel 4 + i
    for (size_t h = 0; h < 2; ++h) {
        const uint64_t left = LoadU64(p + 8 * h - 2);
        const uint64_t right = LoadU64(p + 8 * h);
        const uint64_t diff = (left ^ right) & kKeyMask;
        // Bit 15 of a word: set where its other bits added to all ones carry into it,
        // or where it is set itself (never where the key leaves bit 15 out).
        uint64_t carried = (diff & kLow15) + kLow15;
        if constexpr ((kKeyMask & kHigh) != 0) carried |= diff;
        differs |= (carried & kHigh) >> (15 - 4 * h);
        // The run words, the value 8 bits up: the even words into 32-bit lanes, then the odd.
        const uint64_t words = values(left);
        pixels.words[2 * h] = (words & kEvenWords) << 8;
        pixels.words[2 * h + 1] = (words >> 8) & (kEvenWords << 8);
    }
    pixels.opens = static_cast<uint32_t>((differs * kGather) >> 45 & 0xFF);
}

struct Depth8 {
    static constexpr size_t kBytes = 1;
    static uint32_t Key(const uint8_t* p) { return *p; }
    static uint32_t LastKey(const uint8_t* p) { return *p; }
    static uint32_t RunWord(uint32_t count, uint32_t key) { return count | (key << 8); }
    struct Block {
        explicit Block(uint32_t key) : word(key * 0x0101010101010101ull) {}
        uint32_t EqualPrefix(const uint8_t* p) const {
            const uint64_t diff[] = {LoadU64(p) ^ word};
            return EqualPixels<1>(diff);
        }
        uint64_t word;
    };
};

struct Depth16 {
    // Bit 15 is not part of the pixel; the other 15 bits map one to one to values.
    static constexpr size_t kBytes = 2;
    static uint32_t Key(const uint8_t* p) { return GetU16(p) & 0x7FFFu; }
    static uint32_t LastKey(const uint8_t* p) { return Key(p); }
    static uint32_t RunWord(uint32_t count, uint32_t key) {
        return count | (uint32_t{Pixel555ToPixel(static_cast<uint16_t>(key))} << 8);
    }
    using Pairs = AlternatePairs;
    static void Look(const uint8_t* p, EightPixels<Pairs>& pixels) {
        LookWords<0x7FFF7FFF7FFF7FFFull>(p, pixels, [](uint64_t words) {
            return ((words << 1) & 0xFFE0FFE0FFE0FFE0ull) | (words & 0x001F001F001F001Full);  // Pixel555ToPixel
        });
    }
    struct Block {
        static constexpr uint64_t kMask = 0x7FFF7FFF7FFF7FFFull;
        explicit Block(uint32_t key) : word(key * 0x0001000100010001ull) {}
        uint32_t EqualPrefix(const uint8_t* p) const {
            const uint64_t diff[] = {(LoadU64(p) ^ word) & kMask, (LoadU64(p + 8) ^ word) & kMask};
            return EqualPixels<2>(diff);
        }
        uint64_t word;
    };
};

struct Depth565 {
    // The word is the pixel value.
    static constexpr size_t kBytes = 2;
    static uint32_t Key(const uint8_t* p) { return GetU16(p); }
    static uint32_t LastKey(const uint8_t* p) { return Key(p); }
    static uint32_t RunWord(uint32_t count, uint32_t key) { return count | (key << 8); }
    using Pairs = AlternatePairs;
    static void Look(const uint8_t* p, EightPixels<Pairs>& pixels) {
        LookWords<~0ull>(p, pixels, [](uint64_t words) { return words; });
    }
    struct Block {
        explicit Block(uint32_t key) : word(key * 0x0001000100010001ull) {}
        uint32_t EqualPrefix(const uint8_t* p) const {
            const uint64_t diff[] = {LoadU64(p) ^ word, LoadU64(p + 8) ^ word};
            return EqualPixels<2>(diff);
        }
        uint64_t word;
    };
};

struct Depth24 {
    static constexpr size_t kBytes = 3;
    static uint32_t Key(const uint8_t* p) { return LoadU32(p) & kKeptColourBits; }
    static uint32_t LastKey(const uint8_t* p) { return (p[0] | (p[1] << 8) | (uint32_t{p[2]} << 16)) & kKeptColourBits; }
    static uint32_t RunWord(uint32_t count, uint32_t key) { return ColourRunWord(count, key); }
    using Pairs = NeighbourPairs<24>;
    static void Look(const uint8_t* p, EightPixels<Pairs>& pixels) { LookColours<3>(p, pixels); }
    // 8 pixels are 24 bytes: three words, each with the 3-byte period at its own phase.
    struct Block {
        static constexpr uint64_t kMask0 = Repeat(kKeptColourBits, 3, 0);
        static constexpr uint64_t kMask1 = Repeat(kKeptColourBits, 3, 2);
        static constexpr uint64_t kMask2 = Repeat(kKeptColourBits, 3, 1);
        explicit Block(uint32_t key) : word0(Repeat(key, 3, 0)), word1(Repeat(key, 3, 2)), word2(Repeat(key, 3, 1)) {}
        uint32_t EqualPrefix(const uint8_t* p) const {
            const uint64_t diff[] = {(LoadU64(p) ^ word0) & kMask0, (LoadU64(p + 8) ^ word1) & kMask1,
                                     (LoadU64(p + 16) ^ word2) & kMask2};
            return EqualPixels<3>(diff);
        }
        uint64_t word0, word1, word2;
    };
};

struct Depth32 {
    // Byte 3 of each pixel is ignored: it is masked away with the dropped colour bits.
    static constexpr size_t kBytes = 4;
    static uint32_t Key(const uint8_t* p) { return LoadU32(p) & kKeptColourBits; }
    static uint32_t LastKey(const uint8_t* p) { return Key(p); }
    static uint32_t RunWord(uint32_t count, uint32_t key) { return ColourRunWord(count, key); }
    using Pairs = NeighbourPairs<32>;
    static void Look(const uint8_t* p, EightPixels<Pairs>& pixels) { LookColours<4>(p, pixels); }
    struct Block {
        static constexpr uint64_t kMask = kKeptColourBits * 0x0000000100000001ull;
        explicit Block(uint32_t key) : word(key * 0x0000000100000001ull) {}
        uint32_t EqualPrefix(const uint8_t* p) const {
            const uint64_t diff[] = {(LoadU64(p) ^ word) & kMask, (LoadU64(p + 8) ^ word) & kMask,
                                     (LoadU64(p + 16) ^ word) & kMask, (LoadU64(p + 24) ^ word) & kMask};
            return EqualPixels<4>(diff);
        }
        uint64_t word;
    };
};

#ifdef VORLIX_WIDE_RUNS
// EncodeRowWords with the blocks of the row's middle taken by an AVX2 step
// (codec/row_encode_wide.h), which hands the row back near its end and while the
// open run is near its limit.
template <typename Depth>
uint32_t EncodeRowWide(PixelRun* out, const uint8_t* row, uint16_t width, WideRowBlocks blocks) {
    constexpr size_t kBytes = Depth::kBytes;
    const uint8_t* const last = row + kBytes * (width - 1u);
    const uint8_t* const end = last + kBytes;
    RowEncoding<Depth> runs(out, row, width);
    const uint8_t* p = row + kBytes;
    while (p < last) {
        p = blocks(p, end, runs.next, runs.key, runs.count);  // may take the last pixel too
        const uint8_t* const stop = p < last && static_cast<size_t>(last - p) > 8 * kBytes ? p + 8 * kBytes : last;
        while (p < stop) p = runs.Step(p, end);
    }
    return runs.Finish(out, p, last);
}

// The AVX2 blocks of each depth.
template <typename Depth>
constexpr WideRowBlocks kWideBlocks = nullptr;
template <>
constexpr WideRowBlocks kWideBlocks<Depth8> = EncodeBlocks<Wide8>;
template <>
constexpr WideRowBlocks kWideBlocks<Depth16> = EncodeBlocks<Wide555>;
template <>
constexpr WideRowBlocks kWideBlocks<Depth565> = EncodeBlocks<Wide565>;
template <>
constexpr WideRowBlocks kWideBlocks<Depth24> = EncodeBlocks<Wide24>;
template <>
constexpr WideRowBlocks kWideBlocks<Depth32> = EncodeBlocks<Wide32>;
#endif

// A depth's row: with the AVX2 blocks where codec/simd.h takes them, else word-wise.
template <typename Depth>
uint32_t EncodeRowOf(PixelRun* out, const uint8_t* row, uint16_t width) {
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2()) return EncodeRowWide<Depth>(out, row, width, kWideBlocks<Depth>);
#endif
    return EncodeRowWords<Depth>(out, row, width);
}

}  // namespace

uint32_t EncodeRow1(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1u; });
}

uint32_t EncodeRow4(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) { return (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xFu; });
}

uint32_t EncodeRow8(PixelRun* out, const uint8_t* row, uint16_t width) { return EncodeRowOf<Depth8>(out, row, width); }
uint32_t EncodeRow16(PixelRun* out, const uint8_t* row, uint16_t width) { return EncodeRowOf<Depth16>(out, row, width); }
uint32_t EncodeRow24(PixelRun* out, const uint8_t* row, uint16_t width) { return EncodeRowOf<Depth24>(out, row, width); }
uint32_t EncodeRow32(PixelRun* out, const uint8_t* row, uint16_t width) { return EncodeRowOf<Depth32>(out, row, width); }
uint32_t EncodeRow565(PixelRun* out, const uint8_t* row, uint16_t width) { return EncodeRowOf<Depth565>(out, row, width); }

}  // namespace vorlix
