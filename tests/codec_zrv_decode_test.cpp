// ZRV to BMP as a stream (chunks of runs, rows, bands, sinks) against the whole-raster
// path, and the sinks and sources it runs on.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "codec/bmp_write.h"
#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_file.h"
#include "files/codec_files.h"
#include "files/file_stream.h"
#include "files/output_file.h"
#include "files/output_sink.h"
#include "codec_test_support.h"

using namespace vorlix;

namespace {

// A 24-bit BMP of `rows` (width x height pixel values, bottom row first), every
// pixel's three bytes and each row's pad written out plainly, with none of the
// codec's writers.
Bytes PlainBmp24(uint32_t width, uint32_t height, const uint16_t* rows) {
    const uint32_t stride = (width * 3 + 3) / 4 * 4;
    Bytes out(54 + size_t{stride} * height, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(&out[2], static_cast<uint32_t>(out.size()));
    PutU32(&out[10], 54);
    PutU32(&out[14], 40);
    PutU32(&out[18], width);
    PutU32(&out[22], height);
    PutU16(&out[26], 1);
    PutU16(&out[28], 24);
    PutU32(&out[34], stride * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t v = rows[size_t{y} * width + x];
            uint8_t* p = &out[54 + size_t{y} * stride + 3 * x];
            p[0] = static_cast<uint8_t>((v & 0x1F) << 3);
            p[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
            p[2] = static_cast<uint8_t>((v >> 11) << 3);
        }
    }
    return out;
}

// The whole-buffer path: ExpandRuns' raster (bottom row first) as a plain BMP.
Bytes WholeRasterBmp(const RunImage& image) {
    const OwnedBlock<uint16_t> owned = ExpandRuns(&image);
    if (!owned.get()) return {};
    return PlainBmp24(image.width, image.height, owned.get());
}

Bytes ZrvBytes(const RunImage& image) {
    MemorySink sink;
    EXPECT_TRUE(WriteZrv(sink, &image));
    return Bytes(sink.data(), sink.data() + sink.size());
}

// A source that only reads: no size, no seeking, as a pipe.
class PipeSource : public ByteSource {
public:
    explicit PipeSource(const Bytes& bytes) : inner_(bytes.data(), bytes.size()) {}
    size_t Read(uint8_t* to, size_t size) override { return inner_.Read(to, size); }
    bool Remaining(uint64_t*) const override { return false; }
    bool Seek(uint64_t) override { return false; }

private:
    MemorySource inner_;
};

// Every way this program turns a ZRV file into a BMP, each compared with the whole-
// raster path: from memory into a sink that seeks and one that doesn't (two passes
// for a top-down picture), from a source of unknown size, from a run image, and from
// a file into the whole-or-nothing output file.
void ExpectAllPathsAgree(const RunImage& image, const std::string& folder) {
    const Bytes expected = WholeRasterBmp(image);
    ASSERT_FALSE(expected.empty());
    const Bytes zrv = ZrvBytes(image);
    uint64_t covered = 0;
    const uint8_t* run = reinterpret_cast<const uint8_t*>(image.runs);
    for (uint32_t i = 0; i < image.runCount; ++i) covered += run[3 * i];
    const uint64_t pixels = uint64_t{image.width} * image.height;

    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "memory to a sink that seeks" : "memory to a sink that can't seek");
        MemorySource source(zrv.data(), zrv.size());
        MemorySink sink(UINT64_MAX, seekable);
        ZrvCoverage coverage;
        ASSERT_TRUE(DecodeZrvToBmp(source, sink, &coverage));
        EXPECT_TRUE(Bytes(sink.data(), sink.data() + sink.size()) == expected);
        EXPECT_EQ(coverage.covered, std::min(covered, pixels));
        EXPECT_EQ(coverage.pixels, pixels);
    }
    {
        SCOPED_TRACE("a source of unknown size");
        PipeSource source(zrv);
        MemorySink sink;
        ASSERT_TRUE(DecodeZrvToBmp(source, sink));
        EXPECT_TRUE(Bytes(sink.data(), sink.data() + sink.size()) == expected);
    }
    {
        SCOPED_TRACE("WriteBitmap24 into a sink that can't seek");
        MemorySink sink(UINT64_MAX, false);
        ASSERT_TRUE(WriteBitmap24(sink, &image));
        EXPECT_TRUE(Bytes(sink.data(), sink.data() + sink.size()) == expected);
    }
    {
        SCOPED_TRACE("file to output file");
        const std::string in = folder + "/in.zrv", out = folder + "/out.bmp";
        WriteFileBytes(in, zrv);
        std::FILE* file = std::fopen(in.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        FileSource source(file);
        OutputFile output;
        ASSERT_TRUE(output.Open(out.c_str(), nullptr));
        OutputFileSink sink(output);
        const bool decoded = DecodeZrvToBmp(source, sink);
        std::fclose(file);
        ASSERT_TRUE(decoded);
        ASSERT_TRUE(output.Commit(nullptr));
        EXPECT_TRUE(ReadFileBytes(out) == expected);
    }
}

// Runs for about `pixels` pixels in a mix that reaches every path of the expander:
// stretches of single pixels (8 at a time with AVX2), of runs of 1 or 2 pixels (the
// same), of runs of 0 to 5 pixels and of 1 to 7 (the BMP writer's 8 runs of 1 to 4
// at a time, and its leaving them), long runs, runs of 0, runs across row ends.
Runs RandomRuns(std::mt19937& random, uint64_t pixels) {
    Runs runs;
    uint64_t placed = 0;
    while (placed < pixels) {
        const int kind = static_cast<int>(random() % 11);
        const int stretch = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < stretch && placed < pixels; ++k) {
            const int count = kind < 4    ? 1
                              : kind < 6  ? 1 + static_cast<int>(random() % 255)
                              : kind == 6 ? 255
                              : kind == 7 ? static_cast<int>(random() % 3)
                              : kind == 8 ? 1 + static_cast<int>(random() % 2)
                              : kind == 9 ? static_cast<int>(random() % 6)  // plasma-like, 8 at a time
                                          : 1 + static_cast<int>(random() % 7);
            runs.push_back({count, static_cast<int>(random() & 0xFFFF)});
            placed += static_cast<uint64_t>(count);
        }
    }
    return runs;
}

