#include "codec/bmp_encode.h"

#include "codec/bmp_read.h"
#include "codec/bmp_rle.h"
#include "codec/row_encode_wide.h"
#include "codec/zrv_file.h"
#include "codec/zrv_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>


namespace vorlix {

namespace {

// Little-endian words at any alignment; memcpy compiles to one unaligned load.
inline uint32_t LoadU32(const uint8_t* at) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    } else {
        return GetU32(at);
    }
}

inline uint64_t LoadU64(const uint8_t* at) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    } else {
        return GetU32(at) | (uint64_t{GetU32(at + 4)} << 32);
    }
}

// A run that is not the last of its row, given as the word count | value << 8: the
// slot behind it belongs to this row and is written later, so one 4-byte store may
// spill its byte 3 there.
inline void SetRunWord(PixelRun* run, uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(run, &word, sizeof word);
    } else {
        SetRun(*run, static_cast<uint8_t>(word), static_cast<uint16_t>(word >> 8));
    }
}

// The one run rule shared by every depth: pixel 0 opens a run; an equal pixel grows
// the last run up to 255; anything else opens a new run. `read(i)` yields the value
// that is compared: a palette index or a pixel value.
template <typename Read>
inline uint32_t EncodeRowWith(PixelRun* out, uint16_t width, Read read) {
    PixelRun* next = out;
    uint32_t current = read(0);
    uint32_t count = 1;
    for (uint32_t i = 1; i < width; ++i) {
        const uint32_t value = read(i);
        if (value == current && count < 255) {
            ++count;
        } else {
            SetRunWord(next++, count | (current << 8));
            current = value;
            count = 1;
        }
    }
    SetRun(*next++, static_cast<uint8_t>(count), static_cast<uint16_t>(current));
    return static_cast<uint32_t>(next - out);
}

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
//   Block            8 pixels compared with a key at once: EqualPrefix(p) says how
//                    many of them, from the first, equal the key; reads only those
//                    pixels' bytes
//
// Equal pixels inside a run are taken a block at a time, so flat areas cost a few
// word operations per 8 pixels and photo-like rows one compare per pixel.
// The open run of a row being encoded, and the steps that every word-wise encoder
// takes: EncodeRowWords, and EncodeRowWide around the AVX2 blocks.
template <typename Depth>
struct RowRuns {
    static constexpr size_t kBytes = Depth::kBytes;
    static constexpr uint32_t kBlockBytes = 8 * kBytes;

    PixelRun* next;  // where the next closed run goes
    uint32_t key;    // key of the open run
    uint32_t count;  // pixels in the open run

    RowRuns(PixelRun* out, const uint8_t* row, uint16_t width)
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
    RowRuns<Depth> runs(out, row, width);
    const uint8_t* p = row + kBytes;  // the next pixel
    while (p < last) p = runs.Step(p, end);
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
    RowRuns<Depth> runs(out, row, width);
    const uint8_t* p = row + kBytes;
    while (p < last) {
        p = blocks(p, end, runs.next, runs.key, runs.count);  // may take the last pixel too
        const uint8_t* const stop = p < last && static_cast<size_t>(last - p) > 8 * kBytes ? p + 8 * kBytes : last;
        while (p < stop) p = runs.Step(p, end);
    }
    return runs.Finish(out, p, last);
}
#endif

}  // namespace

uint32_t EncodeRow1(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1u; });
}

uint32_t EncodeRow4(PixelRun* out, const uint8_t* row, uint16_t width) {
    return EncodeRowWith(out, width, [row](uint32_t i) { return (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xFu; });
}

uint32_t EncodeRow8(PixelRun* out, const uint8_t* row, uint16_t width) {
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2()) return EncodeRowWide<Depth8>(out, row, width, EncodeBlocks8);
#endif
    return EncodeRowWords<Depth8>(out, row, width);
}

uint32_t EncodeRow16(PixelRun* out, const uint8_t* row, uint16_t width) {
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2()) return EncodeRowWide<Depth16>(out, row, width, EncodeBlocks555);
#endif
    return EncodeRowWords<Depth16>(out, row, width);
}

