// ZRV header fields and runs expanded into rows a piece at a time.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/bmp_write.h"
#include "codec/zrv_header.h"
#include "codec/zrv_stream.h"
#include "codec_test_support.h"

using namespace vorlix;

namespace {

struct CollectRows : PixelRowSink {
    explicit CollectRows(uint32_t width, uint32_t stopAfter = UINT32_MAX) : width(width), stopAfter(stopAfter) {}
    bool TakeRow(uint32_t index, const uint16_t* pixels) override {
        EXPECT_EQ(index, rows.size());
        rows.emplace_back(pixels, pixels + width);
        return rows.size() < stopAfter;
    }
    uint32_t width;
    uint32_t stopAfter;
    std::vector<std::vector<uint16_t>> rows;
};

using Rows = std::vector<std::vector<uint16_t>>;

// Feeds the runs in pieces of `piece` bytes.
Rows ExpandInPieces(const ZrvHeader& header, const Bytes& runs, size_t piece, uint64_t* covered = nullptr) {
    CollectRows sink(header.width);
    RunRowExpander expander(header, &sink);
    EXPECT_TRUE(expander.Begin());
    for (size_t at = 0; at < runs.size(); at += piece)
        EXPECT_TRUE(expander.Feed(runs.data() + at, std::min(piece, runs.size() - at)));
    EXPECT_EQ(expander.RunBytesLeft(), 0u);
    EXPECT_TRUE(expander.Finish());
    if (covered) *covered = expander.CoveredPixels();
    return sink.rows;
}

TEST(zrv_stream, HeaderFieldsAndRefusals) {
    const Bytes file = {0x4D, 0x50, 2, 0, 0, 0, 2, 0, 1, 0, 0, 0, 7, 0};
    ZrvHeader header;
    ASSERT_TRUE(ParseZrvHeader(file.data(), file.size(), &header));
    EXPECT_EQ(header.runCount, 2u);
    EXPECT_EQ(header.width, 2);
    EXPECT_EQ(header.height, 1);
    EXPECT_EQ(header.flags, 7);
    uint8_t back[14];
    PutZrvHeader(back, header);
    EXPECT_EQ(Bytes(back, back + 14), file);

    CodecError why = CodecError::None;
    EXPECT_FALSE(ParseZrvHeader(file.data(), 13, &header, &why));
    EXPECT_EQ(why, CodecError::Truncated);
    const Bytes bmp = {0x42, 0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(ParseZrvHeader(bmp.data(), bmp.size(), &header, &why));
    EXPECT_EQ(why, CodecError::NotZrv);
    EXPECT_FALSE(ParseZrvHeader(file.data(), 1, &header, &why));
    EXPECT_EQ(why, CodecError::NotZrv);
}

TEST(zrv_header, SizesSidesAndRowOrder) {
    EXPECT_EQ(ZrvFileBytes(0), 14u);
    EXPECT_EQ(ZrvFileBytes(2), 20u);
    EXPECT_EQ(ZrvFileBytes(UINT32_MAX), 14u + 3u * uint64_t{UINT32_MAX});  // no 32-bit wrap
    EXPECT_EQ(ZrvRunBytes(UINT32_MAX), 3u * uint64_t{UINT32_MAX});

    EXPECT_TRUE(FitsZrv(65535, 65535));
    EXPECT_TRUE(FitsZrv(0, 0));
    EXPECT_FALSE(FitsZrv(65536, 1));
    EXPECT_FALSE(FitsZrv(1, 65536));
    EXPECT_FALSE(FitsZrv(uint64_t{1} << 32, 1));  // not cut to 32 bits

    const uint8_t mp[] = {0x4D, 0x50}, pm[] = {0x50, 0x4D}, bm[] = {0x42, 0x4D};
    EXPECT_TRUE(IsZrvMagic(mp));
    EXPECT_FALSE(IsZrvMagic(pm));
    EXPECT_FALSE(IsZrvMagic(bm));

    // Rows of a picture 3 rows high, in the order of the runs: from the top, and where
    // a BMP file stores them (bottom row first).
    EXPECT_FALSE(ZrvBottomUp(6));
    EXPECT_TRUE(ZrvBottomUp(7));
    struct Case {
        bool bottomUp;
        uint32_t top[3], bottom[3];
    };
    const Case cases[] = {{true, {2, 1, 0}, {0, 1, 2}}, {false, {0, 1, 2}, {2, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bottomUp);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(TopFirstRow(i, 3, c.bottomUp), c.top[i]);
            EXPECT_EQ(BottomFirstRow(i, 3, c.bottomUp), c.bottom[i]);
        }
    }
    EXPECT_EQ(TopFirstRow(0, 65535, true), 65534u);
    EXPECT_EQ(BottomFirstRow(65534, 65535, false), 0u);
}

TEST(zrv_stream, RowsAreTheSameWhereverThePiecesEnd) {
    // 3 x 3: a run across two rows, a run of 0, and runs that pass the picture's end.
    ZrvHeader header;
    header.width = 3;
    header.height = 3;
    const Bytes runs = RunBytesOf({{4, 0xF800}, {0, 0x1234}, {2, 0x07E0}, {5, 0x001F}, {9, 0xFFFF}});
    header.runCount = static_cast<uint32_t>(runs.size() / 3);
    const Rows expected = {{0xF800, 0xF800, 0xF800}, {0xF800, 0x07E0, 0x07E0}, {0x001F, 0x001F, 0x001F}};
    for (size_t piece : {size_t{1}, size_t{2}, size_t{4}, size_t{7}, runs.size()}) {
        uint64_t covered = 0;
        EXPECT_EQ(ExpandInPieces(header, runs, piece, &covered), expected) << "pieces of " << piece;
        EXPECT_EQ(covered, 9u);
    }
}

TEST(zrv_stream, UncoveredPixelsAreBlackAndBytesBeyondTheRunCountIgnored) {
    ZrvHeader header;
    header.width = 2;
    header.height = 2;
    header.runCount = 1;
    // The second run lies beyond runCount x 3: ignored.
    const Bytes runs = RunBytesOf({{3, 0xFFFF}, {1, 0xF800}});
    uint64_t covered = 0;
    const Rows rows = ExpandInPieces(header, Bytes(runs.begin(), runs.begin() + 3), 2, &covered);
    EXPECT_EQ(rows, (Rows{{0xFFFF, 0xFFFF}, {0xFFFF, 0}}));
    EXPECT_EQ(covered, 3u);

    CollectRows sink(2);
    RunRowExpander expander(header, &sink);
    ASSERT_TRUE(expander.Begin());
    ASSERT_TRUE(expander.Feed(runs.data(), runs.size()));
    ASSERT_TRUE(expander.Finish());
    EXPECT_EQ(sink.rows, (Rows{{0xFFFF, 0xFFFF}, {0xFFFF, 0}}));
}

TEST(zrv_stream, PictureWithoutPixelsHasNoRowsAndASinkCanStop) {
    ZrvHeader empty;
    empty.width = 0;
    empty.height = 5;
    empty.runCount = 1;
    const Bytes run = RunBytesOf({{1, 0xFFFF}});
    EXPECT_TRUE(ExpandInPieces(empty, run, 3).empty());

    ZrvHeader header;
    header.width = 1;
    header.height = 4;
    CollectRows sink(1, 2);
    RunRowExpander expander(header, &sink);
    ASSERT_TRUE(expander.Begin());
    EXPECT_FALSE(expander.Finish());
    EXPECT_EQ(sink.rows.size(), 2u);
}

}  // namespace

TEST(zrv_stream, ShortRunsOfEveryMixGiveThePlainPixels) {
    // Runs of photo-like pictures are one or two pixels; the expanders take 8 such
    // runs at a time while they fit the row, and any other 8 one at a time. Mixes of
    // counts that keep to 1 and 2, that add a 3 or a 0 here and there, or that are
    // longer, on widths around blocks of 8 and 16, must give the pixels that placing
    // the runs one by one gives: by rows in pieces of any size and as a raster.
    struct Mix {
        const char* name;
        int counts[4];  // drawn with equal chance
    };
    const Mix mixes[] = {
        {"ones", {1, 1, 1, 1}},         {"ones and twos", {1, 2, 1, 2}}, {"mostly ones", {1, 1, 1, 2}},
        {"with threes", {1, 2, 2, 3}}, {"with zeros", {1, 2, 0, 2}},    {"long", {1, 2, 9, 17}},
    };
    const uint16_t widths[] = {1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 33, 64, 100, 257};
    std::mt19937 generator(8);
    for (const Mix& mix : mixes) {
        for (uint16_t width : widths) {
            const uint16_t height = 6;
            const size_t pixels = size_t{width} * height;
            Runs runs;
            std::vector<uint16_t> plain;  // the pixels, rows in the runs' order
            // Runs to a little short of the picture's end, or past it.
            const size_t target = pixels + width / 2 - generator() % (width + 1);
            while (plain.size() < target) {
                const RunPair run{mix.counts[generator() % 4], static_cast<int>(generator() & 0xFFFF)};
                runs.push_back(run);
                plain.insert(plain.end(), run.count, static_cast<uint16_t>(run.value));
            }
            plain.resize(pixels, 0);
            SCOPED_TRACE(::testing::Message() << mix.name << ", width " << width);

            ZrvHeader header;
            header.width = width;
            header.height = height;
            header.flags = 7;
            header.runCount = static_cast<uint32_t>(runs.size());
            const Bytes bytes = RunBytesOf(runs);
            for (size_t piece : {bytes.size(), size_t{29}, size_t{100}}) {
                const Rows rows = ExpandInPieces(header, bytes, piece);
                ASSERT_EQ(rows.size(), height);
                std::vector<uint16_t> joined;
                for (const auto& row : rows) joined.insert(joined.end(), row.begin(), row.end());
                ASSERT_EQ(joined, plain) << "pieces of " << piece;
            }

            RunImage image = MakeImage(width, height, 7, runs);
            const OwnedBlock<uint16_t> raster = ExpandRuns(&image);
            ASSERT_NE(raster.get(), nullptr);
            const std::vector<uint16_t> expanded(raster.get(), raster.get() + pixels);
            ClearRunImage(&image);
            ASSERT_EQ(expanded, plain);
        }
    }
}
