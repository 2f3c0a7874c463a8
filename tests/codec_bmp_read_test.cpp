// BMP variants through EncodeBitmap: header versions, palettes, the pixel-array offset,
// top-down rows, bit fields, RLE, and the refusals with their reasons. Every file is
// built here byte by byte and lies at the end of an exact-size heap block, so the
// address sanitizer reports any read past the bytes given.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <ostream>

#include "codec/bmp_encode.h"
#include "codec/bmp_read.h"
#include "codec/bmp_rle.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_file.h"
#include "codec_test_support.h"

using namespace vorlix;

// gtest looks PrintTo up beside the type it prints.
namespace vorlix {
static void PrintTo(CodecError error, std::ostream* out) { *out << DescribeCodecError(error); }
}  // namespace vorlix

namespace {

// A BMP file by its fields. Masks go to offset 54: inside a header of 52 bytes or
// more, right behind a shorter one.
struct BmpRecipe {
    uint32_t headerSize = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> masks;
    Bytes palette;  // entries as they stand: 4 bytes, 3 for a 12-byte header
    Bytes gap;      // between the palette and the rows (a colour profile, say)
    Bytes pixels;   // rows with their fill, or RLE data
    std::optional<uint32_t> offset;  // pixel-array offset; by default where `pixels` start
};

Bytes Build(const BmpRecipe& s) {
    // Header sizes no writer uses get 40 bytes of room, so the fields still fit.
    Bytes f(14 + (s.headerSize < 16 && s.headerSize != 12 ? 40 : s.headerSize), 0);
    f[0] = 'B';
    f[1] = 'M';
    PutU32(&f[14], s.headerSize);
    if (s.headerSize == 12) {
        PutU16(&f[18], static_cast<uint16_t>(s.width));
        PutU16(&f[20], static_cast<uint16_t>(s.height));
        PutU16(&f[22], 1);
        PutU16(&f[24], s.bits);
    } else {
        PutU32(&f[18], static_cast<uint32_t>(s.width));
        PutU32(&f[22], static_cast<uint32_t>(s.height));
        PutU16(&f[26], 1);
        PutU16(&f[28], s.bits);
        if (s.headerSize >= 20) PutU32(&f[30], s.compression);
        if (s.headerSize >= 36) PutU32(&f[46], s.coloursUsed);
    }
    for (size_t i = 0; i < s.masks.size(); ++i) {
        if (s.headerSize >= 52) {
            PutU32(&f[54 + 4 * i], s.masks[i]);
        } else {
            f.resize(f.size() + 4);
            PutU32(&f[f.size() - 4], s.masks[i]);
        }
    }
    f.insert(f.end(), s.palette.begin(), s.palette.end());
    f.insert(f.end(), s.gap.begin(), s.gap.end());
    PutU32(&f[10], s.offset ? *s.offset : static_cast<uint32_t>(f.size()));
    f.insert(f.end(), s.pixels.begin(), s.pixels.end());
    PutU32(&f[2], static_cast<uint32_t>(f.size()));
    return f;
}

struct Outcome {
    bool ok = false;
    CodecError why = CodecError::None;
    Runs runs;
};

Outcome EncodeFile(const Bytes& file) {
    auto copy = ExactCopy(file, file.size());
    RunImage image;
    ImageGuard guard{&image};
    Outcome out;
    out.ok = EncodeBitmap(&image, copy.get(), file.size(), &out.why);
    if (out.ok) {
        EXPECT_EQ(image.flags, 7);
        out.runs = RunsOf(image);
    } else {
        EXPECT_EQ(image.runs, nullptr);
        EXPECT_EQ(image.width, 0);
    }
    return out;
}

// ---- One picture in every variant ---------------------------------------------------
//
// 3 x 2 pixels. Bottom row: red, red, blue; top row: white, black, green. Palette
// index k is colour k of this list:
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0, kGreen = 0x00FF00;
const uint32_t kColours[] = {kRed, kBlue, kWhite, kBlack, kGreen};
const int kBottom[] = {0, 0, 1}, kTop[] = {2, 3, 4};
// Its runs, bottom row first, whatever the variant.
const Runs kPictureRuns = {{2, 0xF800}, {1, 0x001F}, {1, 0xFFFF}, {1, 0x0000}, {1, 0x07E0}};

Bytes Palette(int entryBytes, int entries = 5) {
    Bytes p;
    for (int k = 0; k < entries; ++k) {
        const uint32_t c = k < 5 ? kColours[k] : 0x123456;
        p.push_back(static_cast<uint8_t>(c));
        p.push_back(static_cast<uint8_t>(c >> 8));
        p.push_back(static_cast<uint8_t>(c >> 16));
        if (entryBytes == 4) p.push_back(0);
    }
    return p;
}

// The two rows in stored order, each made by `row` and filled to 4 bytes.
template <typename Row>
Bytes Rows(bool topDown, Row row) {
    Bytes out;
    for (const int* indices : {topDown ? kTop : kBottom, topDown ? kBottom : kTop}) {
        Bytes r = row(indices);
        r.resize((r.size() + 3) / 4 * 4, 0xEE);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

Bytes Index8Rows(bool topDown = false) {
    return Rows(topDown, [](const int* i) { return Bytes{uint8_t(i[0]), uint8_t(i[1]), uint8_t(i[2])}; });
}
Bytes Index4Rows() {
    return Rows(false, [](const int* i) { return Bytes{uint8_t(i[0] << 4 | i[1]), uint8_t(i[2] << 4 | 0xF)}; });
}
Bytes Bgr24Rows(bool topDown = false) {
    return Rows(topDown, [](const int* i) {
        Bytes r;
        for (int k = 0; k < 3; ++k)
            for (int b = 0; b < 3; ++b) r.push_back(static_cast<uint8_t>(kColours[i[k]] >> (8 * b)));
        return r;
    });
}
// Words of `bytes` bytes a pixel: each colour's channels (8 bits each) placed by
// `pack`, with `extra` bits (alpha, unused) set as a writer may leave them.
template <typename Pack>
Bytes WordRows(int bytes, Pack pack, bool topDown = false) {
    return Rows(topDown, [bytes, pack](const int* i) {
        Bytes r;
        for (int k = 0; k < 3; ++k) {
            const uint32_t c = kColours[i[k]];
            const uint32_t w = pack(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
            for (int b = 0; b < bytes; ++b) r.push_back(static_cast<uint8_t>(w >> (8 * b)));
        }
        return r;
    });
}

// RLE8: bottom row as runs, top row as an absolute run with its pad byte.
const Bytes kRle8 = FromHex("02 00 01 01 00 00 | 00 03 02 03 04 00 | 00 00 | 00 01");
// RLE4: runs, then an absolute run of 3 nibbles in 2 bytes (no pad).
const Bytes kRle4 = FromHex("02 00 01 10 00 00 | 00 03 23 40 | 00 01");

struct Variant {
    const char* name;
    BmpRecipe recipe;
};

std::vector<Variant> Variants() {
    const auto p4 = Palette(4), p3 = Palette(3);
    auto w565 = [](uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; };
    auto w4444 = [](uint32_t r, uint32_t g, uint32_t b) { return 0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; };
    auto rgba = [](uint32_t r, uint32_t g, uint32_t b) { return r << 24 | g << 16 | b << 8 | 0x7F; };
    auto w1010 = [](uint32_t r, uint32_t g, uint32_t b) {
        return 0xC0000000 | (r << 2 | r >> 6) << 20 | (g << 2 | g >> 6) << 10 | (b << 2 | b >> 6);
    };
    auto bgra = [](uint32_t r, uint32_t g, uint32_t b) { return 0x55000000 | r << 16 | g << 8 | b; };
    return {
        {"V3 (40) 24-bit", {.width = 3, .height = 2, .pixels = Bgr24Rows()}},
        {"V3 with masks (52) 24-bit", {.headerSize = 52, .width = 3, .height = 2, .pixels = Bgr24Rows()}},
        {"V3 with alpha mask (56) 24-bit", {.headerSize = 56, .width = 3, .height = 2, .pixels = Bgr24Rows()}},
        {"V4 (108) 24-bit", {.headerSize = 108, .width = 3, .height = 2, .pixels = Bgr24Rows()}},
        {"V5 (124) 24-bit, a profile before the rows",
         {.headerSize = 124, .width = 3, .height = 2, .gap = Bytes(20, 0xAB), .pixels = Bgr24Rows()}},
        {"V5 8-bit, 5 colours used",
         {.headerSize = 124, .width = 3, .height = 2, .bits = 8, .coloursUsed = 5, .palette = p4, .pixels = Index8Rows()}},
        {"V3 24-bit carrying an unused palette",
         {.width = 3, .height = 2, .coloursUsed = 5, .palette = p4, .pixels = Bgr24Rows()}},
        {"V3 8-bit, 5 colours used",
         {.width = 3, .height = 2, .bits = 8, .coloursUsed = 5, .palette = p4, .pixels = Index8Rows()}},
        {"V3 4-bit, 5 colours used",
         {.width = 3, .height = 2, .bits = 4, .coloursUsed = 5, .palette = p4, .pixels = Index4Rows()}},
        {"V3 8-bit, offset 0: rows behind the 5 entries",
         {.width = 3, .height = 2, .bits = 8, .coloursUsed = 5, .palette = p4, .pixels = Index8Rows(), .offset = 0}},
        {"OS/2 1.x (12) 8-bit, 3-byte entries, rows at the offset",
         {.headerSize = 12, .width = 3, .height = 2, .bits = 8, .palette = p3, .pixels = Index8Rows()}},
        {"OS/2 1.x 24-bit", {.headerSize = 12, .width = 3, .height = 2, .pixels = Bgr24Rows()}},
        {"OS/2 2.x (16) 24-bit", {.headerSize = 16, .width = 3, .height = 2, .pixels = Bgr24Rows()}},
        {"OS/2 2.x (64) 8-bit", {.headerSize = 64, .width = 3, .height = 2, .bits = 8, .coloursUsed = 5,
                                 .palette = p4, .pixels = Index8Rows()}},
        {"top-down 24-bit", {.width = 3, .height = -2, .pixels = Bgr24Rows(true)}},
        {"top-down V5 8-bit", {.headerSize = 124, .width = 3, .height = -2, .bits = 8, .coloursUsed = 5,
                               .palette = p4, .pixels = Index8Rows(true)}},
        {"bit fields 565 behind a 40-byte header",
         {.width = 3, .height = 2, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
          .pixels = WordRows(2, w565)}},
        {"bit fields 565, top-down, V5",
         {.headerSize = 124, .width = 3, .height = -2, .bits = 16, .compression = 3,
          .masks = {0xF800, 0x07E0, 0x001F, 0}, .pixels = WordRows(2, w565, true)}},
        {"bit fields 4444 with alpha (56)",
         {.headerSize = 56, .width = 3, .height = 2, .bits = 16, .compression = 3,
          .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}, .pixels = WordRows(2, w4444)}},
        {"alpha bit fields (6) 4444 behind a 40-byte header",
         {.width = 3, .height = 2, .bits = 16, .compression = 6, .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
          .pixels = WordRows(2, w4444)}},
        {"bit fields 32-bit RGBA byte order",
         {.headerSize = 108, .width = 3, .height = 2, .bits = 32, .compression = 3,
          .masks = {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, .pixels = WordRows(4, rgba)}},
        {"bit fields 32-bit 10-10-10",
         {.width = 3, .height = 2, .bits = 32, .compression = 3, .masks = {0x3FF00000, 0xFFC00, 0x3FF},
          .pixels = WordRows(4, w1010)}},
        {"bit fields 32-bit BGRA, alpha ignored",
         {.headerSize = 124, .width = 3, .height = 2, .bits = 32, .compression = 3,
          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = WordRows(4, bgra)}},
        {"RLE8", {.width = 3, .height = 2, .bits = 8, .compression = 1, .coloursUsed = 5, .palette = p4,
                  .pixels = kRle8}},
        {"RLE8 in a V5 file", {.headerSize = 124, .width = 3, .height = 2, .bits = 8, .compression = 1,
                               .palette = Palette(4, 256), .pixels = kRle8}},
        {"RLE4", {.width = 3, .height = 2, .bits = 4, .compression = 2, .coloursUsed = 5, .palette = p4,
                  .pixels = kRle4}},
        {"RLE8 top-down", {.width = 3, .height = -2, .bits = 8, .compression = 1, .coloursUsed = 5, .palette = p4,
                           .pixels = FromHex("00 03 02 03 04 00 00 00 02 00 01 01 00 01")}},
    };
}

}  // namespace

TEST(bmp_read, OnePictureInEveryVariant) {
    for (const Variant& v : Variants()) {
        SCOPED_TRACE(v.name);
        const Outcome out = EncodeFile(Build(v.recipe));
        ASSERT_TRUE(out.ok) << DescribeCodecError(out.why);
        EXPECT_EQ(out.runs, kPictureRuns);
    }
}

TEST(bmp_read, ClassicFilesGiveTheSameBytesAsBefore) {
    // A 40-byte header, offset 54 + palette, colours-used 0: read exactly as the fixed
    // layout always read it (rows behind 2^bits entries).
    const Bytes palette = Palette(4, 256);
    Bytes file = MakeBmp(8, 3, 2, palette, Index8Rows());
    PutU32(&file[46], 0);
    const Outcome out = EncodeFile(file);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.runs, kPictureRuns);
}

TEST(bmp_read, SixteenBitMasks555AreThePlainSixteenBitRule) {
    // Bit fields 0x7C00/0x03E0/0x001F give what the plain 16-bit file gives: green's
    // low bit takes blue's top bit (0x001F gives 0x003F).
    const Bytes words = FromHex("1F 00 E0 03 00 7C 00 00  FF 7F 10 00 34 92 00 00");
    const Outcome plain = EncodeFile(Build({.width = 3, .height = 2, .bits = 16, .pixels = words}));
    const Outcome masked = EncodeFile(Build({.width = 3, .height = 2, .bits = 16, .compression = 3,
                                             .masks = {0x7C00, 0x03E0, 0x001F}, .pixels = words}));
    ASSERT_TRUE(plain.ok);
    ASSERT_TRUE(masked.ok);
    EXPECT_EQ(plain.runs, (Runs{{1, 0x003F}, {1, 0x07C0}, {1, 0xF800}, {1, 0xFFFF}, {1, 0x0030}, {1, 0x2474}}));
    EXPECT_EQ(masked.runs, plain.runs);
}

TEST(bmp_read, MaskedChannelsWidenByRepeatingTheirBits) {
    // 16-bit 3-3-2 (red 0xE0, green 0x1C, blue 0x03) and a missing green mask.
    struct Case {
        const char* name;
        std::vector<uint32_t> masks;
        uint16_t word;
        int value;
    };
    const Case cases[] = {
        // red 101 -> 10110110, green 011 -> 01101101, blue 10 -> 10101010
        {"3-3-2", {0xE0, 0x1C, 0x03}, 0xAE, (0xB6 & 0xF8) << 8 | (0x6D & 0xFC) << 3 | 0xAA >> 3},
        {"1-bit channels", {0x4, 0x2, 0x1}, 0x5, 0xF800 | 0x001F},
        {"no green mask", {0xF800, 0, 0x001F}, 0xFFFF, 0xF81F},
        {"12-bit red keeps its top 8", {0xFFF0, 0, 0}, 0xABC0, 0xA800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes row = {static_cast<uint8_t>(c.word), static_cast<uint8_t>(c.word >> 8), 0, 0};
        const Outcome out =
            EncodeFile(Build({.width = 1, .height = 1, .bits = 16, .compression = 3, .masks = c.masks, .pixels = row}));
        ASSERT_TRUE(out.ok) << DescribeCodecError(out.why);
        EXPECT_EQ(out.runs, (Runs{{1, c.value}}));
    }
}

TEST(bmp_read, PaletteEntriesAndMissingOnes) {
    // Indices without an entry are black; entries come from colours-used, the offset
    // cuts the palette where the rows begin.
    struct Case {
        const char* name;
        BmpRecipe recipe;
        Runs runs;
    };
    const Bytes rows = FromHex("00 01 04 07");  // 4 x 1 at 8 bits
    const Case cases[] = {
        {"2 entries: indices 4 and 7 black",
         {.width = 4, .height = 1, .bits = 8, .coloursUsed = 2, .palette = Palette(4, 2), .pixels = rows},
         {{1, 0xF800}, {1, 0x001F}, {1, 0}, {1, 0}}},
        {"colours-used above 2^bits means 2^bits",
         {.width = 4, .height = 1, .bits = 8, .coloursUsed = 1000, .palette = Palette(4, 256), .pixels = rows},
         {{1, 0xF800}, {1, 0x001F}, {1, 0x07E0}, {1, 0x11AA}}},
        {"offset inside the palette: 3 entries before it",
         {.width = 4, .height = 1, .bits = 8, .palette = Palette(4, 3), .pixels = rows},
         {{1, 0xF800}, {1, 0x001F}, {1, 0}, {1, 0}}},
        {"OS/2 1.x palette cut by the offset",
         {.headerSize = 12, .width = 4, .height = 1, .bits = 8, .palette = Palette(3, 5), .pixels = rows},
         {{1, 0xF800}, {1, 0x001F}, {1, 0x07E0}, {1, 0}}},
        {"1 bit, 1 entry: index 1 black",
         {.width = 3, .height = 1, .bits = 1, .coloursUsed = 1, .palette = FromHex("FF FF FF 00"),
          .pixels = FromHex("40 00 00 00")},
         {{1, 0xFFFF}, {1, 0}, {1, 0xFFFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = EncodeFile(Build(c.recipe));
        ASSERT_TRUE(out.ok) << DescribeCodecError(out.why);
        EXPECT_EQ(out.runs, c.runs);
    }
}

TEST(bmp_read, PixelArrayOffset) {
    // 8-bit file, 5 entries, colours-used 5: rows behind the palette (offset 74) or
    // wherever a usable offset says; 0, an offset into the headers and one past the
    // file mean "behind the palette".
    const BmpRecipe base = {.width = 3, .height = 2, .bits = 8, .coloursUsed = 5, .palette = Palette(4),
                          .gap = Bytes(8, 4), .pixels = Index8Rows()};
    struct Case {
        const char* name;
        std::optional<uint32_t> offset;
        bool rowsAtGap;  // the rows are read from the gap's bytes (all index 4)
    };
    const Case cases[] = {
        {"offset at the rows", std::nullopt, false},
        {"offset 0", 0u, true},
        {"offset inside the file header", 10u, true},
        {"offset inside the information header", 40u, true},
        {"offset past the end of the file", 5000u, true},
        {"offset 0xFFFFFFFF", 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpRecipe recipe = base;
        recipe.offset = c.offset;
        const Outcome out = EncodeFile(Build(recipe));
        ASSERT_TRUE(out.ok) << DescribeCodecError(out.why);
        // Rows read from the gap: its 8 bytes of index 4 make both rows green.
        const Runs green = {{3, 0x07E0}, {3, 0x07E0}};
        EXPECT_EQ(out.runs, c.rowsAtGap ? green : kPictureRuns);
    }
    // An offset that leaves too few bytes for the rows: truncated.
    BmpRecipe late = base;
    late.offset = static_cast<uint32_t>(Build(base).size() - 4);
    EXPECT_EQ(EncodeFile(Build(late)).why, CodecError::Truncated);
}

TEST(bmp_read, RleEscapes) {
    // 4 x 3 pictures; palette entry k has the pixel value k, so runs show indices.
    Bytes identity;
    for (int k = 0; k < 256; ++k) {
        const uint16_t v = static_cast<uint16_t>(k);  // blue = k's low 5 bits, green = next
        identity.push_back(static_cast<uint8_t>((v & 0x1F) << 3));
        identity.push_back(static_cast<uint8_t>(((v >> 5) & 0x3F) << 2));
        identity.push_back(0);
        identity.push_back(0);
    }
    struct Case {
        const char* name;
        uint16_t bits;
        const char* data;
        Runs runs;  // bottom row first
    };
    const Case cases[] = {
        {"runs and end of line", 8, "04 01 00 00 02 02 02 03 00 00 01 04 03 05 00 01",
         {{4, 1}, {2, 2}, {2, 3}, {1, 4}, {3, 5}}},
        {"early end of bitmap: the rest is index 0", 8, "01 07 00 01", {{1, 7}, {3, 0}, {4, 0}, {4, 0}}},
        {"delta right and down: skipped pixels 0", 8, "01 07 00 02 02 01 01 08 00 01",
         {{1, 7}, {3, 0}, {3, 0}, {1, 8}, {4, 0}}},
        {"absolute run of 3 with its pad, then 4 with none", 8, "00 03 01 02 03 00 00 00 00 04 05 06 07 08 00 01",
         {{1, 1}, {1, 2}, {1, 3}, {1, 0}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {4, 0}}},
        {"a run into the row's fill is cut at the row's end", 4, "06 99 00 00 00 01", {{4, 9}, {4, 0}, {4, 0}}},
        {"data ending with the picture complete", 8, "04 01 00 00 04 02 00 00 04 03", {{4, 1}, {4, 2}, {4, 3}}},
        {"end of line after the last row, then data stops", 8, "00 00 00 00 04 03 00 00", {{4, 0}, {4, 0}, {4, 3}}},
        {"RLE4 runs alternate their nibbles", 4, "03 12 00 00 04 AB 00 01",
         {{1, 1}, {1, 2}, {1, 1}, {1, 0}, {1, 10}, {1, 11}, {1, 10}, {1, 11}, {4, 0}}},
        {"RLE4 absolute run of 3 nibbles, 2 bytes, no pad", 4, "00 03 12 30 00 01", {{1, 1}, {1, 2}, {1, 3}, {1, 0}, {4, 0}, {4, 0}}},
        {"RLE4 absolute run of 5 nibbles, 3 bytes and a pad", 4, "00 05 12 34 5F 00 00 01",
         {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {4, 0}, {4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes palette(identity.begin(), identity.begin() + (4 << c.bits));
        const Outcome out = EncodeFile(Build({.width = 4, .height = 3, .bits = c.bits,
                                              .compression = c.bits == 8 ? 1u : 2u, .palette = palette,
                                              .pixels = FromHex(c.data)}));
        ASSERT_TRUE(out.ok) << DescribeCodecError(out.why);
        EXPECT_EQ(out.runs, c.runs);
    }
}

TEST(bmp_read, Refusals) {
    struct Case {
        const char* name;
        BmpRecipe recipe;
        CodecError why;
    };
    const Bytes rows24 = Bgr24Rows();
    const Case cases[] = {
        {"header size 0", {.headerSize = 0}, CodecError::BadHeaderSize},
        {"header size 13", {.headerSize = 13}, CodecError::BadHeaderSize},
        {"header size 100", {.headerSize = 100}, CodecError::BadHeaderSize},
        {"header size 200", {.headerSize = 200}, CodecError::BadHeaderSize},
        {"JPEG inside", {.width = 3, .height = 2, .bits = 0, .compression = 4, .pixels = Bytes(16, 0xFF)},
         CodecError::JpegInBmp},
        {"PNG inside", {.width = 3, .height = 2, .bits = 0, .compression = 5, .pixels = Bytes(16, 0x89)},
         CodecError::PngInBmp},
        {"Huffman 1D (compression 3 at 1 bit)", {.width = 3, .height = 2, .bits = 1, .compression = 3},
         CodecError::HuffmanBmp},
        {"OS/2 2.x Huffman", {.headerSize = 64, .width = 3, .height = 2, .bits = 1, .compression = 3},
         CodecError::HuffmanBmp},
        {"RLE24", {.width = 3, .height = 2, .bits = 24, .compression = 4}, CodecError::Rle24Bmp},
        {"OS/2 2.x RLE24", {.headerSize = 64, .width = 3, .height = 2, .bits = 24, .compression = 4},
         CodecError::Rle24Bmp},
        {"64 bits", {.width = 3, .height = 2, .bits = 64, .pixels = Bytes(48, 0)}, CodecError::Depth64},
        {"2 bits", {.width = 3, .height = 2, .bits = 2, .pixels = Bytes(8, 0)}, CodecError::UnsupportedDepth},
        {"RLE8 at 4 bits", {.width = 3, .height = 2, .bits = 4, .compression = 1}, CodecError::Compressed},
        {"RLE4 at 8 bits", {.width = 3, .height = 2, .bits = 8, .compression = 2}, CodecError::Compressed},
        {"bit fields at 24 bits", {.width = 3, .height = 2, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}},
         CodecError::Compressed},
        {"compression 7", {.width = 3, .height = 2, .compression = 7, .pixels = rows24}, CodecError::Compressed},
        {"CMYK (compression 11)", {.width = 3, .height = 2, .compression = 11}, CodecError::Compressed},
        {"mask with a gap", {.width = 3, .height = 2, .bits = 16, .compression = 3, .masks = {0xF0F0, 0x0F00, 0x000F}},
         CodecError::BadBitFields},
        {"mask beyond 16 bits", {.width = 3, .height = 2, .bits = 16, .compression = 3,
                                 .masks = {0xF80000, 0x07E0, 0x001F}}, CodecError::BadBitFields},
        {"negative width", {.width = -3, .height = 2, .pixels = rows24}, CodecError::NegativeWidth},
        {"width 65536", {.width = 65536, .height = 1}, CodecError::TooLargeForZrv},
        {"height 65536", {.width = 1, .height = 65536}, CodecError::TooLargeForZrv},
        {"top-down height -65536", {.width = 1, .height = -65536}, CodecError::TooLargeForZrv},
        {"height INT_MIN", {.width = 1, .height = INT_MIN}, CodecError::TooLargeForZrv},
        {"width INT_MAX", {.width = INT_MAX, .height = 1}, CodecError::TooLargeForZrv},
        {"rows cut short", {.width = 3, .height = 2, .pixels = Bytes(rows24.begin(), rows24.end() - 1)},
         CodecError::Truncated},
        {"masks missing behind a 40-byte header", {.width = 3, .height = 2, .bits = 16, .compression = 3,
                                                   .masks = {0xF800}}, CodecError::Truncated},
        {"palette cut short", {.width = 3, .height = 2, .bits = 8, .coloursUsed = 5, .palette = Palette(4, 4),
                               .offset = 0}, CodecError::Truncated},
        {"RLE8 run past the row's fill", {.width = 3, .height = 2, .bits = 8, .compression = 1,
                                          .pixels = FromHex("05 01 00 01")}, CodecError::DamagedRle},
        {"RLE4 run past the row's fill", {.width = 3, .height = 2, .bits = 4, .compression = 2,
                                          .pixels = FromHex("09 11 00 01")}, CodecError::DamagedRle},
        {"RLE8 absolute run past the row's fill", {.width = 3, .height = 2, .bits = 8, .compression = 1,
                                                   .pixels = FromHex("01 00 00 04 01 02 03 04 00 01")},
         CodecError::DamagedRle},
        {"RLE8 delta right out of the row", {.width = 3, .height = 2, .bits = 8, .compression = 1,
                                             .pixels = FromHex("00 02 05 00 00 01")}, CodecError::DamagedRle},
        {"RLE8 delta below the last row", {.width = 3, .height = 2, .bits = 8, .compression = 1,
                                           .pixels = FromHex("00 02 00 02 00 01")}, CodecError::DamagedRle},
        {"RLE8 pixels behind the last row", {.width = 3, .height = 1, .bits = 8, .compression = 1,
                                             .pixels = FromHex("03 01 00 00 01 01 00 01")}, CodecError::DamagedRle},
        {"RLE8 data ends in the first row", {.width = 3, .height = 2, .bits = 8, .compression = 1,
                                             .pixels = FromHex("02 01")}, CodecError::DamagedRle},
        {"RLE8 data ends inside an absolute run", {.width = 3, .height = 1, .bits = 8, .compression = 1,
                                                   .pixels = FromHex("00 03 01 02")}, CodecError::DamagedRle},
        {"RLE8 data ends inside a delta", {.width = 3, .height = 2, .bits = 8, .compression = 1,
                                           .pixels = FromHex("00 02 01")}, CodecError::DamagedRle},
        {"RLE8 no data", {.width = 3, .height = 2, .bits = 8, .compression = 1}, CodecError::DamagedRle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = EncodeFile(Build(c.recipe));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.why, c.why);
    }
}

TEST(bmp_read, HeaderCutShortIsTruncated) {
    // Every cut inside a V5 header, its masks or its palette: truncated, never a
    // read past the end (the buffer is exact).
    const Bytes file = Build({.headerSize = 124, .width = 3, .height = 2, .bits = 8, .coloursUsed = 5,
                              .palette = Palette(4), .pixels = Index8Rows()});
    for (size_t cut = 10; cut < file.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Outcome out = EncodeFile(Bytes(file.begin(), file.begin() + cut));
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.why, CodecError::Truncated);
    }
}

TEST(bmp_read, LayoutFromTheFirstBytesOnly) {
    // The layout of a file of 300 x 2 8-bit pixels read from its first kBmpLayoutBytes
    // equals the one read from the whole file, and the rows' place is checked
    // against the file's size, not against the bytes given.
    const Bytes file = Build({.headerSize = 124, .width = 300, .height = -2, .bits = 8, .palette = Palette(4, 256),
                              .pixels = Bytes(600, 7)});
    ASSERT_GT(file.size(), kBmpLayoutBytes);
    BmpLayout whole, head;
    ASSERT_TRUE(ReadBmpLayout(file.data(), file.size(), file.size(), &whole));
    auto first = ExactCopy(file, kBmpLayoutBytes);
    ASSERT_TRUE(ReadBmpLayout(first.get(), kBmpLayoutBytes, file.size(), &head));
    EXPECT_EQ(head.width, 300);
    EXPECT_EQ(head.height, 2);
    EXPECT_TRUE(head.topDown);
    EXPECT_EQ(head.rows, BmpRows::Index8);
    EXPECT_EQ(head.rowsStart, 14u + 124 + 1024);
    EXPECT_EQ(head.stride, 300u);
    EXPECT_EQ(head.paletteEntries, 256u);
    EXPECT_EQ(std::vector<uint16_t>(head.colours, head.colours + 256),
              std::vector<uint16_t>(whole.colours, whole.colours + 256));
    CodecError why = CodecError::None;
    EXPECT_FALSE(ReadBmpLayout(first.get(), kBmpLayoutBytes, file.size() - 1, &head, &why));
    EXPECT_EQ(why, CodecError::Truncated);
}

namespace {

// Every row the decoder hands out, as text ("-" for a blank row), and how it ended.
std::string DecodeRows(const Bytes& data, uint8_t bits, uint32_t width, uint32_t height, size_t piece) {
    std::vector<uint8_t> row(width);
    RleDecoder decoder;
    StartRle(&decoder, bits, width, height, row.data());
    std::string out;
    size_t given = 0;
    auto copy = ExactCopy(data, data.size());
    const uint8_t* at = copy.get();
    for (;;) {
        const size_t end = std::min(data.size(), given + piece);
        const RleStatus status = NextRleRow(&decoder, &at, copy.get() + end, end == data.size());
        switch (status) {
            case RleStatus::Row:
                for (uint8_t index : row) out += "0123456789ABCDEF"[index & 0xF];
                out += ' ';
                break;
            case RleStatus::BlankRow: out += "- "; break;
            case RleStatus::NeedMore:
                EXPECT_EQ(at, copy.get() + end);
                given = end;
                break;
            case RleStatus::Done: return out + "done";
            case RleStatus::Damaged: return out + "damaged";
        }
    }
}

}  // namespace

TEST(rle_decoder, PiecesOfAnySizeGiveTheSameRows) {
    // Pictures 5 pixels wide; rows as hex digits, "-" for a blank row.
    struct Case {
        uint8_t bits;
        uint32_t height;
        const char* data;
        const char* rows;
    };
    const Case cases[] = {
        {8, 5, "02 05 00 03 01 02 03 00 00 00 00 02 01 02 01 09 00 01", "55123 - - 09000 - done"},
        {4, 2, "05 12 00 00 00 05 AB CD E0 00 00 00", "12121 ABCDE done"},
        {8, 2, "03 01 00 00 02 02 00 02 00 01", "11100 damaged"},      // delta past the last row
        {8, 5, "03 01 00 00 02 02 00 02 00 01 01 03", "11100 22000 damaged"},  // data stops in row 2
        {8, 2, "05 01 00 00 05 02", "11111 22222 done"},              // data stops, picture complete
        {8, 2, "05 01 00 00 04 02", "11111 damaged"},                 // data stops short
        {4, 2, "08 77 00 00 00 08 12 34 00 00 00 01", "77777 12340 done"},  // runs into the fill
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const Bytes data = FromHex(c.data);
        for (size_t piece : {data.size(), size_t{1}, size_t{2}, size_t{3}}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(DecodeRows(data, c.bits, 5, c.height, piece), c.rows);
        }
    }
}

// ---- The streaming encoder ----------------------------------------------------------
//
// EncodeBitmapStream must write exactly the ZRV file that EncodeBitmap and WriteZrv
// give, or refuse for the same reason, whether the source seeks (a file) or not (a
// pipe) and whether the sink seeks (the new file of a replacement) or not (standard
// output).

namespace {

struct ZrvOutcome {
    bool ok = false;
    CodecError why = CodecError::None;
    Bytes zrv;
};

ZrvOutcome WholeZrv(const Bytes& file) {
    auto copy = ExactCopy(file, file.size());
    RunImage image;
    ImageGuard guard{&image};
    ZrvOutcome out;
    out.ok = EncodeBitmap(&image, copy.get(), file.size(), &out.why);
    MemorySink sink;
    if (out.ok) out.ok = WriteZrv(sink, &image, &out.why);
    if (out.ok) out.zrv.assign(sink.data(), sink.data() + sink.size());
    return out;
}

struct StreamWay {
    const char* name;
    bool pipe;       // the source can't seek and tells no size
    bool straight;   // the sink can't seek
};
constexpr StreamWay kStreamWays[] = {
    {"file to file", false, false},
    {"file to standard output", false, true},
    {"pipe to file", true, false},
    {"pipe to standard output", true, true},
};

ZrvOutcome StreamZrv(const Bytes& file, const StreamWay& way = kStreamWays[0]) {
    auto copy = ExactCopy(file, file.size());
    MemorySource memory(copy.get(), file.size());
    MemorySource pipe(copy.get(), file.size(), false);
    MemorySink sink(UINT64_MAX, !way.straight);
    ZrvOutcome out;
    out.ok = EncodeBitmapStream(way.pipe ? static_cast<ByteSource&>(pipe) : memory, sink, &out.why);
    if (out.ok) out.zrv.assign(sink.data(), sink.data() + sink.size());
    return out;
}

void ExpectSameZrv(const Bytes& file) {
    const ZrvOutcome whole = WholeZrv(file);
    for (const StreamWay& way : kStreamWays) {
        SCOPED_TRACE(way.name);
        const ZrvOutcome stream = StreamZrv(file, way);
        ASSERT_EQ(stream.ok, whole.ok) << DescribeCodecError(stream.ok ? whole.why : stream.why);
        EXPECT_EQ(stream.why, whole.why);
        EXPECT_TRUE(stream.zrv == whole.zrv) << "the streamed file differs (" << stream.zrv.size() << " against "
                                             << whole.zrv.size() << " bytes)";
    }
}

// A picture of random pixels with runs among them (each byte repeats the one before
// it half of the time), fill bytes random too, and a random palette for 1, 4 and 8 bits.
Bytes RandomBmp(uint16_t bits, uint32_t width, uint32_t height, bool topDown, uint32_t salt) {
    uint32_t state = salt * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const size_t stride = (size_t{bits} * width + 31) / 32 * 4;
    Bytes pixels(stride * height);
    uint8_t last = 0;
    for (uint8_t& b : pixels) {
        const uint32_t r = next();
        if (r & 1) last = static_cast<uint8_t>(r >> 8);
        b = last;
    }
    Bytes palette;
    if (bits <= 8)
        for (uint32_t i = 0; i < (4u << bits); ++i) palette.push_back(static_cast<uint8_t>(next() >> 4));
    Bytes file = MakeBmp(bits, width, height, palette, pixels);
    if (topDown) PutU32(&file[22], static_cast<uint32_t>(-static_cast<int32_t>(height)));
    return file;
}

}  // namespace

TEST(bmp_stream, SameFileAsTheWholeEncoderInEveryVariantAndEveryCut) {
    // Every variant (RLE ones included), and every variant cut short at each length:
    // the same file or the same refusal.
    for (const Variant& v : Variants()) {
        SCOPED_TRACE(v.name);
        const Bytes file = Build(v.recipe);
        for (size_t size = 0; size <= file.size(); ++size) {
            SCOPED_TRACE(size);
            ExpectSameZrv(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)));
        }
    }
}

TEST(bmp_stream, RleEdgeCasesGiveTheSameFile) {
    // 5 x 3 pictures, RLE8 and RLE4, on the edges of the decoder: skipped pixels, runs
    // into the fill, early ends, data that stops with the picture complete, and damage.
    struct Case {
        uint16_t bits;
        const char* data;
    };
    const Case cases[] = {
        {8, "05 01 00 00 05 02 00 00 05 03 00 01"},           // whole rows of runs
        {8, "01 07 00 01"},                                   // end of bitmap early: index 0 behind
        {8, "00 01"},                                         // nothing but the end
        {8, "01 07 00 02 02 01 01 08 00 01"},                 // delta right and down
        {8, "00 02 00 02 02 09 00 01"},                       // delta straight to the last row
        {8, "00 03 01 02 03 00 00 00 00 05 05 06 07 08 09 00 00 01"},  // absolute runs, with and without pad
        {8, "08 05 00 00 00 01"},                             // a run into the fill is cut
        {8, "05 01 00 00 05 02 00 00 05 03"},                 // data stops with the picture complete
        {8, "00 00 00 00 05 03 00 00 00 00"},                 // end of line behind the last row
        {8, "05 01 00 00 05 02 00 00 05 03 00 01 FF FF FF"},  // bytes behind the end are not read
        {8, "09 01 00 01"},                                   // past the fill: damaged
        {8, "00 02 00 03 00 01"},                             // delta below the picture: damaged
        {8, "05 01 00 00 05"},                                // stops inside a command: damaged
        {8, "00 05 01 02"},                                   // stops inside an absolute run: damaged
        {8, ""},                                              // no data: damaged
        {4, "05 12 00 00 05 AB 00 00 05 CD 00 01"},           // nibbles alternate
        {4, "00 05 12 34 50 00 00 01"},                       // absolute run of 5 nibbles and a pad
        {4, "00 03 12 30 00 00 08 77 00 01"},                 // 3 nibbles, no pad; a run into the fill
        {4, "09 11 00 01"},                                   // past the fill: damaged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "RLE" << c.bits << ": " << c.data);
        for (int32_t height : {3, -3}) {  // top-down RLE goes the whole-file way
            const Bytes file = Build({.width = 5, .height = height, .bits = c.bits, .compression = c.bits == 8 ? 1u : 2u,
                                      .palette = Palette(4, 1 << c.bits), .pixels = FromHex(c.data)});
            ExpectSameZrv(file);
        }
    }
}

TEST(bmp_stream, PixelArrayOffsetBehindTheFirstBytes) {
    // The rows' offset lies beyond the bytes a layout looks at: a pipe's reader learns
    // whether it lies inside the file only by reading that far.
    const BmpRecipe base = {.width = 3, .height = 2, .bits = 8, .coloursUsed = 5, .palette = Palette(4),
                            .gap = Bytes(3000, 4), .pixels = Index8Rows()};
    const uint32_t atRows = static_cast<uint32_t>(Build(base).size() - Index8Rows().size());
    for (const uint32_t offset : {atRows, atRows - 1000, 2000u, atRows + 8, 0x7FFFFFFFu}) {
        SCOPED_TRACE(offset);
        BmpRecipe recipe = base;
        recipe.offset = offset;
        ExpectSameZrv(Build(recipe));  // rows at the offset, in the gap, or (past the end) behind the palette
        BmpRecipe rle = recipe;
        rle.compression = 1;
        rle.pixels = kRle8;
        ExpectSameZrv(Build(rle));
        BmpRecipe shortGap = recipe;  // the file ends before the offset and the rows don't fit behind the palette
        shortGap.gap = Bytes(2, 4);
        shortGap.pixels.clear();
        ExpectSameZrv(Build(shortGap));
    }
}

TEST(bmp_stream, SameFileAsTheWholeEncoderOnTheSamplePictures) {
    const std::filesystem::path corpusFolder = std::filesystem::path(VORLIX_TEST_DATA) / ".." / "pictures";
    int tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpusFolder)) {
        if (entry.path().extension() != ".bmp") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes file = ReadFileBytes(entry.path().string());
        ExpectSameZrv(file);
        ++tried;
    }
    EXPECT_GT(tried, 0);
}

TEST(bmp_stream, SameFileAsTheWholeEncoderOnImageMagickRle8) {
    // RLE8 as ImageMagick writes it (runs and absolute runs, an end of line for each
    // row): a BMP3 file, and a V5 file whose RLE data starts right at the end of the
    // bytes a layout looks at. Both encode, the same way streamed and whole.
    for (const char* name : {"imagemagick_bmp3_rle8_97x41.bmp", "imagemagick_v5_rle8_97x41.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes file = ReadFileBytes(std::string(VORLIX_TEST_DATA) + "/writers/" + name);
        BmpLayout layout;
        ASSERT_TRUE(ReadBmpLayout(file.data(), file.size(), file.size(), &layout));
        EXPECT_EQ(layout.rows, BmpRows::Rle8);
        EXPECT_TRUE(WholeZrv(file).ok);
        ExpectSameZrv(file);
    }
}

TEST(bmp_stream, RandomPicturesAroundBandEdges) {
    // Heights around the rows of a band (and of two), widths 1, 65535 and between, every
    // plain depth in both row orders. Enough runs to fill the block of runs many times.
    struct Size {
        uint32_t width;
        int32_t heightFromBand;  // rows of a band plus this; 0 below means 1 row
        bool oneRow;
    };
    const Size sizes[] = {{1, 0, true}, {1, -1, false}, {1, 1, false}, {777, 0, true}, {777, -1, false},
                          {777, 0, false}, {777, 1, false}, {65535, 0, true}, {65535, 1, false}};
    uint32_t salt = 1;
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        for (const Size& s : sizes) {
            const size_t stride = (size_t{bits} * s.width + 31) / 32 * 4;
            const uint32_t band = static_cast<uint32_t>(std::max<size_t>(1, kBitmapBandBytes / stride));
            const uint32_t height = s.oneRow ? 1 : band + s.heightFromBand;
            if (kUnderSanitizer && uint64_t{s.width} * height > (1u << 20) && !s.oneRow) continue;
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << s.width << " x " << height
                                                << (topDown ? " top-down" : " bottom-up"));
                ExpectSameZrv(RandomBmp(bits, s.width, height, topDown, salt++));
            }
        }
    }
    // Two bands and a row more, beyond one run block.
    ExpectSameZrv(RandomBmp(24, 4000, 2 * static_cast<uint32_t>(kBitmapBandBytes / 12000) + 1, true, salt++));
}

TEST(bmp_stream, FailedSinkAndShortSourceAreReported) {
    const Bytes file = RandomBmp(24, 300, 20, false, 99);
    {
        // A sink that fills up: a write failure, not a file.
        MemorySource source(file.data(), file.size());
        MemorySink sink(1000);
        CodecError why = CodecError::None;
        EXPECT_FALSE(EncodeBitmapStream(source, sink, &why));
        EXPECT_EQ(why, CodecError::WriteFailed);
    }
    {
        // A sink that fills up while the file is counted in a first pass.
        MemorySource source(file.data(), file.size());
        MemorySink sink(1000, false);
        CodecError why = CodecError::None;
        EXPECT_FALSE(EncodeBitmapStream(source, sink, &why));
        EXPECT_EQ(why, CodecError::WriteFailed);
    }
    {
        // Top-down rows need a source that seeks.
        const Bytes topDown = RandomBmp(24, 30, 20, true, 98);
        BmpLayout layout;
        ASSERT_TRUE(ReadBmpLayout(topDown.data(), topDown.size(), topDown.size(), &layout));
        EXPECT_FALSE(CanStreamBitmap(layout, false));
        MemorySource source(topDown.data(), topDown.size(), false);
        MemorySink sink;
        EXPECT_FALSE(EncodeBitmapRows(source, layout, sink));
    }
    {
        // Rows missing once the header was accepted (a file that shrank): Truncated.
        BmpLayout layout;
        ASSERT_TRUE(ReadBmpLayout(file.data(), file.size(), file.size(), &layout));
        MemorySource source(file.data(), file.size() - 1);
        MemorySink sink;
        CodecError why = CodecError::None;
        EXPECT_FALSE(EncodeBitmapRows(source, layout, sink, &why));
        EXPECT_EQ(why, CodecError::Truncated);
    }
}

namespace {

// Blocks from the heap, counted: how many were made, and how many are still held.
class CountedBlocks final : public BlockSource {
public:
    bool Resize(void** slot, size_t size) const override {
        const bool had = *slot != nullptr;
        if (!ResizeBlock(slot, size)) return false;
        if (!had && size != 0) ++made, ++held;
        if (had && size == 0) --held;
        return true;
    }
    mutable int made = 0, held = 0;
};

// Bytes in memory that are read, never lent in place: as from a file.
class CopyingSource : public ByteSource {
public:
    explicit CopyingSource(const Bytes& bytes) : inner_(bytes.data(), bytes.size()) {}
    size_t Read(uint8_t* to, size_t size) override { return inner_.Read(to, size); }
    bool Remaining(uint64_t* bytes) const override { return inner_.Remaining(bytes); }
    bool Seek(uint64_t offset) override { return inner_.Seek(offset); }

private:
    MemorySource inner_;
};

}  // namespace

TEST(bmp_stream, WorkingBlocksComeFromTheCallersSourceAndAllGoBack) {
    // The band of rows and the block of runs (encoding), the runs read at once
    // (decoding): from the source the caller gives, every one released, and the
    // bytes those of the heap's blocks. Pictures of several bands.
    for (const uint16_t bits : {24, 8}) {
        SCOPED_TRACE(bits);
        const Bytes file = RandomBmp(bits, 700, 1200, false, bits);
        BmpLayout layout;
        ASSERT_TRUE(ReadBmpLayout(file.data(), file.size(), file.size(), &layout));
        CopyingSource plainSource(file), countedSource(file);
        MemorySink plain, counted;
        CountedBlocks blocks;
        ASSERT_TRUE(EncodeBitmapRows(plainSource, layout, plain));
        ASSERT_TRUE(EncodeBitmapRows(countedSource, layout, counted, nullptr, &blocks));
        EXPECT_TRUE(Bytes(counted.data(), counted.data() + counted.size()) ==
                    Bytes(plain.data(), plain.data() + plain.size()));
        EXPECT_EQ(blocks.made, 2);
        EXPECT_EQ(blocks.held, 0);

        const Bytes zrv(plain.data(), plain.data() + plain.size());
        MemorySink plainBmp, countedBmp;
        CountedBlocks decodeBlocks;
        for (auto [sink, source] : {std::pair{&plainBmp, static_cast<const BlockSource*>(nullptr)},
                                    std::pair{&countedBmp, static_cast<const BlockSource*>(&decodeBlocks)}}) {
            CopyingSource runs(zrv);
            ZrvHeader header;
            ASSERT_TRUE(ReadZrvHeader(runs, &header));
            ASSERT_TRUE(DecodeZrvRuns(header, runs, kZrvHeaderBytes, *sink, nullptr, nullptr, source));
        }
        EXPECT_TRUE(Bytes(countedBmp.data(), countedBmp.data() + countedBmp.size()) ==
                    Bytes(plainBmp.data(), plainBmp.data() + plainBmp.size()));
        EXPECT_EQ(decodeBlocks.made, 1);
        EXPECT_EQ(decodeBlocks.held, 0);
    }
}