uint32_t EncodeRow24(PixelRun* out, const uint8_t* row, uint16_t width) {
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2()) return EncodeRowWide<Depth24>(out, row, width, EncodeBlocks24);
#endif
    return EncodeRowWords<Depth24>(out, row, width);
}

uint32_t EncodeRow32(PixelRun* out, const uint8_t* row, uint16_t width) {
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2()) return EncodeRowWide<Depth32>(out, row, width, EncodeBlocks32);
#endif
    return EncodeRowWords<Depth32>(out, row, width);
}

uint32_t EncodeRow565(PixelRun* out, const uint8_t* row, uint16_t width) {
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2()) return EncodeRowWide<Depth565>(out, row, width, EncodeBlocks565);
#endif
    return EncodeRowWords<Depth565>(out, row, width);
}

void MapPaletteRuns(RunImage* image, const uint8_t* palette, uint32_t entries) {
    if (!palette || entries > 256) return;
    uint16_t colours[256];
    for (uint32_t k = 0; k < entries; ++k)
        colours[k] = ColourToPixel(palette[4 * k], palette[4 * k + 1], palette[4 * k + 2]);
    for (uint32_t i = 0; i < image->runCount; ++i) {
        PixelRun& run = image->runs[i];
        const uint16_t index = RunValue(run);
        if (index < entries) SetRun(run, run.count, colours[index]);
    }
}


namespace {

// Masked words to pixel values: each channel's bits index a table that holds the
// channel widened to 8 bits and cut to its place in the pixel value.
struct MaskedPixels {
    struct Channel {
        uint8_t shift = 0;
        uint32_t mask = 0;
        uint16_t part[256] = {};
    };
    Channel red, green, blue;

    explicit MaskedPixels(const BmpLayout& layout) {
        Prepare(&red, layout.red, [](uint8_t v) { return (v & 0xF8) << 8; });
        Prepare(&green, layout.green, [](uint8_t v) { return (v & 0xFC) << 3; });
        Prepare(&blue, layout.blue, [](uint8_t v) { return v >> 3; });
    }

    template <typename Cut>
    static void Prepare(Channel* c, BmpChannel channel, Cut cut) {
        if (channel.bits == 0) return;  // an absent channel: mask 0, part[0] 0
        const bool narrow = channel.bits <= 8;
        c->shift = static_cast<uint8_t>(narrow ? channel.shift : channel.shift + channel.bits - 8);
        c->mask = narrow ? (1u << channel.bits) - 1 : 0xFF;
        for (uint32_t v = 0; v <= c->mask; ++v)
            c->part[v] = static_cast<uint16_t>(
                cut(narrow ? WidenChannel(v, BmpChannel{0, channel.bits}) : static_cast<uint8_t>(v)));
    }

