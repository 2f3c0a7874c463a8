// BMP to run image: pixel reading at every depth, the run rule, the palette mapping,
// and the refusals. Every input lies at the end of an exact-size heap block, so the
// address sanitizer reports any read past the bytes given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "codec/bmp_encode.h"
#include "codec/simd.h"
#include "codec_test_support.h"

using namespace vorlix;

namespace {

using RowEncoder = uint32_t (*)(PixelRun*, const uint8_t*, uint16_t);

struct DepthInfo {
    uint16_t bits;
    RowEncoder encode;
};
const DepthInfo kDepths[] = {
    {1, EncodeRow1}, {4, EncodeRow4}, {8, EncodeRow8}, {16, EncodeRow16}, {24, EncodeRow24}, {32, EncodeRow32},
};

size_t StrideOf(uint16_t bits, uint32_t width) { return (size_t{bits} * width + 31) / 32 * 4; }

size_t PaletteEntriesOf(uint16_t bits) { return bits <= 8 ? size_t{1} << bits : 0; }

// A palette whose entry k has the pixel value 0xF800 | k (red full, k in green and
// blue), so that mapped runs still show the index they were read as.
Bytes IndexPalette(uint16_t bits) {
    Bytes palette;
    for (size_t k = 0; k < PaletteEntriesOf(bits); ++k) {
        palette.push_back(static_cast<uint8_t>((k & 31) << 3));  // blue
        palette.push_back(static_cast<uint8_t>((k >> 5) << 2));  // green
        palette.push_back(0xF8);                                 // red
        palette.push_back(0x5A);                                 // unused
    }
    return palette;
}

bool Encode(RunImage* image, const Bytes& file, size_t size, CodecError* why = nullptr) {
    auto copy = ExactCopy(file, size);
    return EncodeBitmap(image, copy.get(), size, why);
}

bool Encode(RunImage* image, const Bytes& file, CodecError* why = nullptr) {
    return Encode(image, file, file.size(), why);
}

// Calls a row encoder with the row at the end of an exact-size block of the bytes it
// may read, and exactly `width` run slots to write into.
Runs EncodeRow(RowEncoder encode, const Bytes& row, uint16_t width) {
    auto in = ExactCopy(row, row.size());
    std::unique_ptr<PixelRun[]> out(new PixelRun[width]);
    const uint32_t count = encode(out.get(), in.get(), width);
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, width);
    return RunsOf(out.get(), std::min<uint32_t>(count, width));
}

// The bytes a row of `width` pixels uses at `bits`, without the fill.
size_t UsedBytes(uint16_t bits, uint32_t width) { return (size_t{bits} * width + 7) / 8; }

// Sets pixel i of a row to the raw `value` (index, 16-bit word or 0xRRGGBB colour).
void PutPixel(Bytes& row, uint16_t bits, uint32_t i, uint32_t value) {
    switch (bits) {
        case 1: row[i / 8] = static_cast<uint8_t>((row[i / 8] & ~(0x80 >> (i % 8))) | ((value & 1) << (7 - i % 8))); break;
        case 4:
            row[i / 2] = static_cast<uint8_t>(i % 2 ? (row[i / 2] & 0xF0) | (value & 0xF)
                                                    : (row[i / 2] & 0x0F) | ((value & 0xF) << 4));
            break;
        case 8: row[i] = static_cast<uint8_t>(value); break;
        case 16:
            row[2 * i] = static_cast<uint8_t>(value);
            row[2 * i + 1] = static_cast<uint8_t>(value >> 8);
            break;
        default: {
            const size_t at = size_t{bits / 8u} * i;
            row[at] = static_cast<uint8_t>(value);            // blue
            row[at + 1] = static_cast<uint8_t>(value >> 8);   // green
            row[at + 2] = static_cast<uint8_t>(value >> 16);  // red
            if (bits == 32) row[at + 3] = static_cast<uint8_t>(value >> 24);
        }
    }
}

// The value that the run of a raw pixel carries while encoding (before the palette).
int ExpectedValue(uint16_t bits, uint32_t raw) {
    switch (bits) {
        case 1: return raw & 1;
        case 4: return raw & 0xF;
        case 8: return raw & 0xFF;
        case 16: return ((raw << 1) & 0xFFE0) | (raw & 0x1F);
        default: return (((raw >> 16) & 0xF8) << 8) | (((raw >> 8) & 0xFC) << 3) | ((raw & 0xFF) >> 3);
    }
}