TEST(zrv_decode, StreamMatchesWholeRasterOnFixtures) {
    const std::filesystem::path corpus = std::filesystem::path(VORLIX_TEST_DATA) / ".." / "pictures";
    const std::filesystem::path crashers = std::filesystem::path(VORLIX_TEST_DATA) / "crashers";
    TempDir dir;
    int files = 0;
    for (const auto& folder : {corpus, crashers}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".zrv") continue;
            SCOPED_TRACE(entry.path().filename().string());
            OwnedRunImage image;
            ASSERT_TRUE(ReadZrvFile(&image, entry.path().string().c_str()));
            const uint64_t pixels = uint64_t{image.width} * image.height;
            if (pixels == 0) continue;  // no BMP to compare
            // The crasher (259 x 63488, top-down: 16 million pixels in 3 runs, many
            // bands in two passes) is checked in the builds without sanitizers.
            if (kUnderSanitizer && pixels > (4u << 20)) continue;
            ExpectAllPathsAgree(image, dir.path());
            ++files;
        }
    }
    EXPECT_GE(files, kUnderSanitizer ? 5 : 6);
}

TEST(zrv_decode, StreamMatchesWholeRasterAroundChunkAndBandEdges) {
    // A band is 1 MiB of rows (at least one row); a chunk of runs is 256 KiB.
    // Width 65535: stride 196608, 5 rows a band; 4096: 85 rows; 349: 1000 rows;
    // width 1: the whole picture in one band.
    struct Size {
        uint16_t width, height;
    };
    const Size sizes[] = {
        {1, 1},     {1, 2},     {1, 65535}, {65535, 1}, {65535, 4}, {65535, 5}, {65535, 6},
        {65535, 11}, {4096, 85}, {4096, 86}, {4096, 171}, {349, 999}, {349, 1001}, {7, 3},
    };
    std::mt19937 random(10);
    TempDir dir;
    for (const Size& size : sizes) {
        const uint64_t pixels = uint64_t{size.width} * size.height;
        // Runs that cover the picture exactly, that stop short, and that pass its end,
        // in both row orders.
        const std::pair<double, uint16_t> variants[] = {{1.0, 7}, {1.0, 6}, {0.6, 6}, {1.3, 7}};
        for (const auto& [cover, flags] : variants) {
            SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height << ", cover " << cover
                                              << ", flags " << flags);
            const Runs runs = RandomRuns(random, static_cast<uint64_t>(static_cast<double>(pixels) * cover));
            OwnedRunImage image;
            static_cast<RunImage&>(image) = MakeImage(size.width, size.height, flags, runs);
            ExpectAllPathsAgree(image, dir.path());
        }
    }
}