    uint32_t Value(uint32_t word) const {
        return red.part[(word >> red.shift) & red.mask] | green.part[(word >> green.shift) & green.mask] |
               blue.part[(word >> blue.shift) & blue.mask];
    }
};

template <size_t kBytes>
uint32_t EncodeRowMasked(PixelRun* out, const uint8_t* row, uint16_t width, const MaskedPixels& pixels) {
    return EncodeRowWith(out, width, [row, &pixels](uint32_t i) {
        return pixels.Value(kBytes == 2 ? GetU16(row + 2 * i) : GetU32(row + 4 * i));
    });
}

// Palette indices to the layout's pixel values (black where the palette has no entry).
void MapIndexRuns(PixelRun* runs, uint64_t count, const uint16_t (&colours)[256]) {
    for (uint64_t i = 0; i < count; ++i) {
        PixelRun& run = runs[i];
        SetRun(run, run.count, colours[RunValue(run) & 0xFF]);
    }
}

// Runs of rows stored top row first, put in the bottom-first order of every ZRV file
// made here: the whole block reversed, then each row's runs back in their order.
void ReverseRows(PixelRun* runs, uint64_t count, uint32_t width) {
    std::reverse(runs, runs + count);
    uint64_t start = 0;
    uint32_t pixels = 0;
    for (uint64_t i = 0; i < count; ++i) {
        pixels += runs[i].count;
        if (pixels == width) {
            std::reverse(runs + start, runs + i + 1);
            start = i + 1;
            pixels = 0;
        }
    }
}

bool AllocateRuns(RunImage* image, uint64_t runs, CodecError* why) {
    size_t bytes = 0;
    if (!RunBytes(runs, &bytes) || !ResizeRuns(image, bytes)) return Fail(why, CodecError::OutOfMemory);
    return true;
}

// Calls use(encode) with the row encoder of the layout's plain rows, encode(out, row,
// width) writing a row's runs as EncodeRow8 and its siblings do. False for RLE data,
// which has no plain rows. Shared by the whole-file and the streaming encoders.
template <typename Use>
bool WithRowEncoder(const BmpLayout& layout, Use use) {
    switch (layout.rows) {
        case BmpRows::Index1: use(EncodeRow1); return true;
        case BmpRows::Index4: use(EncodeRow4); return true;
        case BmpRows::Index8: use(EncodeRow8); return true;
        case BmpRows::Words555: use(EncodeRow16); return true;
        case BmpRows::Words565: use(EncodeRow565); return true;
        case BmpRows::Bgr24: use(EncodeRow24); return true;
        case BmpRows::Bgrx32: use(EncodeRow32); return true;
        case BmpRows::Masked16:
        case BmpRows::Masked32: {
            const MaskedPixels pixels(layout);
            const bool words = layout.rows == BmpRows::Masked16;
            use([&pixels, words](PixelRun* out, const uint8_t* row, uint16_t width) {
                return words ? EncodeRowMasked<2>(out, row, width, pixels) : EncodeRowMasked<4>(out, row, width, pixels);
            });
            return true;
        }
        case BmpRows::Rle4:
        case BmpRows::Rle8: return false;
    }
    return false;
}

// Plain rows, read where they stand, bottom row first whatever the file's order.
bool EncodePlain(RunImage* image, const BmpLayout& layout, const uint8_t* bytes, uint64_t* total, CodecError* why) {
    // The rows are in the file (checked with the layout), so the picture is no larger
    // than the file says: room for the worst case, one run per pixel.
    if (!AllocateRuns(image, uint64_t{layout.width} * layout.height, why)) return false;
    PixelRun* const runs = image->runs;
    const uint8_t* const first = bytes + layout.rowsStart;
    const bool plain = WithRowEncoder(layout, [&](auto encode) {
        uint64_t count = 0;
        for (uint32_t r = 0; r < layout.height; ++r) {
            const uint32_t stored = layout.topDown ? layout.height - 1 - r : r;
            count += encode(runs + count, first + uint64_t{stored} * layout.stride, layout.width);
        }
        *total = count;
    });
    return plain ? true : Fail(why, CodecError::DamagedRle);
}

// RLE data through the incremental decoder; its rows are index rows of a byte a pixel.
bool EncodeRle(RunImage* image, const BmpLayout& layout, const uint8_t* bytes, size_t size, uint64_t* total,
               CodecError* why) {
    const uint32_t width = layout.width, height = layout.height;
    const uint64_t dataBytes = size - layout.rowsStart;
    // A few bytes of RLE data can stand for a large picture, so room for one run a pixel
    // could be far more than the picture needs. Fewer suffice: a row without data is
    // width / 255 + 1 runs of index 0; every two bytes of data (a command) put at most
    // 255 pixels into a row and split a stretch of it at most once more. One row's room
    // on top covers a row encoder that needs room for its whole row.
    const uint64_t blankRuns = width / 255 + (width % 255 != 0);
    const uint64_t bound = std::min(uint64_t{width} * height, height * (blankRuns + 2) + 128 * dataBytes + width);
    if (!AllocateRuns(image, bound, why)) return false;

    uint8_t* row = nullptr;
    if (!ResizeBuffer(&row, width)) return Fail(why, CodecError::OutOfMemory);
    PixelRun blank[257];  // a row of index 0: runs of 255 and the rest
    for (uint32_t i = 0, left = width; left > 0; ++i, left -= std::min(left, 255u))
        SetRun(blank[i], static_cast<uint8_t>(std::min(left, 255u)), 0);

    RleDecoder decoder;
    StartRle(&decoder, layout.rows == BmpRows::Rle4 ? 4 : 8, width, height, row);
    const uint8_t* at = bytes + layout.rowsStart;
    const uint8_t* const end = bytes + size;
    uint64_t count = 0;
    bool ok = true;
    for (bool more = true; more && ok;) {
        switch (NextRleRow(&decoder, &at, end, true)) {
            case RleStatus::Row:
                ok = bound - count >= width;
                if (ok) count += EncodeRow8(image->runs + count, row, static_cast<uint16_t>(width));
                break;
            case RleStatus::BlankRow:
                ok = bound - count >= blankRuns;
                if (ok) std::memcpy(image->runs + count, blank, blankRuns * sizeof(PixelRun));
                count += blankRuns;
                break;
            case RleStatus::Done: more = false; break;
            case RleStatus::NeedMore:
            case RleStatus::Damaged: ok = false; break;
        }
    }
    ResizeBuffer(&row, 0);
    if (!ok) return Fail(why, CodecError::DamagedRle);
    if (layout.topDown) ReverseRows(image->runs, count, width);
    *total = count;
    return true;
}

}  // namespace