// The runs of a row by the plain rule: equal neighbours join up to 255.
Runs ReferenceRuns(const std::vector<int>& values) {
    Runs runs;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && runs.back().value == values[i] && runs.back().count < 255)
            ++runs.back().count;
        else
            runs.push_back({1, values[i]});
    }
    return runs;
}

Runs Repeat(const Runs& runs, int times) {
    Runs out;
    for (int t = 0; t < times; ++t) out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

// The depths whose pixels fill whole bytes, with their raw pixels as little-endian words.
struct ByteDepth {
    const char* name;
    RowEncoder encode;
    unsigned bytes;
    uint32_t dropped;            // raw bits that do not reach the value
    int (*value)(uint32_t raw);  // the run's value of a raw pixel
};
const ByteDepth kByteDepths[] = {
    {"8", EncodeRow8, 1, 0, [](uint32_t raw) { return int(raw & 0xFF); }},
    {"16 (5-5-5)", EncodeRow16, 2, 0x8000, [](uint32_t raw) { return int(((raw << 1) & 0xFFE0) | (raw & 0x1F)); }},
    {"16 (5-6-5)", EncodeRow565, 2, 0, [](uint32_t raw) { return int(raw & 0xFFFF); }},
    {"24", EncodeRow24, 3, 0x070307, [](uint32_t raw) { return ExpectedValue(24, raw); }},
    {"32", EncodeRow32, 4, 0xFF070307, [](uint32_t raw) { return ExpectedValue(24, raw); }},
};

// A row of raw pixels as the depth stores them.
Bytes RowOf(const ByteDepth& depth, const std::vector<uint32_t>& raws) {
    Bytes row;
    for (uint32_t raw : raws)
        for (unsigned b = 0; b < depth.bytes; ++b) row.push_back(static_cast<uint8_t>(raw >> (8 * b)));
    return row;
}

}  // namespace

