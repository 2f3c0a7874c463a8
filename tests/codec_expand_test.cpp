// RunPair image to raster to 24-bit BMP, and BMP -> ZRV -> BMP at every depth.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <cstdlib>
#include <cstring>
#include <random>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/zrv_file.h"
#include "files/codec_files.h"
#include "codec_test_support.h"

using namespace vorlix;

namespace {

// Leaves freed heap memory of `bytes` bytes full of 0xFF, so that a raster that
// reuses it and is not cleared shows garbage (the sanitizer build fills new blocks
// with garbage of its own).
void DirtyTheHeap(size_t bytes) {
    void* block = std::malloc(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xFF, bytes);
    std::free(block);
}

std::vector<int> Expand(const RunImage& image) {
    const size_t pixels = size_t{image.width} * image.height;
    DirtyTheHeap(pixels * 2);
    const OwnedBlock<uint16_t> raster = ExpandRuns(&image);
    if (!raster) return {};
    return std::vector<int>(raster.get(), raster.get() + pixels);
}

// Blue, green, red bytes of a pixel value, low bits 0.
Bytes PixelBytes(int v) {
    return {static_cast<uint8_t>((v & 0x1F) << 3), static_cast<uint8_t>(((v >> 5) & 0x3F) << 2),
            static_cast<uint8_t>((v >> 11) << 3)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

long MaxResidentKiB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

}  // namespace

TEST(expand_runs, PlacesRunsAndOrdersRows) {
    // Runs ignore rows; counts past width x height are dropped, pixels no run covers
    // are 0, count-0 runs place nothing; with flags bit 0 clear the rows are
    // reversed (after expansion), so that raster row 0 is the bottom row.
    struct Case {
        const char* name;
        uint16_t width, height, flags;
        Runs runs;
        std::vector<int> raster;
    };
    const Case cases[] = {
        {"run across rows", 2, 2, 7, {{3, 0xF800}, {1, 0x001F}}, {0xF800, 0xF800, 0xF800, 0x001F}},
        {"surplus dropped", 2, 1, 7, {{5, 0x1111}, {3, 0x2222}}, {0x1111, 0x1111}},
        {"surplus within a run", 3, 1, 7, {{2, 1}, {255, 2}}, {1, 1, 2}},
        {"missing pixels are 0", 2, 2, 7, {{1, 0xAAAA}}, {0xAAAA, 0, 0, 0}},
        {"no runs at all", 3, 1, 7, {}, {0, 0, 0}},
        {"missing pixels, then reversed", 2, 2, 6, {{2, 0xF800}}, {0, 0, 0xF800, 0xF800}},
        {"count-0 runs", 2, 1, 7, {{0, 0x1234}, {1, 5}, {0, 9}, {1, 6}, {0, 7}}, {5, 6}},
        {"1 x 3, bit 0 set", 1, 3, 7, {{1, 0xF800}, {1, 0x07E0}, {1, 0x001F}}, {0xF800, 0x07E0, 0x001F}},
        {"1 x 3, bit 0 clear", 1, 3, 6, {{1, 0xF800}, {1, 0x07E0}, {1, 0x001F}}, {0x001F, 0x07E0, 0xF800}},
        {"height 2, bit 0 clear", 2, 2, 0, {{2, 1}, {2, 2}}, {2, 2, 1, 1}},
        {"height 2, bit 0 set", 2, 2, 1, {{2, 1}, {2, 2}}, {1, 1, 2, 2}},
        {"height 1, bit 0 clear", 3, 1, 0, {{1, 1}, {1, 2}, {1, 3}}, {1, 2, 3}},
        {"height 4, other bits set", 1, 4, 0xFFFE, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}, {4, 3, 2, 1}},
        {"height 5, odd", 2, 5, 0, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}, {5, 5, 4, 4, 3, 3, 2, 2, 1, 1}},
        {"run across rows, reversed", 3, 2, 0, {{4, 9}, {2, 8}}, {9, 8, 8, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunImage image = MakeImage(c.width, c.height, c.flags, c.runs);
        ImageGuard guard{&image};
        EXPECT_EQ(Expand(image), c.raster);
    }
}

TEST(expand_runs, LongRunsFillLargeRasters) {
    // 1000 x 3 from runs of 255, flags clear: every pixel placed, rows swapped whole.
    Runs runs;
    for (int row = 0; row < 3; ++row) {
        for (int left = 1000; left > 0; left -= 255) runs.push_back({std::min(left, 255), row + 1});
    }
    RunImage image = MakeImage(1000, 3, 6, runs);
    ImageGuard guard{&image};
    std::vector<int> expected(3000);
    std::fill_n(expected.begin(), 1000, 3);
    std::fill_n(expected.begin() + 1000, 1000, 2);
    std::fill_n(expected.begin() + 2000, 1000, 1);
    EXPECT_EQ(Expand(image), expected);
}

TEST(expand_runs, NoPixelsGivesNone) {
    for (auto [width, height] : {std::pair<uint16_t, uint16_t>{0, 3}, {3, 0}, {0, 0}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        RunImage image = MakeImage(width, height, 7, {{3, 0xFFFF}});
        ImageGuard guard{&image};
        EXPECT_EQ(ExpandRuns(&image).get(), nullptr);
    }
}

TEST(write_bitmap24, StridesAndPadsForWidthsOneToFour) {
    // Two rows; each row's pixels then pad zero bytes (width mod 4 of them).
    struct Case {
        uint16_t width;
        uint32_t stride, pad;
    };
    const Case cases[] = {{1, 4, 1}, {2, 8, 2}, {3, 12, 3}, {4, 12, 0}, {5, 16, 1}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Runs runs;
        Bytes pixels;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int v = 0x0841 * (1 + x + 8 * y);
                runs.push_back({1, v});
                const Bytes bytes = PixelBytes(v);
                pixels.insert(pixels.end(), bytes.begin(), bytes.end());
            }
            pixels.insert(pixels.end(), c.pad, 0);
        }
        RunImage image = MakeImage(c.width, 2, 7, runs);
        ImageGuard guard{&image};
        const std::string path = dir.File("out.bmp");
        ASSERT_TRUE(WriteBitmap24(path.c_str(), &image));
        const Bytes out = ReadFileBytes(path);
        ASSERT_EQ(out.size(), 54 + 2 * c.stride);
        EXPECT_EQ(GetU32(out.data() + 2), 54 + 2 * c.stride);  // file size
        EXPECT_EQ(GetU32(out.data() + 18), c.width);
        EXPECT_EQ(GetU32(out.data() + 22), 2u);
        EXPECT_EQ(GetU32(out.data() + 34), 2 * c.stride);  // image size
        EXPECT_EQ(Bytes(out.begin() + 54, out.end()), pixels);
    }
}

TEST(write_bitmap24, RowOrderFollowsFlagsBitZero) {
    // Red, green, blue: with bit 0 set red is the bottom row (first in the file);
    // with it clear red is the top row (last in the file).
    const Runs rgb{{1, 0xF800}, {1, 0x07E0}, {1, 0x001F}};
    const Bytes red = FromHex("00 00 F8 00"), green = FromHex("00 FC 00 00"), blue = FromHex("F8 00 00 00");
    TempDir dir;
    for (uint16_t flags : {7, 6}) {
        SCOPED_TRACE(flags);
        RunImage image = MakeImage(1, 3, flags, rgb);
        ImageGuard guard{&image};
        ASSERT_TRUE(WriteBitmap24(dir.File("out.bmp").c_str(), &image));
        const Bytes out = ReadFileBytes(dir.File("out.bmp"));
        ASSERT_EQ(out.size(), 54u + 12u);
        EXPECT_EQ(Bytes(out.begin() + 54, out.end()), flags == 7 ? Concat({red, green, blue}) : Concat({blue, green, red}));
    }
}

TEST(write_bitmap24, SurplusRunsIgnoredMissingPixelsBlack) {
    // Runs past width x height are dropped: the file holds exactly height rows.
    TempDir dir;
    RunImage surplus = MakeImage(2, 2, 7, {{255, 0xFFFF}, {255, 0xFFFF}});
    ImageGuard g1{&surplus};
    ASSERT_TRUE(WriteBitmap24(dir.File("a.bmp").c_str(), &surplus));
    const Bytes out = ReadFileBytes(dir.File("a.bmp"));
    ASSERT_EQ(out.size(), 54u + 16u);
    EXPECT_EQ(Bytes(out.begin() + 54, out.end()), FromHex("F8 FC F8 F8 FC F8 00 00  F8 FC F8 F8 FC F8 00 00"));

    // Runs that cover fewer pixels than the picture has: the rest is black, in
    // either row order (with bit 0 clear the uncovered pixels are the bottom ones).
    const Bytes white = FromHex("F8 FC F8"), black = FromHex("00 00 00"), pad = FromHex("00 00");
    struct Case {
        const char* name;
        uint16_t flags;
        Runs runs;
        Bytes pixels;
    };
    const Case cases[] = {
        {"one run of 1", 7, {{1, 0xFFFF}}, Concat({white, black, pad, black, black, pad})},
        {"3 of 4, count-0 run behind", 7, {{3, 0xFFFF}, {0, 1}}, Concat({white, white, pad, white, black, pad})},
        {"no runs", 7, {}, Concat({black, black, pad, black, black, pad})},
        {"3 of 4, top-down", 6, {{3, 0xFFFF}}, Concat({white, black, pad, white, white, pad})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunImage missing = MakeImage(2, 2, c.flags, c.runs);
        ImageGuard g2{&missing};
        ASSERT_TRUE(WriteBitmap24(dir.File("b.bmp").c_str(), &missing));
        const Bytes b = ReadFileBytes(dir.File("b.bmp"));
        ASSERT_EQ(b.size(), 54u + 16u);
        EXPECT_EQ(Bytes(b.begin() + 54, b.end()), c.pixels);
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

TEST(write_bitmap24, NoPixelsRefusedWithoutTouchingAFile) {
    TempDir dir;
    WriteFileBytes(dir.File("old.bmp"), FromHex("01 02 03"));
    for (auto [width, height] : {std::pair<uint16_t, uint16_t>{0, 3}, {3, 0}, {0, 0}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        RunImage image = MakeImage(width, height, 7, {{3, 0xFFFF}});
        ImageGuard guard{&image};
        CodecError why = CodecError::None;
        EXPECT_FALSE(WriteBitmap24(dir.File("new.bmp").c_str(), &image, &why));
        EXPECT_EQ(why, CodecError::NoPixels);
        EXPECT_FALSE(WriteBitmap24(dir.File("old.bmp").c_str(), &image));
        EXPECT_EQ(ReadFileBytes(dir.File("old.bmp")), FromHex("01 02 03"));
        EXPECT_EQ(dir.List(), std::vector<std::string>{"old.bmp"});
    }
}

TEST(write_bitmap24, TooLargeForTheSizeFieldsRefusedBeforeExpanding) {
    // 65535 x 21846: stride 196608, 4,295,098,368 bytes of rows, past the 32-bit
    // size fields. The runs cover every pixel, so nothing but the size refuses it,
    // and it must be refused before the 2.8 GB raster is made: the peak memory of
    // the process barely moves (expanding would touch every page of the raster).
    TempDir dir;
    RunImage image;
    ImageGuard guard{&image};
    image.width = 65535;
    image.height = 21846;
    image.flags = 7;
    image.runCount = static_cast<uint32_t>((uint64_t{65535} * 21846 + 254) / 255);
    ASSERT_TRUE(ResizeBuffer(&image.runs, size_t{image.runCount} * 3));
    std::memset(image.runs, 0xFF, size_t{image.runCount} * 3);  // every run (255, 0xFFFF)

    const long before = MaxResidentKiB();
    CodecError why = CodecError::None;
    EXPECT_FALSE(WriteBitmap24(dir.File("big.bmp").c_str(), &image, &why));
    EXPECT_EQ(why, CodecError::TooLarge);
    EXPECT_LT(MaxResidentKiB() - before, 64 * 1024);
    EXPECT_TRUE(dir.List().empty());

    // One row fewer fits the size fields: accepted, and written as a stream, black
    // where the one run doesn't reach. Into a sink that takes only 1 MiB, which
    // fails the write early, instead of writing 4 GiB.
    RunImage fits = MakeImage(65535, 21845, 7, {{255, 0xFFFF}});
    ImageGuard guard2{&fits};
    MemorySink small(1 << 20);
    EXPECT_FALSE(WriteBitmap24(small, &fits, &why));
    EXPECT_EQ(why, CodecError::WriteFailed);
    EXPECT_TRUE(small.Failed());
    EXPECT_LE(small.size(), size_t{1} << 20);
    EXPECT_TRUE(dir.List().empty());
}

// BMP -> ZRV -> BMP at every depth: each pixel comes out as its colour's top
// 5, 6 and 5 bits, low bits 0. At 16 bits the source has 5 bits of green; the
// value's lowest green bit takes the top bit of blue, so it shows in green's bit 2.
TEST(codec_round_trip, EveryDepthKeepsTheTopBits) {
    constexpr uint32_t kWidth = 7, kHeight = 3;
    std::mt19937 generator(7);
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(::testing::Message() << bits << " bits");
        const size_t entries = bits <= 8 ? size_t{1} << bits : 0;
        Bytes palette;
        for (size_t k = 0; k < 4 * entries; ++k) palette.push_back(static_cast<uint8_t>(generator()));

        const size_t stride = (size_t{bits} * kWidth + 31) / 32 * 4;
        Bytes pixels(stride * kHeight);
        for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(generator());  // fill included
        Bytes expected;  // the output's pixel array
        for (uint32_t y = 0; y < kHeight; ++y) {
            const uint8_t* row = pixels.data() + y * stride;
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t b, g, r;
                if (bits <= 8) {
                    const uint32_t index =
                        bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF : row[x];
                    b = palette[4 * index];
                    g = palette[4 * index + 1];
                    r = palette[4 * index + 2];
                } else if (bits == 16) {
                    const uint16_t v = GetU16(row + 2 * x);
                    r = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
                    g = static_cast<uint8_t>(((((v >> 5) & 0x1F) << 1) | ((v >> 4) & 1)) << 2);
                    b = static_cast<uint8_t>((v & 0x1F) << 3);
                } else {
                    const uint8_t* p = row + (bits / 8) * x;
                    b = p[0];
                    g = p[1];
                    r = p[2];
                }
                expected.insert(expected.end(), {static_cast<uint8_t>(b & 0xF8), static_cast<uint8_t>(g & 0xFC),
                                                  static_cast<uint8_t>(r & 0xF8)});
            }
            expected.insert(expected.end(), kWidth % 4, 0);
        }

        TempDir dir;
        const Bytes source = MakeBmp(bits, kWidth, kHeight, palette, pixels);
        RunImage image;
        ImageGuard guard{&image};
        auto copy = ExactCopy(source, source.size());
        ASSERT_TRUE(EncodeBitmap(&image, copy.get(), source.size()));
        ASSERT_TRUE(WriteZrvFile(dir.File("a.zrv").c_str(), &image));
        ClearRunImage(&image);
        ASSERT_TRUE(ReadZrvFile(&image, dir.File("a.zrv").c_str()));
        ASSERT_TRUE(WriteBitmap24(dir.File("b.bmp").c_str(), &image));

        const Bytes out = ReadFileBytes(dir.File("b.bmp"));
        ASSERT_EQ(out.size(), 54 + expected.size());
        EXPECT_EQ(GetU32(out.data() + 18), kWidth);
        EXPECT_EQ(GetU32(out.data() + 22), kHeight);
        EXPECT_EQ(GetU16(out.data() + 28), 24);
        EXPECT_EQ(Bytes(out.begin() + 54, out.end()), expected);

        // And the output reads back as the same picture.
        RunImage again;
        ImageGuard guard2{&again};
        auto outCopy = ExactCopy(out, out.size());
        ASSERT_TRUE(EncodeBitmap(&again, outCopy.get(), out.size()));
        ClearRunImage(&image);
        ASSERT_TRUE(ReadZrvFile(&image, dir.File("a.zrv").c_str()));
        const std::vector<int> first = [&] {
            const OwnedBlock<uint16_t> raster = ExpandRuns(&image);
            return std::vector<int>(raster.get(), raster.get() + kWidth * kHeight);
        }();
        const OwnedBlock<uint16_t> raster = ExpandRuns(&again);
        ASSERT_NE(raster.get(), nullptr);
        EXPECT_EQ(std::vector<int>(raster.get(), raster.get() + kWidth * kHeight), first);
    }
}