bool EncodeBitmap(RunImage* image, const uint8_t* bytes, size_t size, CodecError* why) {
    BmpLayout layout;
    if (!ReadBmpLayout(bytes, size, size, &layout, why)) return false;

    // Built aside and handed over whole: a refusal found in the rows (damaged RLE
    // data) leaves the caller's image as it was.
    RunImage result;
    result.flags = kEncodedFlags;
    result.width = layout.width;
    result.height = layout.height;
    result.reserved = 0;
    result.blocks = image->blocks;

    uint64_t total = 0;
    if (layout.width != 0 && layout.height != 0) {
        const bool rle = layout.rows == BmpRows::Rle4 || layout.rows == BmpRows::Rle8;
        const bool encoded = rle ? EncodeRle(&result, layout, bytes, size, &total, why)
                                 : EncodePlain(&result, layout, bytes, &total, why);
        if (!encoded) {
            ClearRunImage(&result);
            return false;
        }
    }
    result.runCount = static_cast<uint32_t>(total);  // at most 65535 * 65535
    if (!ResizeRuns(&result, static_cast<size_t>(total) * sizeof(PixelRun))) {
        ClearRunImage(&result);
        return Fail(why, CodecError::OutOfMemory);
    }
    if (layout.bitsPerPixel <= 8) MapIndexRuns(result.runs, result.runCount, layout.colours);
    *image = result;
    return true;
}

namespace {

bool IsRle(const BmpLayout& layout) { return layout.rows == BmpRows::Rle4 || layout.rows == BmpRows::Rle8; }

// A source whose size is known seeks back as well (memory, a regular file); one whose
// size is not (a pipe) is read once, front to back.
bool SeeksBack(const ByteSource& source) {
    uint64_t bytes = 0;
    return source.Remaining(&bytes);
}

CodecError ShortRead(const ByteSource& source) {
    return source.Failed() ? CodecError::ReadFailed : CodecError::Truncated;
}

// Runs gathered in a fixed block, with room for one more row's worst case whenever a
// row is encoded, and written to the sink when that room is gone; palette indices
// become colours on the way out. Where the sink keeps its bytes in memory, the block
// is room at the sink's end.
class RunBlock {
public:
    RunBlock(ByteSink& sink, const BmpLayout& layout) : sink_(sink), layout_(layout) {}