TEST(encode_bitmap, PixelReadingAtEveryDepth) {
    // Each row is given with its fill, which holds garbage, as do the unused low
    // bits of the last byte at 1 and 4 bits: none of it may change the runs. The
    // bitmap has two such rows, so the second also shows where each row starts.
    // Palette depths: runs name the index; the mapped value is 0xF800 | index.
    struct Case {
        uint16_t bits;
        uint32_t width;
        const char* row;
        Runs runs;
    };
    const Case cases[] = {
        {1, 1, "7F FF FF FF", {{1, 0}}},
        {1, 3, "5F AA 55 FF", {{1, 0}, {1, 1}, {1, 0}}},
        {1, 8, "0F 12 34 56", {{4, 0}, {4, 1}}},
        {1, 9, "FF 7F FF FF", {{8, 1}, {1, 0}}},
        {1, 10, "F0 FF AA 55", {{4, 1}, {4, 0}, {2, 1}}},
        {1, 33, "FF FF FF FF 7F FF FF FF", {{32, 1}, {1, 0}}},
        {4, 1, "7F FF FF FF", {{1, 7}}},
        {4, 3, "AA AB CD EF", {{3, 10}}},
        {4, 5, "12 34 5F EE", {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}},
        {4, 8, "11 22 33 44", {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {4, 9, "00 00 00 00 0F FF FF FF", {{9, 0}}},
        {8, 1, "05 FF FF FF", {{1, 5}}},
        {8, 3, "01 01 02 FF", {{2, 1}, {1, 2}}},
        {8, 5, "FF FF FE FE FE 01 01 01", {{2, 255}, {3, 254}}},
        {16, 1, "1F 00 FF FF", {{1, 0x003F}}},
        {16, 2, "00 80 00 00", {{2, 0x0000}}},  // differ only in bit 15
        {16, 3, "1F 00 1F 80 E0 03 AB CD", {{2, 0x003F}, {1, 0x07C0}}},
        {24, 1, "FF 00 00 EE", {{1, 0x001F}}},
        {24, 2, "00 00 F8 07 03 FF AB CD", {{2, 0xF800}}},  // differ only in dropped bits
        {24, 3, "FF FF FF FF FF FF 00 00 FF EE EE EE", {{2, 0xFFFF}, {1, 0xF800}}},
        {24, 4, "0A 14 1E 0A 14 1E 0B 15 1F 00 00 00", {{3, 0x18A1}, {1, 0}}},
        {32, 2, "00 00 FF 00 00 00 FF 7F", {{2, 0xF800}}},  // differ only in the fourth byte
        {32, 3, "0A 14 1E 00 FF FF FF FF 00 00 00 FF", {{1, 0x18A1}, {1, 0xFFFF}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, width " << c.width);
        const Bytes row = FromHex(c.row);
        ASSERT_EQ(row.size(), StrideOf(c.bits, c.width));
        Bytes pixels = row;
        pixels.insert(pixels.end(), row.begin(), row.end());

        RunImage image;
        ImageGuard guard{&image};
        ASSERT_TRUE(Encode(&image, MakeBmp(c.bits, c.width, 2, IndexPalette(c.bits), pixels)));
        Runs expected = Repeat(c.runs, 2);
        if (c.bits <= 8)
            for (RunPair& run : expected) run.value |= 0xF800;
        EXPECT_EQ(RunsOf(image), expected);

        // The row encoder alone, given only the bytes that hold pixels.
        const DepthInfo& depth = *std::find_if(std::begin(kDepths), std::end(kDepths),
                                               [&](const DepthInfo& d) { return d.bits == c.bits; });
        const Bytes used(row.begin(), row.begin() + UsedBytes(c.bits, c.width));
        EXPECT_EQ(EncodeRow(depth.encode, used, static_cast<uint16_t>(c.width)), c.runs);
    }
}

// The suites run a second time as portable.*, with VORLIX_PORTABLE=1: that run checks
// the portable code only if the switch really turns the AVX2 paths off.
TEST(row_encoders, PortableSwitchDecidesThePath) {
    EXPECT_FALSE(PortableRequested(nullptr));
    EXPECT_FALSE(PortableRequested(""));
    EXPECT_FALSE(PortableRequested("0"));
    EXPECT_TRUE(PortableRequested("1"));
    const bool portable = PortableRequested(std::getenv("VORLIX_PORTABLE"));
#ifdef VORLIX_WIDE_RUNS
    EXPECT_EQ(WideRunsTaken(), __builtin_cpu_supports("avx2") && !portable);
#else
    EXPECT_FALSE(WideRunsTaken());
#endif
    if (portable) EXPECT_FALSE(WideRunsTaken());
}

TEST(row_encoders, RunsSplitAt255AtEveryDepth) {
    // Row: one pixel a, then n pixels b, then one pixel a.
    const int lengths[] = {1, 254, 255, 256, 300, 510, 511, 765, 766};
    for (const DepthInfo& depth : kDepths) {
        const uint32_t a = depth.bits == 1 ? 0 : depth.bits <= 8 ? 2 : depth.bits == 16 ? 0x001F : 0xFF0000;
        const uint32_t b = depth.bits == 1 ? 1 : depth.bits <= 8 ? 9 : depth.bits == 16 ? 0x7C00 : 0x0000FF;
        for (int n : lengths) {
            SCOPED_TRACE(::testing::Message() << depth.bits << " bits, " << n << " equal pixels");
            const uint32_t width = static_cast<uint32_t>(n) + 2;
            Bytes row(UsedBytes(depth.bits, width), 0);
            for (uint32_t i = 0; i < width; ++i) PutPixel(row, depth.bits, i, i == 0 || i == width - 1 ? a : b);

            Runs expected{{1, ExpectedValue(depth.bits, a)}};
            for (int left = n; left > 0; left -= 255) expected.push_back({std::min(left, 255), ExpectedValue(depth.bits, b)});
            expected.push_back({1, ExpectedValue(depth.bits, a)});
            EXPECT_EQ(EncodeRow(depth.encode, row, static_cast<uint16_t>(width)), expected);
        }
    }
}

TEST(row_encoders, SplitCountsForOneValue) {
    // 255 -> one run; 256 -> 255 + 1; 300 -> 255 + 45; 511 -> 255 + 255 + 1.
    struct Case {
        uint16_t width;
        Runs runs;
    };
    const Case cases[] = {
        {255, {{255, 3}}},
        {256, {{255, 3}, {1, 3}}},
        {300, {{255, 3}, {45, 3}}},
        {511, {{255, 3}, {255, 3}, {1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(EncodeRow(EncodeRow8, Bytes(c.width, 3), c.width), c.runs);
    }
}

TEST(row_encoders, AgreeWithThePlainRuleOnRandomRows) {
    // Rows of random length made of stretches of random length (up to 600, so runs
    // split) drawn from few values: every encoder must give the plain rule's runs.
    std::mt19937 generator(20240611);
    for (const DepthInfo& depth : kDepths) {
        for (int trial = 0; trial < 40; ++trial) {
            const uint32_t width = trial < 20 ? 1 + generator() % 40 : 1 + generator() % 3000;
            uint32_t choices[4];
            for (uint32_t& choice : choices) choice = static_cast<uint32_t>(generator());
            Bytes row(UsedBytes(depth.bits, width), 0);
            std::vector<int> values;
            uint32_t raw = choices[0];
            for (uint32_t i = 0; i < width; ++i) {
                if (generator() % 8 == 0) raw = choices[generator() % 4];
                const uint32_t noisy = depth.bits >= 24 ? raw ^ (generator() & 0xFF070307) : raw;  // dropped bits
                PutPixel(row, depth.bits, i, noisy);
                values.push_back(ExpectedValue(depth.bits, noisy));
            }
            SCOPED_TRACE(::testing::Message() << depth.bits << " bits, width " << width);
            ASSERT_EQ(EncodeRow(depth.encode, row, static_cast<uint16_t>(width)), ReferenceRuns(values));
        }
    }
}

TEST(row_encoders, AgreeWithThePlainRuleAtEveryShareOfEqualNeighbours) {
    // The encoders take 8 or 16 pixels at a time where they can, with any mix of pixels
    // that open runs and pixels that continue them; near a run's limit of 255, at the
    // row's end and on rows shorter than a block they go a pixel at a time. Rows whose
    // pixels repeat their left neighbour with a given chance (none, few as in a
    // noisy photo, half, most, all) and stretches that cross 255 at every offset
    // reach each of these. The raw values differ in the bits the depth drops, so an
    // encoder that compares those bits splits runs it must not.
    const unsigned sameInSixteen[] = {0, 1, 8, 15, 16};
    // Every width up to 5 blocks: where the AVX2 steps take two blocks, one, or none
    // before the row's last pixels; then longer rows.
    std::vector<uint32_t> widths;
    for (uint32_t width = 1; width <= 40; ++width) widths.push_back(width);
    for (uint32_t width : {47u, 48u, 49u, 50u, 51u, 64u, 65u, 247u, 248u, 255u, 256u, 263u, 777u, 2049u}) widths.push_back(width);
    std::mt19937 generator(51);
    for (const ByteDepth& depth : kByteDepths) {
        for (unsigned same : sameInSixteen) {
            for (uint32_t width : widths) {
                for (int trial = 0; trial < 3; ++trial) {
                    Bytes row(size_t{depth.bytes} * width);
                    std::vector<int> values;
                    uint32_t raw = static_cast<uint32_t>(generator());
                    // In the last trial the stretches of equal pixels are 224 to 270 long:
                    // they reach 255 at any offset of a block, after steps of two blocks
                    // or one.
                    uint32_t stretch = 224 + generator() % 47;
                    for (uint32_t i = 0; i < width; ++i) {
                        const bool keep = trial == 2 ? stretch-- != 0 : generator() % 16 < same;
                        if (i > 0 && !keep) {
                            raw = static_cast<uint32_t>(generator());
                            stretch = 224 + generator() % 47;
                        }
                        const uint32_t noisy = raw ^ (static_cast<uint32_t>(generator()) & depth.dropped);
                        for (unsigned b = 0; b < depth.bytes; ++b) row[depth.bytes * i + b] = static_cast<uint8_t>(noisy >> (8 * b));
                        values.push_back(depth.value(noisy));
                    }
                    SCOPED_TRACE(::testing::Message() << depth.name << " bits, " << same << "/16 equal, width " << width
                                                      << ", trial " << trial);
                    ASSERT_EQ(EncodeRow(depth.encode, row, static_cast<uint16_t>(width)), ReferenceRuns(values));
                }
            }
        }
    }
}

TEST(row_encoders, NeighboursThatDifferInOneBit) {
    // The encoders compare several pixels in one word: a difference in any one bit
    // that the depth keeps opens a run, whichever pixel of a block has it and however
    // the bits around it stand (all clear or all set, so that no carry or borrow of
    // the word's arithmetic hides it); a difference in a dropped bit opens none. One
    // pixel of a row of equal pixels is changed, at every place.
    const uint32_t width = 27;  // three blocks of 8 after the first pixel, and the last ones
    for (const ByteDepth& depth : kByteDepths) {
        for (unsigned bit = 0; bit < 8 * depth.bytes; ++bit) {
            for (uint32_t base : {0u, ~0u}) {
                for (uint32_t at = 0; at < width; ++at) {
                    std::vector<uint32_t> raws(width, base);
                    raws[at] ^= 1u << bit;
                    std::vector<int> values;
                    for (uint32_t raw : raws) values.push_back(depth.value(raw));
                    SCOPED_TRACE(::testing::Message() << depth.name << " bits, bit " << bit << " of pixel " << at
                                                      << " flipped, the others " << std::hex << base);
                    ASSERT_EQ(EncodeRow(depth.encode, RowOf(depth, raws), static_cast<uint16_t>(width)),
                              ReferenceRuns(values));
                }
            }
        }
    }
}

TEST(encode_bitmap, RowsAreNeverJoined) {
    // Every row opens its own run, even when it starts with the colour the row
    // before ended with.
    struct Case {
        uint32_t width, height;
        Runs rowRuns;
    };
    const Case cases[] = {
        {1, 5, {{1, 0xF804}}},
        {2, 3, {{2, 0xF804}}},
        {300, 2, {{255, 0xF804}, {45, 0xF804}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const size_t stride = StrideOf(8, c.width);
        Bytes pixels(stride * c.height, 0xEE);  // fill garbage
        for (uint32_t r = 0; r < c.height; ++r)
            std::fill_n(pixels.begin() + r * stride, c.width, uint8_t{4});
        RunImage image;
        ImageGuard guard{&image};
        ASSERT_TRUE(Encode(&image, MakeBmp(8, c.width, c.height, IndexPalette(8), pixels)));
        EXPECT_EQ(RunsOf(image), Repeat(c.rowRuns, static_cast<int>(c.height)));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
}

TEST(encode_bitmap, PaletteDuplicatesStayTwoRuns) {
    // Entries 1 and 2 are both pure red: indices 1 1 2 2 give two runs of red.
    Bytes palette(64, 0);
    palette[4 * 1 + 2] = 0xFF;
    palette[4 * 2 + 2] = 0xFF;
    palette[4 * 3 + 0] = 0xFF;  // entry 3 pure blue
    RunImage image;
    ImageGuard guard{&image};
    ASSERT_TRUE(Encode(&image, MakeBmp(4, 6, 1, palette, FromHex("11 22 33 00"))));
    EXPECT_EQ(RunsOf(image), (Runs{{2, 0xF800}, {2, 0xF800}, {2, 0x001F}}));
}

TEST(encode_bitmap, PaletteEntriesUseTheColourRule) {
    // The fourth byte of an entry is ignored; the low bits of each channel drop.
    Bytes palette = FromHex("0A 14 1E FF  FF FF FF 00");
    RunImage image;
    ImageGuard guard{&image};
    ASSERT_TRUE(Encode(&image, MakeBmp(1, 3, 1, palette, FromHex("40 00 00 00"))));
    EXPECT_EQ(RunsOf(image), (Runs{{1, 0x18A1}, {1, 0xFFFF}, {1, 0x18A1}}));
}

TEST(encode_bitmap, FieldsOutsideTheReadSetDontMatter) {
    // File size, planes, image size, resolution and important colours may say
    // anything.
    const Bytes plain = MakeBmp(8, 3, 2, IndexPalette(8), FromHex("01 02 03 00  04 04 04 00"));
    RunImage expected;
    ImageGuard g1{&expected};
    ASSERT_TRUE(Encode(&expected, plain));
    ASSERT_EQ(RunsOf(expected), (Runs{{1, 0xF801}, {1, 0xF802}, {1, 0xF803}, {3, 0xF804}}));

    Bytes odd = plain;
    PutU32(odd.data() + 2, 12);           // file size
    PutU16(odd.data() + 26, 7);           // planes
    PutU32(odd.data() + 34, 0xFFFFFFFF);  // image size
    PutU32(odd.data() + 38, 0x12345678);  // resolutions
    PutU32(odd.data() + 42, 0x9ABCDEF0);
    PutU32(odd.data() + 50, 1);           // important colours
    RunImage image;
    ImageGuard g2{&image};
    ASSERT_TRUE(Encode(&image, odd));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(RunsOf(image), RunsOf(expected));
}

TEST(encode_bitmap, ResultFields) {
    // reserved 0 and flags 7 whatever the image held; runCount counts the runs.
    RunImage image;
    image.reserved = 5;
    image.flags = 0x100;
    image.runCount = 77;
    ImageGuard guard{&image};
    ASSERT_TRUE(Encode(&image, MakeBmp(24, 2, 1, {}, FromHex("00 00 FF 00 00 FF 00 00"))));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.reserved, 0);
    EXPECT_EQ(image.flags, 7);
    EXPECT_EQ(image.runCount, 1u);
    EXPECT_EQ(RunsOf(image), (Runs{{2, 0xF800}}));
}

TEST(encode_bitmap, NoPixelsGivesNoRuns) {
    // Height 0, and width 0 with rows (which then have no pixels): true, no runs.
    struct Case {
        uint16_t bits;
        uint32_t width, height;
    };
    const Case cases[] = {{24, 5, 0}, {8, 5, 0}, {1, 1, 0}, {24, 0, 3}, {8, 0, 65535}, {32, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.width << " x " << c.height);
        RunImage image;
        ImageGuard guard{&image};
        ASSERT_TRUE(Encode(&image, MakeBmp(c.bits, c.width, c.height, IndexPalette(c.bits), {})));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.flags, 7);
        EXPECT_EQ(image.runCount, 0u);
        EXPECT_EQ(image.runs, nullptr);
    }
}

TEST(encode_bitmap, RefusalsLeaveTheImageUntouched) {
    struct Case {
        const char* name;
        size_t at;        // where to put `value`
        uint32_t value;
        int size;         // its width in bytes
        CodecError why;
    };
    const Case cases[] = {
        {"signature BN", 1, 'N', 1, CodecError::NotBmp},
        {"signature AM", 0, 'A', 1, CodecError::NotBmp},
        {"signature MB", 0, 0x424D, 2, CodecError::NotBmp},
        {"ZRV magic", 0, 0x504D, 2, CodecError::NotBmp},
        {"first reserved word 1", 6, 1, 2, CodecError::BadBmpHeader},
        {"first reserved word 0x100", 6, 0x100, 2, CodecError::BadBmpHeader},
        {"second reserved word 1", 8, 1, 2, CodecError::BadBmpHeader},
        {"second reserved word 0x8000", 8, 0x8000, 2, CodecError::BadBmpHeader},
        {"compression 1 (8-bit RLE)", 30, 1, 4, CodecError::Compressed},
        {"compression 2 (4-bit RLE)", 30, 2, 4, CodecError::Compressed},
        {"compression 3 (bit fields)", 30, 3, 4, CodecError::Compressed},
        {"compression 0x01000000", 30, 0x01000000, 4, CodecError::Compressed},
        {"depth 0", 28, 0, 2, CodecError::UnsupportedDepth},
        {"depth 2", 28, 2, 2, CodecError::UnsupportedDepth},
        {"depth 15", 28, 15, 2, CodecError::UnsupportedDepth},
        {"depth 64", 28, 64, 2, CodecError::Depth64},
        {"depth 24 + 256", 28, 24 + 256, 2, CodecError::UnsupportedDepth},
    };
    const Bytes good = MakeBmp(24, 2, 2, {}, Bytes(16, 0x33));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        for (int i = 0; i < c.size; ++i) file[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
        RunImage image;
        image.width = 11;
        image.height = 12;
        image.reserved = 13;
        image.flags = 14;
        image.runCount = 15;
        CodecError why = CodecError::None;
        EXPECT_FALSE(Encode(&image, file, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(image.width, 11);
        EXPECT_EQ(image.height, 12);
        EXPECT_EQ(image.reserved, 13);
        EXPECT_EQ(image.flags, 14);
        EXPECT_EQ(image.runCount, 15u);
        EXPECT_EQ(image.runs, nullptr);
    }
}

TEST(encode_bitmap, ChecksInTheirOrder) {
    // The first failing test names the refusal: reserved before compression before depth.
    Bytes file = MakeBmp(24, 1, 1, {}, Bytes(4, 0));
    PutU16(file.data() + 28, 2);
    PutU32(file.data() + 30, 1);
    CodecError why = CodecError::None;
    RunImage image;
    EXPECT_FALSE(Encode(&image, file, &why));
    EXPECT_EQ(why, CodecError::Compressed);
    PutU16(file.data() + 8, 1);
    EXPECT_FALSE(Encode(&image, file, &why));
    EXPECT_EQ(why, CodecError::BadBmpHeader);
    EXPECT_EQ(image.runs, nullptr);
}

TEST(encode_bitmap, NoBytesRefused) {
    RunImage image;
    image.width = 3;
    EXPECT_FALSE(EncodeBitmap(&image, nullptr, 0));
    const uint8_t one = 0x42;
    EXPECT_FALSE(EncodeBitmap(&image, &one, 0));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.runs, nullptr);
}

TEST(encode_bitmap, TruncatedFilesRefusedWithoutReadingPastTheEnd) {
    // A 3 x 2 bitmap at every depth, cut short of its header, its palette, its first
    // row, the fill of its last row: all refused, only the whole file accepted.
    for (const DepthInfo& depth : kDepths) {
        const size_t stride = StrideOf(depth.bits, 3);
        const Bytes file = MakeBmp(depth.bits, 3, 2, IndexPalette(depth.bits), Bytes(2 * stride, 0x11));
        const size_t rowsStart = 54 + 4 * PaletteEntriesOf(depth.bits);
        ASSERT_EQ(file.size(), rowsStart + 2 * stride);
        const size_t cuts[] = {1, 2, 6, 29, 30, 53, 54, 55, rowsStart - 1, rowsStart, rowsStart + 1,
                               rowsStart + stride, file.size() - 1};
        for (size_t cut : cuts) {
            SCOPED_TRACE(::testing::Message() << depth.bits << " bits, " << cut << " of " << file.size() << " bytes");
            RunImage image;
            CodecError why = CodecError::None;
            EXPECT_FALSE(Encode(&image, file, cut, &why));
            if (cut >= 54) {
                EXPECT_EQ(why, CodecError::Truncated);
            }
            EXPECT_EQ(image.width, 0);
            EXPECT_EQ(image.runs, nullptr);
        }
        RunImage image;
        ImageGuard guard{&image};
        EXPECT_TRUE(Encode(&image, file)) << depth.bits << " bits";
    }
}

TEST(encode_bitmap, HugeHeaderInATinyFileRefused) {
    // 65535 x 65535 at 32 bits announced in 54 bytes: refused before any allocation
    // (which would be 12 GiB of runs).
    Bytes file = MakeBmp(32, 65535, 65535, {}, {});
    RunImage image;
    CodecError why = CodecError::None;
    EXPECT_FALSE(Encode(&image, file, &why));
    EXPECT_EQ(why, CodecError::Truncated);
    EXPECT_EQ(image.runs, nullptr);
}

TEST(map_palette_runs, MapsIndicesAndKeepsCounts) {
    const Bytes palette = FromHex("00 00 00 00  FF 00 00 00  00 FF 00 00  00 00 FF 00");
    RunImage image = MakeImage(10, 1, 7, {{255, 3}, {1, 0}, {0, 2}, {7, 1}, {2, 1}});
    ImageGuard guard{&image};
    MapPaletteRuns(&image, palette.data(), 4);
    EXPECT_EQ(RunsOf(image), (Runs{{255, 0xF800}, {1, 0}, {0, 0x07E0}, {7, 0x001F}, {2, 0x001F}}));
}

TEST(map_palette_runs, NoPaletteOrTooManyEntriesChangeNothing) {
    const Bytes palette(4 * 257, 0xFF);
    RunImage image = MakeImage(3, 1, 7, {{1, 0}, {2, 1}});
    ImageGuard guard{&image};
    MapPaletteRuns(&image, nullptr, 2);
    EXPECT_EQ(RunsOf(image), (Runs{{1, 0}, {2, 1}}));
    MapPaletteRuns(&image, palette.data(), 257);
    EXPECT_EQ(RunsOf(image), (Runs{{1, 0}, {2, 1}}));
}