// The BMP of runs expanded one pixel at a time, with none of the codec's kernels.
Bytes PlainBmp(uint16_t width, uint16_t height, uint16_t flags, const Runs& runs) {
    std::vector<uint16_t> pixels(size_t{width} * height, 0);  // in the order of the runs
    size_t at = 0;
    for (const RunPair& run : runs)
        for (int k = 0; k < run.count && at < pixels.size(); ++k) pixels[at++] = static_cast<uint16_t>(run.value);
    std::vector<uint16_t> bottomFirst(pixels.size());
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t fileRow = (flags & 1) ? y : height - 1 - y;
        std::copy_n(pixels.begin() + size_t{y} * width, width, bottomFirst.begin() + size_t{fileRow} * width);
    }
    return PlainBmp24(width, height, bottomFirst.data());
}

TEST(zrv_decode, RunWriterMatchesPlainExpansionForRunPatternsAndPieces) {
    // Each pattern of counts over narrow rows (where the 8-run kernels can't fit and
    // runs cross row ends all the time) and rows just wide enough for them, fed in
    // pieces that end inside runs and inside the kernels' 4 or 8 runs. Runs of 1 to 4
    // are the kernels' own: 4 of them cover 4 to 16 pixels (past 10, a second store),
    // 8 of them up to 32 pixels, which must end before the row does.
    struct Pattern {
        const char* name;
        int low, high;  // counts drawn from low..high
        int rare;       // one run in `rare` has any count 0..255 (0: none)
        int ones = 0;   // percent of runs of count 1, before the draw
    };
    const Pattern patterns[] = {
        {"ones", 1, 1, 0},     {"ones and twos", 1, 2, 0}, {"0 to 5", 0, 5, 0},      {"1 to 5", 1, 5, 0},
        {"1 to 6", 1, 6, 0},   {"1 to 5, rarely long", 1, 5, 13}, {"0 to 255", 0, 255, 0},
        {"4 and 5", 4, 5, 0},  {"255s", 255, 255, 0}, {"1 to 30", 1, 30, 0},
        {"1 to 4", 1, 4, 0},   {"3 and 4", 3, 4, 0},  {"4s", 4, 4, 0}, {"1 to 4, rarely long", 1, 4, 29},
        {"mostly 1, some 2 to 4", 2, 4, 0, 85},      {"mostly 1, some 3 and 4", 3, 4, 0, 70},
    };
    std::vector<uint16_t> widths;
    for (uint16_t w = 1; w <= 40; ++w) widths.push_back(w);
    for (uint16_t w : {41, 42, 47, 48, 49, 57, 64, 65, 96, 97, 100, 129, 161, 255, 256, 1000}) widths.push_back(w);
    const size_t pieces[] = {1, 2, 3, 4, 12, 28, 29, 52, 75, 1u << 20};
    std::mt19937 random(21);
    for (const Pattern& pattern : patterns) {
        for (uint16_t width : widths) {
            for (uint16_t height : {1, 3, 7}) {
                for (uint16_t flags : {7, 6}) {
                    // Runs that pass the picture's end, or stop short of it.
                    const uint64_t pixels = uint64_t{width} * height;
                    const uint64_t cover = random() % 4 == 0 ? pixels / 2 : pixels + 40;
                    Runs runs;
                    for (uint64_t placed = 0; placed < cover;) {
                        int count = pattern.low + static_cast<int>(random() % (pattern.high - pattern.low + 1));
                        if (static_cast<int>(random() % 100) < pattern.ones) count = 1;
                        if (pattern.rare != 0 && random() % pattern.rare == 0) count = static_cast<int>(random() % 256);
                        runs.push_back({count, static_cast<int>(random() & 0xFFFF)});
                        placed += static_cast<uint64_t>(count);
                    }
                    const Bytes expected = PlainBmp(width, height, flags, runs);
                    const Bytes bytes = RunBytesOf(runs);
                    ZrvHeader header;
                    header.width = width;
                    header.height = height;
                    header.flags = flags;
                    header.runCount = static_cast<uint32_t>(runs.size());
                    for (size_t piece : pieces) {
                        SCOPED_TRACE(::testing::Message() << pattern.name << ", " << width << " x " << height
                                                          << ", flags " << flags << ", pieces of " << piece);
                        MemorySink sink;
                        Bmp24RunWriter writer(header, &sink);
                        ASSERT_TRUE(writer.Begin());
                        for (size_t at = 0; at < bytes.size(); at += piece)
                            ASSERT_TRUE(writer.Feed(bytes.data() + at, std::min(piece, bytes.size() - at)));
                        ASSERT_TRUE(writer.Finish());
                        ASSERT_TRUE(Bytes(sink.data(), sink.data() + sink.size()) == expected);
                    }
                }
            }
        }
    }
}