    bool Allocate() {
        room_ = kBitmapRunBlock + layout_.width;
        return runs_.Resize(room_);
    }
    PixelRun* Next() {
        if (!block_) Claim();
        return block_ + held_;
    }
    void Added(uint32_t runs) {
        held_ += runs;
        if (room_ - held_ < layout_.width) Flush();
    }
    void Flush() {
        if (held_ == 0) return;
        if (layout_.bitsPerPixel <= 8) MapIndexRuns(block_, held_, layout_.colours);
        if (block_ == runs_.get()) {
            sink_.Write(block_, held_ * sizeof(PixelRun));
        } else {
            sink_.Appended(held_ * sizeof(PixelRun));
            block_ = nullptr;  // room is claimed again when runs come
        }
        total_ += held_;
        held_ = 0;
    }
    uint64_t total() const { return total_; }

private:
    // Room in the sink's own memory where it has it, so that the runs are written
    // there and not copied; else our own block.
    void Claim() {
        uint8_t* room = sink_.RoomAtEnd(room_ * sizeof(PixelRun));
        block_ = room ? reinterpret_cast<PixelRun*>(room) : runs_.get();
    }

    ByteSink& sink_;
    const BmpLayout& layout_;
    PixelRun* block_ = nullptr;
    OwnedBlock<PixelRun> runs_;
    size_t room_ = 0;
    size_t held_ = 0;
    uint64_t total_ = 0;
};

// Plain rows, a band at a time. Bottom-up files are read front to back; top-down
// files band by band from their end, each band's rows taken last row first: either
// way the runs come out bottom row first.
CodecError EncodePlainRuns(ByteSource& source, const BmpLayout& layout, ByteSink& sink, RunBlock& out) {
    const uint32_t width = layout.width, height = layout.height;
    const size_t stride = static_cast<size_t>(layout.stride);
    const uint32_t bandRows = static_cast<uint32_t>(std::min<uint64_t>(height, std::max<size_t>(1, kBitmapBandBytes / stride)));
    OwnedBlock<uint8_t> band;  // only for a source that doesn't hold its bytes in memory
    CodecError error = CodecError::None;
    WithRowEncoder(layout, [&](auto encode) {
        if (!layout.topDown && !source.Seek(layout.rowsStart)) error = ShortRead(source);
        for (uint32_t done = 0; done < height && error == CodecError::None && !sink.Failed();) {
            const uint32_t rows = std::min(bandRows, height - done);
            const size_t bytes = size_t{rows} * stride;
            if (layout.topDown && !source.Seek(layout.rowsStart + uint64_t{height - done - rows} * stride)) {
                error = CodecError::ReadFailed;
                break;
            }
            // Rows where they stand when the source has them in memory, else copied.
            const uint8_t* rowBytes = nullptr;
            const size_t inPlace = source.ReadInPlace(&rowBytes, bytes);
            if (inPlace != bytes) {
                if (!band.get() && !band.Resize(size_t{bandRows} * stride)) {
                    error = CodecError::OutOfMemory;
                    break;
                }
                if (inPlace != 0) std::memcpy(band.get(), rowBytes, inPlace);
                if (source.Read(band.get() + inPlace, bytes - inPlace) != bytes - inPlace) {
                    error = ShortRead(source);
                    break;
                }
                rowBytes = band.get();
            }
            for (uint32_t r = 0; r < rows; ++r) {
                const uint32_t at = layout.topDown ? rows - 1 - r : r;
                out.Added(encode(out.Next(), rowBytes + size_t{at} * stride, static_cast<uint16_t>(width)));
            }
            done += rows;
        }
    });
    return error;
}

// RLE data, a chunk at a time through the incremental decoder, from the start of the
// rows: each index row (a byte a pixel) is encoded as EncodeRle does, in the order the
// file stores the rows, into `next()` (room for a row's runs), and `added(count)`
// takes the row's runs (false stops the decoding).
template <typename Next, typename Added>
CodecError ForEachRleRow(ByteSource& source, const BmpLayout& layout, Next next, Added added) {
    const uint32_t width = layout.width, height = layout.height;
    const uint32_t blankRuns = width / 255 + (width % 255 != 0);
    PixelRun blank[257];  // a row of index 0: runs of 255 and the rest
    for (uint32_t i = 0, left = width; left > 0; ++i, left -= std::min(left, 255u))
        SetRun(blank[i], static_cast<uint8_t>(std::min(left, 255u)), 0);
    OwnedBlock<uint8_t> chunk, row;
    if (!row.Resize(width)) return CodecError::OutOfMemory;
    if (!source.Seek(layout.rowsStart)) return ShortRead(source);

    RleDecoder decoder;
    StartRle(&decoder, layout.rows == BmpRows::Rle4 ? 4 : 8, width, height, row.get());
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    bool last = false;
    for (;;) {
        switch (NextRleRow(&decoder, &at, end, last)) {
            case RleStatus::Row:
                if (!added(EncodeRow8(next(), row.get(), static_cast<uint16_t>(width)))) return CodecError::None;
                break;
            case RleStatus::BlankRow:
                std::memcpy(next(), blank, blankRuns * sizeof(PixelRun));
                if (!added(blankRuns)) return CodecError::None;
                break;
            case RleStatus::Done: return CodecError::None;
            case RleStatus::Damaged: return CodecError::DamagedRle;
            case RleStatus::NeedMore: {
                // Data in place where the source has it in memory, else read into the chunk.
                size_t got = source.ReadInPlace(&at, kBitmapBandBytes);
                if (got == 0) {
                    if (!chunk.get() && !chunk.Resize(kBitmapBandBytes)) return CodecError::OutOfMemory;
                    got = source.Read(chunk.get(), kBitmapBandBytes);
                    at = chunk.get();
                    if (source.Failed()) return CodecError::ReadFailed;
                    last = got < kBitmapBandBytes;
                }
                end = at + got;
                break;
            }
        }
    }
}

// Bottom-up RLE data: its rows come bottom row first, as the runs go.
CodecError EncodeRleRuns(ByteSource& source, const BmpLayout& layout, ByteSink& sink, RunBlock& out) {
    // The sink's failure is reported by the caller.
    return ForEachRleRow(source, layout, [&] { return out.Next(); }, [&](uint32_t runs) {
        out.Added(runs);
        return !sink.Failed();
    });
}

// The runs of the picture into `sink`, behind a header the caller wrote; `total`
// gets their count.
CodecError EncodeRuns(ByteSource& source, const BmpLayout& layout, ByteSink& sink, uint64_t* total) {
    *total = 0;
    if (layout.width == 0 || layout.height == 0) return CodecError::None;
    RunBlock out(sink, layout);
    if (!out.Allocate()) return CodecError::OutOfMemory;
    const CodecError error =
        IsRle(layout) ? EncodeRleRuns(source, layout, sink, out) : EncodePlainRuns(source, layout, sink, out);
    if (error != CodecError::None) return error;
    out.Flush();
    *total = out.total();
    return CodecError::None;
}

void WriteHeader(ByteSink& sink, const BmpLayout& layout, uint64_t runCount) {
    ZrvHeader header;
    header.runCount = static_cast<uint32_t>(runCount);  // at most 65535 * 65535
    header.width = layout.width;
    header.height = layout.height;
    header.flags = kEncodedFlags;
    uint8_t head[kZrvHeaderBytes];
    PutZrvHeader(head, header);
    sink.Write(head, sizeof head);
}

// Top-down RLE data into a sink that seeks, in two passes over the source. The first
// counts each row's runs, and so finds where each row's runs belong among the runs
// of the rows below it; the second encodes the rows again, top row first, and places
// them by offset, gathered backwards in a fixed block (a row lands just before the
// one above it). The header, with the run count, is written before the second pass,
// so a refusal (found in the first) writes nothing.
CodecError EncodeTopDownRle(ByteSource& source, const BmpLayout& layout, ByteSink& sink) {
    const uint32_t width = layout.width, height = layout.height;
    if (width == 0 || height == 0) {
        WriteHeader(sink, layout, 0);
        return CodecError::None;
    }
    OwnedBlock<uint32_t> rowRuns;  // per stored row, at most 65535 of them
    OwnedBlock<PixelRun> row, block;
    const size_t blockRuns = kBitmapRunBlock + width;
    if (!rowRuns.Resize(height) || !row.Resize(width) || !block.Resize(blockRuns)) return CodecError::OutOfMemory;

    uint32_t counted = 0;
    uint64_t total = 0;
    CodecError error = ForEachRleRow(source, layout, [&] { return row.get(); }, [&](uint32_t runs) {
        rowRuns.get()[counted++] = runs;
        total += runs;
        return true;
    });
    if (error != CodecError::None) return error;
    if (counted != height) return CodecError::DamagedRle;  // the decoder hands out every row; kept as a guard
    WriteHeader(sink, layout, total);

    uint32_t y = 0;
    size_t free = blockRuns;  // the block holds runs [free, blockRuns), ending at `blockEnd`
    uint64_t blockEnd = total;
    const auto flush = [&] {
        if (free == blockRuns) return;
        sink.WriteAt(kZrvHeaderBytes + (blockEnd - (blockRuns - free)) * sizeof(PixelRun), block.get() + free,
                     (blockRuns - free) * sizeof(PixelRun));
        blockEnd -= blockRuns - free;
        free = blockRuns;
    };
    error = ForEachRleRow(source, layout, [&] { return row.get(); }, [&](uint32_t runs) {
        if (y >= height || runs != rowRuns.get()[y]) {
            y = UINT32_MAX;  // the file changed between the passes
            return false;
        }
        if (layout.bitsPerPixel <= 8) MapIndexRuns(row.get(), runs, layout.colours);
        if (runs > free) flush();
        free -= runs;
        std::memcpy(block.get() + free, row.get(), runs * sizeof(PixelRun));
        ++y;
        return !sink.Failed();
    });
    if (error != CodecError::None) return error;
    if (y != height) return CodecError::ReadFailed;
    flush();
    return CodecError::None;
}

}  // namespace

