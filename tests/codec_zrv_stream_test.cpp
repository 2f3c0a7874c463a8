// ZRV header fields and runs expanded into rows a piece at a time.
#include <gtest/gtest.h>

#include <vector>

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
