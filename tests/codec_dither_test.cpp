// Dithering to RGB565: a gradient must lose its bands (each 8 x 8 block's mean within
// a small tolerance of the source's, where the plain cut misses by far more), exact
// 5/6/5 pixels must come out as the plain cut gives them, and BMP rows must be read
// alike from a file and a pipe, and refused when they are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "codec/bmp_dither.h"
#include "codec/bmp_encode.h"
#include "codec/dither.h"
#include "codec/pixels.h"
#include "codec_test_support.h"

using namespace vorlix;

namespace {

constexpr uint16_t kWidth = 96, kHeight = 40;
constexpr size_t kRunBytes = size_t{1} << 24;

// B, G, R rows, top row first: smooth in both directions, below 248 (the brightest
// level a pixel value decodes to).
std::vector<Bytes> Gradient() {
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
        Bytes row;
        for (uint32_t x = 0; x < kWidth; ++x) {
            row.push_back(static_cast<uint8_t>(230 - x * 180 / (kWidth - 1)));
            row.push_back(static_cast<uint8_t>(30 + (x * 150 + y * 200) / (kWidth + kHeight)));
            row.push_back(static_cast<uint8_t>(20 + x * 200 / (kWidth - 1)));
        }
        rows.push_back(row);
    }
    return rows;
}

// A pixel value decoded: channels with zeros below, B, G, R.
void Decode(uint16_t value, uint8_t* bgr) {
    bgr[0] = static_cast<uint8_t>((value & 0x1F) << 3);
    bgr[1] = static_cast<uint8_t>(((value >> 5) & 0x3F) << 2);
    bgr[2] = static_cast<uint8_t>((value >> 11) << 3);
}

// The largest miss of an 8 x 8 block's mean, over blocks and channels, between the
// source rows and the pixel values (top row first).
double WorstBlock(const std::vector<Bytes>& source, const std::vector<std::vector<uint16_t>>& values) {
    double worst = 0;
    for (uint32_t by = 0; by + 8 <= kHeight; by += 8)
        for (uint32_t bx = 0; bx + 8 <= kWidth; bx += 8)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (uint32_t y = by; y < by + 8; ++y)
                    for (uint32_t x = bx; x < bx + 8; ++x) {
                        uint8_t bgr[3];
                        Decode(values[y][x], bgr);
                        sum += source[y][3 * x + c] - bgr[c];
                    }
                worst = std::max(worst, std::fabs(sum / 64));
            }
    return worst;
}

std::vector<uint16_t> Words(const Bytes& words) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 1 < words.size(); i += 2) out.push_back(static_cast<uint16_t>(words[i] | words[i + 1] << 8));
    return out;
}

std::vector<uint16_t> PlainCut(const Bytes& bgr) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) out.push_back(ColourToPixel(bgr[i], bgr[i + 1], bgr[i + 2]));
    return out;
}

std::vector<std::vector<uint16_t>> Dithered(const std::vector<Bytes>& rows, DitherMethod method) {
    Dither565 dither;
    EXPECT_TRUE(dither.Begin(kWidth, method, nullptr));
    std::vector<std::vector<uint16_t>> values;
    Bytes words(size_t{kWidth} * 2);
    for (uint32_t y = 0; y < rows.size(); ++y) {
        dither.Row(rows[y].data(), y, words.data());
        values.push_back(Words(words));
    }
    return values;
}

const DitherMethod kMethods[] = {DitherMethod::Ordered, DitherMethod::Diffusion, DitherMethod::DiffusionSerpentine};

}  // namespace

TEST(codec_dither, CutChannelKeepsExactLevels) {
    const struct {
        uint8_t value;
        int bits;
        uint8_t level, steps;
    } cases[] = {
        {0, 5, 0, 0},    {8, 5, 1, 0},     {9, 5, 1, 1},     {15, 5, 1, 7},   {132, 5, 16, 0},  // 132: 16 repeated
        {133, 5, 16, 5}, {246, 5, 30, 6}, {247, 5, 30, 0},  {248, 5, 31, 0},  {252, 5, 31, 0}, {255, 5, 31, 0},  // no level above 31
        {0, 6, 0, 0},    {5, 6, 1, 1},     {130, 6, 32, 0},  {131, 6, 32, 3}, {250, 6, 62, 2}, {251, 6, 62, 0},
        {255, 6, 63, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.value} << " to " << c.bits << " bits");
        const ChannelCut cut = CutChannel(c.value, c.bits);
        EXPECT_EQ(cut.level, c.level);
        EXPECT_EQ(cut.steps, c.steps);
    }
}

TEST(codec_dither, GradientLosesItsBands) {
    const std::vector<Bytes> rows = Gradient();
    std::vector<std::vector<uint16_t>> plain;
    for (const Bytes& row : rows) plain.push_back(PlainCut(row));
    EXPECT_GT(WorstBlock(rows, plain), 3.0) << "the plain cut shows bands";
    for (DitherMethod method : kMethods) {
        SCOPED_TRACE(static_cast<int>(method));
        const auto values = Dithered(rows, method);
        EXPECT_LE(WorstBlock(rows, values), 1.5);
        EXPECT_EQ(Dithered(rows, method), values) << "deterministic";
    }
}

