// Rows to run image: rows that arrive top row first (as picture decoders give them)
// must make exactly the run image that the 24-bit BMP of the same pixels makes, and
// the run block must stay under its ceiling.
#include <gtest/gtest.h>

#include <random>

#include "codec/bmp_encode.h"
#include "codec/row_runs.h"
#include "codec_test_support.h"

using namespace vorlix;

namespace {

// Top-down rows of B, G, R bytes: single pixels, runs longer than 255, colours that
// differ only in the bits the cut drops, and rows equal to the row above.
std::vector<Bytes> Picture(uint16_t width, uint16_t height) {
    std::mt19937 random(width * 7919u + height);
    std::vector<Bytes> rows;
    for (uint16_t y = 0; y < height; ++y) {
        if (y % 3 == 2) {
            rows.push_back(rows.back());
            continue;
        }
        Bytes row;
        const uint32_t run = (y % 4 == 0) ? 1 : 300;
        uint32_t colour = random();
        for (uint16_t x = 0; x < width; ++x) {
            if (x % run == 0) colour = random() & 0x070707 ? random() : colour ^ 0x030307;
            row.push_back(static_cast<uint8_t>(colour));
            row.push_back(static_cast<uint8_t>(colour >> 8));
            row.push_back(static_cast<uint8_t>(colour >> 16));
        }
        rows.push_back(row);
    }
    return rows;
}

Bytes BmpOf(uint16_t width, const std::vector<Bytes>& rows) {
    const size_t stride = (size_t{width} * 3 + 3) / 4 * 4;
    Bytes pixels;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {  // bottom row first
        Bytes padded = *row;
        padded.resize(stride, 0);
        pixels.insert(pixels.end(), padded.begin(), padded.end());
    }
    return MakeBmp(24, width, static_cast<uint32_t>(rows.size()), {}, pixels);
}

TEST(codec_rows, TopDownRowsGiveTheRunsOfTheBmp) {
    const struct {
        uint16_t width, height;
        bool repeat;  // equal rows through RepeatRow rather than encoded again
    } cases[] = {{1, 1, false}, {1, 5, true}, {7, 6, true}, {300, 9, false}, {300, 9, true}, {613, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.repeat ? ", repeated rows" : ""));
        const std::vector<Bytes> rows = Picture(c.width, c.height);

        RunImage fromBmp;
        ImageGuard bmpGuard{&fromBmp};
        const Bytes bmp = BmpOf(c.width, rows);
        ASSERT_TRUE(EncodeBitmap(&fromBmp, bmp.data(), bmp.size()));

        RunImage fromRows;
        ImageGuard rowsGuard{&fromRows};
        RowRuns collector;
        BeginRowRuns(&collector, &fromRows, c.width, c.height, size_t{1} << 30);
        CodecError why = CodecError::None;
        for (uint16_t y = 0; y < c.height; ++y) {
            const bool same = y > 0 && rows[y] == rows[y - 1];
            ASSERT_TRUE(c.repeat && same ? RepeatRow(&collector, &why) : AddRow24(&collector, rows[y].data(), &why))
                << "row " << y << ": " << DescribeCodecError(why);
        }
        ASSERT_TRUE(FinishRowRuns(&collector, &why)) << DescribeCodecError(why);

        EXPECT_EQ(fromRows.width, fromBmp.width);
        EXPECT_EQ(fromRows.height, fromBmp.height);
        EXPECT_EQ(fromRows.flags, kEncodedFlags);
        EXPECT_EQ(fromRows.reserved, 0);
        EXPECT_EQ(RunsOf(fromRows), RunsOf(fromBmp));
    }
}

TEST(codec_rows, RunBlockStopsAtItsCeiling) {
    // Rows of all different pixels: 4000 runs each. A ceiling of 10 rows' runs takes
    // exactly 10 rows; the 11th is refused and the block never passed the ceiling.
    const uint16_t width = 4000;
    Bytes row;
    for (uint32_t x = 0; x < width; ++x) {
        row.push_back(static_cast<uint8_t>(x << 3));
        row.push_back(static_cast<uint8_t>(x >> 3));
        row.push_back(0);
    }
    RunImage image;
    ImageGuard guard{&image};
    RowRuns collector;
    const size_t ceiling = size_t{10} * width * sizeof(PixelRun);
    BeginRowRuns(&collector, &image, width, 100, ceiling);
    CodecError why = CodecError::None;
    for (int y = 0; y < 10; ++y) ASSERT_TRUE(AddRow24(&collector, row.data(), &why)) << y;
    EXPECT_FALSE(AddRow24(&collector, row.data(), &why));
    EXPECT_EQ(why, CodecError::OverMemoryLimit);
    why = CodecError::None;
    EXPECT_FALSE(RepeatRow(&collector, &why));
    EXPECT_EQ(why, CodecError::OverMemoryLimit);
    EXPECT_LE(collector.capacity * sizeof(PixelRun), ceiling);
    EXPECT_EQ(image.runCount, 10u * width);
}

TEST(codec_rows, RowsMustMatchTheHeight) {
    const uint8_t pixel[3] = {1, 2, 3};
    CodecError why = CodecError::None;
    {
        RunImage image;
        ImageGuard guard{&image};
        RowRuns collector;
        BeginRowRuns(&collector, &image, 1, 2, 1 << 20);
        EXPECT_FALSE(RepeatRow(&collector, &why)) << "no row to repeat";
        ASSERT_TRUE(AddRow24(&collector, pixel, &why));
        EXPECT_FALSE(FinishRowRuns(&collector, &why)) << "one row of two";
        EXPECT_EQ(why, CodecError::Truncated);
        ASSERT_TRUE(RepeatRow(&collector, &why));
        EXPECT_FALSE(AddRow24(&collector, pixel, &why)) << "a third row of two";
        EXPECT_FALSE(RepeatRow(&collector, &why)) << "a third row of two";
        ASSERT_TRUE(FinishRowRuns(&collector, &why));
        EXPECT_EQ(RunsOf(image), (Runs{{1, 0x0000}, {1, 0x0000}}));
    }
    {
        // Width 0: rows without pixels, no runs.
        RunImage image;
        ImageGuard guard{&image};
        RowRuns collector;
        BeginRowRuns(&collector, &image, 0, 3, 1 << 20);
        for (int y = 0; y < 3; ++y) ASSERT_TRUE(AddRow24(&collector, pixel, &why));
        ASSERT_TRUE(FinishRowRuns(&collector, &why));
        EXPECT_EQ(image.runCount, 0u);
        EXPECT_EQ(image.runs, nullptr);
    }
    {
        // Width 0, rows repeated: nothing to copy, and no block to copy it from.
        RunImage image;
        ImageGuard guard{&image};
        RowRuns collector;
        BeginRowRuns(&collector, &image, 0, 3, 1 << 20);
        ASSERT_TRUE(AddRow24(&collector, pixel, &why));
        for (int y = 1; y < 3; ++y) ASSERT_TRUE(RepeatRow(&collector, &why));
        ASSERT_TRUE(FinishRowRuns(&collector, &why));
        EXPECT_EQ(image.runCount, 0u);
        EXPECT_EQ(image.runs, nullptr);
    }
}

}  // namespace