bool CanStreamBitmap(const BmpLayout& layout, bool sourceSeeks) { return sourceSeeks || !layout.topDown; }

bool RleRowsPlaced(const BmpLayout& layout) { return IsRle(layout) && layout.topDown; }

bool EncodeBitmapRows(ByteSource& source, const BmpLayout& layout, ByteSink& sink, CodecError* why) {
    const bool seeks = SeeksBack(source);
    if (!CanStreamBitmap(layout, seeks)) return Fail(why, CodecError::ReadFailed);
    uint64_t total = 0;
    CodecError error = CodecError::None;
    if (RleRowsPlaced(layout)) {
        if (sink.CanSeek()) {
            error = EncodeTopDownRle(source, layout, sink);
        } else {
            // Its rows are placed by offset: a sink that can't seek gets the file built
            // in memory, then written whole.
            MemorySink held;
            error = EncodeTopDownRle(source, layout, held);
            if (error == CodecError::None && held.Failed()) error = CodecError::OutOfMemory;
            if (error == CodecError::None) sink.Write(held.data(), held.size());
        }
    } else if (sink.CanSeek()) {
        // The run count is placed last.
        WriteHeader(sink, layout, 0);
        error = EncodeRuns(source, layout, sink, &total);
        if (error == CodecError::None) {
            uint8_t count[4];
            PutU32(count, static_cast<uint32_t>(total));
            sink.WriteAt(2, count, sizeof count);
        }
    } else if (seeks) {
        // Counted first, then written behind a header that has the count.
        CountingSink counter;
        error = EncodeRuns(source, layout, counter, &total);
        if (error == CodecError::None) {
            WriteHeader(sink, layout, total);
            uint64_t written = 0;
            error = EncodeRuns(source, layout, sink, &written);
            if (error == CodecError::None && written != total) error = CodecError::ReadFailed;  // the file changed
        }
    } else {
        // Neither seeks: the file is built in memory, then written whole.
        MemorySink held;
        if (!EncodeBitmapRows(source, layout, held, &error))
            return Fail(why, held.Failed() ? CodecError::OutOfMemory : error);
        sink.Write(held.data(), held.size());
    }
    if (error != CodecError::None) return Fail(why, error);
    return sink.Failed() ? Fail(why, CodecError::WriteFailed) : true;
}