TEST(zrv_decode, RefusalsNameTheirReasonAndWriteNothing) {
    struct Case {
        const char* name;
        const char* hex;
        CodecError why;
    };
    const Case cases[] = {
        {"empty", "", CodecError::NotZrv},
        {"a BMP", "42 4D 00 00 00 00 01 00 01 00 00 00 07 00", CodecError::NotZrv},
        {"cut inside the header", "4D 50 01 00 00 00 01 00 01 00 00 00 07", CodecError::Truncated},
        {"runs announced, not there", "4D 50 02 00 00 00 02 00 01 00 00 00 07 00 01 00 F8", CodecError::Truncated},
        {"2^32 - 1 runs in 14 bytes", "4D 50 FF FF FF FF 02 00 01 00 00 00 07 00", CodecError::Truncated},
        {"width 0", "4D 50 00 00 00 00 00 00 01 00 00 00 07 00", CodecError::NoPixels},
        {"height 0", "4D 50 00 00 00 00 01 00 00 00 00 00 07 00", CodecError::NoPixels},
        {"65535 x 21846: past the 32-bit sizes", "4D 50 00 00 00 00 FF FF 56 55 00 00 07 00", CodecError::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = FromHex(c.hex);
        MemorySource source(bytes.data(), bytes.size());
        MemorySink sink;
        CodecError why = CodecError::None;
        EXPECT_FALSE(DecodeZrvToBmp(source, sink, nullptr, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(sink.size(), 0u);
    }
    // Where the size isn't known, missing runs show only at the end of the source.
    const Bytes cut = FromHex("4D 50 02 00 00 00 02 00 01 00 00 00 07 00 01 00 F8");
    PipeSource pipe(cut);
    MemorySink sink;
    CodecError why = CodecError::None;
    EXPECT_FALSE(DecodeZrvToBmp(pipe, sink, nullptr, &why));
    EXPECT_EQ(why, CodecError::Truncated);
    // A top-down picture into a sink that can't seek needs a source that can.
    const Bytes topDown = FromHex("4D 50 01 00 00 00 01 00 02 00 00 00 06 00 02 00 F8");
    PipeSource once(topDown);
    MemorySink pipeSink(UINT64_MAX, false);
    EXPECT_FALSE(DecodeZrvToBmp(once, pipeSink, nullptr, &why));
    EXPECT_EQ(why, CodecError::NotRegularFile);
}

TEST(zrv_decode, TinyFileDeclaringAHugePictureStreamsUntilTheSinkFails) {
    // 14 bytes declaring 30000 x 30000: valid, a 2.7 GB black BMP. A sink that takes
    // 4 MiB fails the write; the decoder stops there instead of converting on.
    // Top-down, the first band goes to the end of the file: it fails at once.
    for (const char* hex : {"4D 50 00 00 00 00 30 75 30 75 00 00 07 00", "4D 50 00 00 00 00 30 75 30 75 00 00 06 00"}) {
        SCOPED_TRACE(hex);
        const Bytes bytes = FromHex(hex);
        MemorySource source(bytes.data(), bytes.size());
        MemorySink sink(4 << 20);
        CodecError why = CodecError::None;
        EXPECT_FALSE(DecodeZrvToBmp(source, sink, nullptr, &why));
        EXPECT_EQ(why, CodecError::WriteFailed);
        EXPECT_LE(sink.size(), size_t{4} << 20);
    }
    // Counted instead of kept: all of a black 30000 x 300 picture, to its exact size.
    const Bytes bytes = FromHex("4D 50 00 00 00 00 30 75 2C 01 00 00 06 00");
    MemorySource source(bytes.data(), bytes.size());
    CountingSink counter;
    ZrvCoverage coverage;
    ASSERT_TRUE(DecodeZrvToBmp(source, counter, &coverage));
    EXPECT_EQ(counter.size(), 54u + 90000u * 300u);
    EXPECT_EQ(coverage.covered, 0u);
    EXPECT_EQ(coverage.pixels, 9000000u);
}

TEST(byte_sink, MemorySinkAppendsPlacesAndFailsForGood) {
    MemorySink sink(10);
    sink.Write("abc", 3);
    sink.WriteAt(6, "xy", 2);  // the gap 3..5 reads as 0
    sink.WriteAt(1, "B", 1);
    sink.Write("!", 1);        // appends at the end
    ASSERT_FALSE(sink.Failed());
    EXPECT_EQ(Bytes(sink.data(), sink.data() + sink.size()), (Bytes{'a', 'B', 'c', 0, 0, 0, 'x', 'y', '!'}));
    sink.Write("12", 2);  // would pass the limit of 10
    EXPECT_TRUE(sink.Failed());
    sink.Write("z", 1);  // ignored once failed
    EXPECT_EQ(sink.size(), 9u);

    MemorySink pipe(UINT64_MAX, false);
    pipe.Write("ab", 2);
    pipe.WriteAt(0, "c", 1);
    EXPECT_TRUE(pipe.Failed());
    EXPECT_EQ(Bytes(pipe.data(), pipe.data() + pipe.size()), (Bytes{'a', 'b'}));
}

TEST(byte_sink, OutputFileTakesBytesAtOffsets) {
    TempDir dir;
    const std::string path = dir.File("out.bin");
    OutputFile out;
    ASSERT_TRUE(out.Open(path.c_str(), nullptr));
    OutputFileSink sink(out);
    sink.Write("head", 4);
    sink.WriteAt(8, "tail", 4);  // past the end: a gap of zeros
    sink.WriteAt(4, "mid", 3);
    sink.Write("+", 1);          // appends at the end again
    EXPECT_FALSE(sink.Failed());
    EXPECT_FALSE(FileExists(path));  // nothing under the name before the commit
    ASSERT_TRUE(out.Commit(nullptr));
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'h', 'e', 'a', 'd', 'm', 'i', 'd', 0, 't', 'a', 'i', 'l', '+'}));
}