TEST(codec_dither, ExactPixelsAreThePlainCut) {
    // Levels with zeros below and with their bits repeated, and flat stretches.
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
        Bytes row;
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t level = (x / 7 + y) % 32, green = (x / 5 * 3 + y) % 64;
            const bool repeated = (x + y) % 3 == 0;
            row.push_back(static_cast<uint8_t>(repeated ? level << 3 | level >> 2 : level << 3));
            row.push_back(static_cast<uint8_t>(repeated ? green << 2 | green >> 4 : green << 2));
            row.push_back(static_cast<uint8_t>((31 - level) << 3));
        }
        rows.push_back(row);
    }
    for (DitherMethod method : kMethods) {
        SCOPED_TRACE(static_cast<int>(method));
        Dither565 dither;
        ASSERT_TRUE(dither.Begin(kWidth, method, nullptr));
        Bytes words(size_t{kWidth} * 2);
        for (uint32_t y = 0; y < kHeight; ++y) {
            EXPECT_TRUE(dither.Row(rows[y].data(), y, words.data())) << "row " << y << " left as it was";
            EXPECT_EQ(Words(words), PlainCut(rows[y])) << "row " << y;
        }
        // One pixel between levels: that row is dithered.
        Bytes row = rows[0];
        row[4] = 9;
        EXPECT_FALSE(dither.Row(row.data(), kHeight, words.data()));
    }
}

namespace {

Bytes Bmp24(const std::vector<Bytes>& rows) {
    const size_t stride = (size_t{kWidth} * 3 + 3) / 4 * 4;
    Bytes pixels;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        Bytes padded = *row;
        padded.resize(stride, 0);
        pixels.insert(pixels.end(), padded.begin(), padded.end());
    }
    return MakeBmp(24, kWidth, static_cast<uint32_t>(rows.size()), {}, pixels);
}

}  // namespace

TEST(codec_dither, BitmapRowsFromFileAndPipe) {
    const std::vector<Bytes> rows = Gradient();
    const Bytes bmp = Bmp24(rows);
    RunImage whole;
    ImageGuard wholeGuard{&whole};
    CodecError why = CodecError::None;
    ASSERT_TRUE(DitherBitmap(&whole, bmp.data(), bmp.size(), kRunBytes, &why)) << DescribeCodecError(why);
    EXPECT_EQ(whole.flags, kEncodedFlags);

    // Bottom row first, as the file stores them: the pixel values the dither gives
    // on the rows in that order.
    std::vector<Bytes> bottomFirst(rows.rbegin(), rows.rend());
    auto values = Dithered(bottomFirst, DitherMethod::Diffusion);
    Runs expected;
    for (const auto& row : values) {
        PixelRun runs[kWidth];
        Bytes words;
        for (uint16_t v : row) words.insert(words.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        const Runs part = RunsOf(runs, EncodeRow565(runs, words.data(), kWidth));
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(RunsOf(whole), expected);
    std::reverse(values.begin(), values.end());
    EXPECT_LE(WorstBlock(rows, values), 1.5);

    // The runs have a ceiling, as another format's: a few rows' worth here.
    RunImage capped;
    ImageGuard cappedGuard{&capped};
    EXPECT_FALSE(DitherBitmap(&capped, bmp.data(), bmp.size(), size_t{3} * kWidth * sizeof(PixelRun), &why));
    EXPECT_EQ(why, CodecError::OverMemoryLimit);

    BmpLayout layout;
    ASSERT_TRUE(ReadBmpLayout(bmp.data(), bmp.size(), kUnknownFileSize, &layout, &why));
    ASSERT_TRUE(DithersBitmap(layout));
    // From a pipe, its first bytes read for the layout and given again in front.
    for (const size_t drop : {size_t{0}, size_t{2}}) {
        SCOPED_TRACE(drop ? "the pipe ends inside the last row" : "whole");
        MemorySource pipe(bmp.data(), bmp.size() - drop, false);
        Bytes head(20);
        ASSERT_EQ(pipe.Read(head.data(), head.size()), head.size());
        ReplaySource replay(pipe, head.data(), head.size());
        RunImage piped;
        ImageGuard pipedGuard{&piped};
        why = CodecError::None;
        if (drop == 0) {
            ASSERT_TRUE(DitherBitmapRows(replay, layout, &piped, kRunBytes, &why)) << DescribeCodecError(why);
            EXPECT_EQ(RunsOf(piped), RunsOf(whole));
        } else {
            EXPECT_FALSE(DitherBitmapRows(replay, layout, &piped, kRunBytes, &why));
            EXPECT_EQ(why, CodecError::Truncated);
        }
    }
}

TEST(codec_dither, BitmapsWithoutMoreBitsAreNotDithered) {
    // 16-bit x555 words and 8-bit palette indices: the same runs as without dithering.
    Bytes words, indices;
    for (uint32_t i = 0; i < 8u * 6; ++i) {
        words.insert(words.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11 & 0x7F)});
        indices.push_back(static_cast<uint8_t>(i % 3));
    }
    Bytes palette(256 * 4, 0);
    const uint8_t colours[] = {9, 70, 133, 0, 250, 1, 3, 0, 17, 17, 17, 0};  // between levels
    std::copy(std::begin(colours), std::end(colours), palette.begin());
    for (const Bytes& bmp : {MakeBmp(16, 8, 6, {}, words), MakeBmp(8, 8, 6, palette, indices)}) {
        RunImage plain, dithered;
        ImageGuard plainGuard{&plain}, ditheredGuard{&dithered};
        ASSERT_TRUE(EncodeBitmap(&plain, bmp.data(), bmp.size()));
        ASSERT_TRUE(DitherBitmap(&dithered, bmp.data(), bmp.size(), kRunBytes));
        EXPECT_EQ(RunsOf(dithered), RunsOf(plain));
    }
}