namespace {

// Reads into the start's block until it holds `limit` bytes or the source ends. The
// block grows in steps as large as what it holds (at least 1 MiB), each only once the
// last is full, so it is never more than twice what arrived.
bool HoldUpTo(ByteSource& source, BitmapStart* start, uint64_t limit, CodecError* why) {
    while (start->size < limit) {
        if (start->size == start->capacity) {
            uint64_t step = std::max<uint64_t>(start->capacity, uint64_t{1} << 20);
            step = std::min(step, limit - start->capacity);
            if (start->capacity + step > SIZE_MAX || !start->bytes.Resize(static_cast<size_t>(start->capacity + step)))
                return Fail(why, CodecError::OutOfMemory);
            start->capacity += static_cast<size_t>(step);
        }
        const size_t want = start->capacity - start->size;
        const size_t got = source.Read(start->bytes.get() + start->size, want);
        start->size += got;
        if (source.Failed()) return Fail(why, CodecError::ReadFailed);
        if (got < want) {
            start->ended = true;
            start->fileSize = start->size;
            break;
        }
    }
    return true;
}

}  // namespace

bool ReadBitmapStart(ByteSource& source, BitmapStart* start, CodecError* why) {
    uint64_t remaining = 0;
    start->sized = source.Remaining(&remaining);
    start->fileSize = remaining;
    const size_t want = start->sized ? static_cast<size_t>(std::min<uint64_t>(remaining, kBmpLayoutBytes)) : kBmpLayoutBytes;
    if (!start->bytes.Resize(kBmpLayoutBytes)) return Fail(why, CodecError::OutOfMemory);
    start->capacity = kBmpLayoutBytes;
    start->size = source.Read(start->bytes.get(), want);
    if (source.Failed()) return Fail(why, CodecError::ReadFailed);
    if (start->sized) {
        // A file that shrank since its size was taken ends where it ends now.
        if (start->size < want) start->fileSize = start->size;
        start->ended = start->fileSize == start->size;
    } else if (start->size < want) {
        start->ended = true;
        start->fileSize = start->size;
    }
    return true;
}