TEST(byte_sink, OutputFileRoomIsFilledInPlaceAmongWrites) {
    // Room in the file's buffer, filled and taken in part, between appends and placed
    // writes; a room that the buffer can't hold is refused, and one that doesn't fit
    // behind what it holds sends that to the file first.
    TempDir dir;
    const std::string path = dir.File("out.bin");
    OutputFile out;
    ASSERT_TRUE(out.Open(path.c_str(), nullptr));
    OutputFileSink sink(out);
    Bytes expected;
    const auto fill = [&](size_t asked, size_t taken, uint8_t seed) {
        uint8_t* room = sink.RoomAtEnd(asked);
        ASSERT_NE(room, nullptr);
        for (size_t i = 0; i < asked; ++i) room[i] = static_cast<uint8_t>(seed + i * 7);
        sink.Appended(taken);
        for (size_t i = 0; i < taken; ++i) expected.push_back(static_cast<uint8_t>(seed + i * 7));
    };
    sink.Write("head", 4);
    expected.insert(expected.end(), {'h', 'e', 'a', 'd'});
    fill(100, 60, 1);
    const size_t big = (size_t{1} << 20) + 64;  // a band of rows and its slack
    for (uint8_t band = 0; band < 5; ++band) fill(big, big - 64, static_cast<uint8_t>(band * 31));
    EXPECT_EQ(sink.RoomAtEnd(size_t{64} << 20), nullptr);
    sink.Write("tail", 4);
    expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
    sink.WriteAt(2, "XY", 2);
    expected[2] = 'X';
    expected[3] = 'Y';
    fill(3000, 3000, 9);
    EXPECT_FALSE(sink.Failed());
    ASSERT_TRUE(out.Commit(nullptr));
    EXPECT_TRUE(ReadFileBytes(path) == expected);
}

TEST(byte_source, FileSourceKnowsItsSizeAndSeeks) {
    TempDir dir;
    WriteFileBytes(dir.File("in.bin"), {1, 2, 3, 4, 5, 6});
    std::FILE* file = std::fopen(dir.File("in.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    FileSource source(file);
    uint64_t left = 0;
    ASSERT_TRUE(source.Remaining(&left));
    EXPECT_EQ(left, 6u);
    uint8_t got[8] = {};
    EXPECT_EQ(source.Read(got, 4), 4u);
    ASSERT_TRUE(source.Remaining(&left));
    EXPECT_EQ(left, 2u);
    ASSERT_TRUE(source.Seek(1));
    EXPECT_EQ(source.Read(got, 8), 5u);
    EXPECT_EQ(Bytes(got, got + 5), (Bytes{2, 3, 4, 5, 6}));
    EXPECT_FALSE(source.Seek(7));
    EXPECT_FALSE(source.Failed());
    std::fclose(file);
}

}  // namespace