bool PlanBitmap(ByteSource& source, BitmapStart* start, CodecError* why) {
    const bool known = start->sized || start->ended;
    const uint8_t* bytes = start->bytes.get();
    if (!ReadBmpLayout(bytes, start->size, known ? start->fileSize : kUnknownFileSize, &start->layout, why))
        return false;
    if (!known) {
        // Read as if the file went on for ever, the offset counts whenever it lies
        // behind the headers. Whether it lies inside the file is certain once the
        // bytes up to it have arrived; until then they are held.
        const uint64_t offset = GetU32(bytes + 10);
        if (start->layout.rowsStart == offset && offset > start->size) {
            if (!HoldUpTo(source, start, offset, why)) return false;
            if (start->ended && !ReadBmpLayout(start->bytes.get(), start->size, start->fileSize, &start->layout, why))
                return false;
        }
    }
    // Bytes that are the whole file already (a small file, or a pipe that ended) are
    // encoded as they are when they can't be streamed from where they stand.
    start->stream = CanStreamBitmap(start->layout, start->sized);
    return true;
}

bool ReadBitmapRest(ByteSource& source, BitmapStart* start, CodecError* why) {
    if (start->ended) return true;
    return HoldUpTo(source, start, UINT64_MAX, why);
}

bool EncodeBitmapStream(ByteSource& source, ByteSink& sink, CodecError* why) {
    BitmapStart start;
    if (!ReadBitmapStart(source, &start, why) || !PlanBitmap(source, &start, why)) return false;
    if (start.stream) {
        ReplaySource replay(source, start.bytes.get(), start.size);
        return EncodeBitmapRows(replay, start.layout, sink, why);
    }
    if (!ReadBitmapRest(source, &start, why)) return false;
    OwnedRunImage image;
    return EncodeBitmap(&image, start.bytes.get(), start.size, why) && WriteZrv(sink, &image, why);
}

}  // namespace vorlix
