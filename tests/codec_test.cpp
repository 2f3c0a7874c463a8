// The formats' worked examples, byte for byte, and the colour rules in both directions.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/pixels.h"
#include "codec/rgb565_write.h"
#include "codec/zrv_file.h"
#include "files/codec_files.h"
#include "codec_test_support.h"

using namespace vorlix;

namespace {

// The 70-byte 2 x 2 24-bit bitmap: row 0 blue, blue; row 1 blue, red.
const char* const kBmp70 =
    "42 4D 46 00 00 00 00 00 00 00 36 00 00 00"
    "28 00 00 00 02 00 00 00 02 00 00 00 01 00 18 00 00 00 00 00 10 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "FF 00 00 FF 00 00 00 00"
    "FF 00 00 00 00 FF 00 00";

const char* const kZrv20 = "4D 50 | 02 00 00 00 | 02 00 | 01 00 | 00 00 | 07 00 | 01 00 F8 | 01 1F 00";
const char* const kZrv14 = "4D 50 00 00 00 00 05 00 03 00 01 00 06 00";

const char* const kBmp62 =
    "42 4D 3E 00 00 00 00 00 00 00 36 00 00 00"
    "28 00 00 00 02 00 00 00 01 00 00 00 01 00 18 00 00 00 00 00 08 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 F8 F8 00 00 00 00";

const char* const kBmp58 =
    "42 4D 3A 00 00 00 00 00 00 00 36 00 00 00"
    "28 00 00 00 01 00 00 00 01 00 00 00 01 00 18 00 00 00 00 00 04 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "F8 FC F8 00";

// Encodes `file` from an exact-size heap copy; the caller releases the image.
bool Encode(RunImage* image, const Bytes& file) {
    auto copy = ExactCopy(file, file.size());
    return EncodeBitmap(image, copy.get(), file.size());
}

// Palette of 4-byte entries (blue, green, red, unused).
Bytes Palette(std::initializer_list<const char*> entries) {
    Bytes palette;
    for (const char* entry : entries) {
        const Bytes bytes = FromHex(entry);
        palette.insert(palette.end(), bytes.begin(), bytes.end());
    }
    return palette;
}

}  // namespace

TEST(codec_worked_examples, ZrvFilesWrittenByteForByte) {
    TempDir dir;
    RunImage twoRuns = MakeImage(2, 1, 7, {{1, 0xF800}, {1, 0x001F}});
    ImageGuard g1{&twoRuns};
    ASSERT_TRUE(WriteZrvFile(dir.File("a.zrv").c_str(), &twoRuns));
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), FromHex(kZrv20));

    RunImage noRuns = MakeImage(5, 3, 6, {}, 1);
    ImageGuard g2{&noRuns};
    ASSERT_TRUE(WriteZrvFile(dir.File("b.zrv").c_str(), &noRuns));
    EXPECT_EQ(ReadFileBytes(dir.File("b.zrv")), FromHex(kZrv14));
}

TEST(codec_worked_examples, ZrvFilesReadBack) {
    TempDir dir;
    WriteFileBytes(dir.File("a.zrv"), FromHex(kZrv20));
    WriteFileBytes(dir.File("b.zrv"), FromHex(kZrv14));

    RunImage image;
    ImageGuard guard{&image};
    ASSERT_TRUE(ReadZrvFile(&image, dir.File("a.zrv").c_str()));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.reserved, 0);
    EXPECT_EQ(image.flags, 7);
    EXPECT_EQ(RunsOf(image), (Runs{{1, 0xF800}, {1, 0x001F}}));

    ASSERT_TRUE(ReadZrvFile(&image, dir.File("b.zrv").c_str()));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.reserved, 1);
    EXPECT_EQ(image.flags, 6);
    EXPECT_EQ(image.runCount, 0u);
    EXPECT_EQ(image.runs, nullptr);
}

TEST(codec_worked_examples, Bitmap70BytesEncodes) {
    const Bytes bmp = FromHex(kBmp70);
    ASSERT_EQ(bmp.size(), 70u);
    RunImage image;
    ImageGuard guard{&image};
    ASSERT_TRUE(Encode(&image, bmp));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.reserved, 0);
    EXPECT_EQ(image.flags, 7);
    ASSERT_EQ(image.runCount, 3u);
    // Row 1 opens its own run although its first pixel is the colour row 0 ended with.
    const Bytes runs(reinterpret_cast<uint8_t*>(image.runs), reinterpret_cast<uint8_t*>(image.runs) + 9);
    EXPECT_EQ(runs, FromHex("02 1F 00 01 1F 00 01 00 F8"));

    TempDir dir;
    ASSERT_TRUE(WriteZrvFile(dir.File("a.zrv").c_str(), &image));
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")),
              FromHex("4D 50 03 00 00 00 02 00 02 00 00 00 07 00 02 1F 00 01 1F 00 01 00 F8"));
}

TEST(codec_worked_examples, RowExamplesOfEachKind) {
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t width;
        Bytes palette;
        const char* row;
        Runs runs;
    };
    const Bytes blackWhite = Palette({"00 00 00 00", "FF FF FF 00"});
    Bytes sixteen(64, 0);  // entries 1..5 distinct: red 8, 16, ... so value = k << 11
    for (int k = 0; k < 16; ++k) sixteen[4 * k + 2] = static_cast<uint8_t>(k << 3);
    const Case cases[] = {
        {"24 bits, width 3", 24, 3, {}, "FF FF FF FF FF FF 00 00 FF 00 00 00", {{2, 0xFFFF}, {1, 0xF800}}},
        {"1 bit, width 10", 1, 10, blackWhite, "F0 C0 00 00", {{4, 0xFFFF}, {4, 0x0000}, {2, 0xFFFF}}},
        {"4 bits, width 5", 4, 5, sixteen, "12 34 50 00",
         {{1, 1 << 11}, {1, 2 << 11}, {1, 3 << 11}, {1, 4 << 11}, {1, 5 << 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunImage image;
        ImageGuard guard{&image};
        ASSERT_TRUE(Encode(&image, MakeBmp(c.bits, c.width, 1, c.palette, FromHex(c.row))));
        EXPECT_EQ(RunsOf(image), c.runs);
    }
}

TEST(codec_worked_examples, EightBitsWidth300SplitsAt255) {
    Bytes palette(1024, 0);
    palette[4 * 9 + 0] = 10;  // entry 9: (B, G, R) = (10, 20, 30) -> 0x18A1
    palette[4 * 9 + 1] = 20;
    palette[4 * 9 + 2] = 30;
    const Bytes row(300, 9);
    RunImage image;
    ImageGuard guard{&image};
    ASSERT_TRUE(Encode(&image, MakeBmp(8, 300, 1, palette, row)));
    EXPECT_EQ(RunsOf(image), (Runs{{255, 0x18A1}, {45, 0x18A1}}));
}

TEST(codec_worked_examples, OutputBitmaps62And58Bytes) {
    TempDir dir;
    RunImage redBlue = MakeImage(2, 1, 7, {{1, 0xF800}, {1, 0x001F}});
    ImageGuard g1{&redBlue};
    ASSERT_TRUE(WriteBitmap24(dir.File("a.bmp").c_str(), &redBlue));
    EXPECT_EQ(ReadFileBytes(dir.File("a.bmp")), FromHex(kBmp62));

    RunImage white = MakeImage(1, 1, 7, {{1, 0xFFFF}});
    ImageGuard g2{&white};
    ASSERT_TRUE(WriteBitmap24(dir.File("b.bmp").c_str(), &white));
    EXPECT_EQ(ReadFileBytes(dir.File("b.bmp")), FromHex(kBmp58));
}

TEST(codec_worked_examples, FullChainBmpZrvBmp) {
    // The 70-byte bitmap through a ZRV file and back: blue comes out F8 00 00,
    // red 00 00 F8, rows in the same order.
    TempDir dir;
    RunImage image;
    ImageGuard guard{&image};
    ASSERT_TRUE(Encode(&image, FromHex(kBmp70)));
    ASSERT_TRUE(WriteZrvFile(dir.File("a.zrv").c_str(), &image));
    ClearRunImage(&image);
    ASSERT_TRUE(ReadZrvFile(&image, dir.File("a.zrv").c_str()));
    ASSERT_TRUE(WriteBitmap24(dir.File("b.bmp").c_str(), &image));
    const Bytes out = ReadFileBytes(dir.File("b.bmp"));
    ASSERT_EQ(out.size(), 70u);
    EXPECT_EQ(Bytes(out.begin() + 54, out.end()), FromHex("F8 00 00 F8 00 00 00 00  F8 00 00 00 00 F8 00 00"));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.zrv", "b.bmp"}));
}

TEST(codec_colour_rules, TwentyFourBitColourRule) {
    struct Case {
        const char* bgr;
        int value;
    };
    const Case cases[] = {
        {"FF FF FF", 0xFFFF}, {"00 00 FF", 0xF800}, {"00 FF 00", 0x07E0}, {"FF 00 00", 0x001F},
        {"0A 14 1E", 0x18A1},  // (B, G, R) = (10, 20, 30)
        {"07 03 07", 0x0000},  // only dropped low bits set
        {"08 04 08", 0x0821},  // the lowest kept bit of each channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bgr);
        const Bytes pixel = FromHex(c.bgr);
        PixelRun run{};
        ASSERT_EQ(EncodeRow24(&run, pixel.data(), 1), 1u);
        EXPECT_EQ((RunPair{run.count, RunValue(run)}), (RunPair{1, c.value}));
        const Bytes pixel32 = FromHex(std::string(c.bgr) + " 5A");  // fourth byte ignored
        ASSERT_EQ(EncodeRow32(&run, pixel32.data(), 1), 1u);
        EXPECT_EQ(RunValue(run), c.value);
    }
}

TEST(codec_colour_rules, SixteenBitRuleKeepsBlueTopBitInBit5) {
    struct Case {
        int v;
        int value;
    };
    const Case cases[] = {
        {0x7FFF, 0xFFFF}, {0x001F, 0x003F}, {0x0010, 0x0030}, {0x03E0, 0x07C0},
        {0x7C00, 0xF800}, {0x8000, 0x0000}, {0xFFFF, 0xFFFF}, {0x000F, 0x000F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const uint8_t word[2] = {static_cast<uint8_t>(c.v), static_cast<uint8_t>(c.v >> 8)};
        PixelRun run{};
        ASSERT_EQ(EncodeRow16(&run, word, 1), 1u);
        EXPECT_EQ(RunValue(run), c.value);
    }
}

TEST(codec_colour_rules, PixelValueToOutputBytes) {
    // The low bits of each output byte stay 0: white is F8 FC F8, not FF FF FF.
    TempDir dir;
    RunImage image = MakeImage(5, 1, 7, {{1, 0xFFFF}, {1, 0xF800}, {1, 0x07E0}, {1, 0x001F}, {1, 0x1234}});
    ImageGuard guard{&image};
    ASSERT_TRUE(WriteBitmap24(dir.File("a.bmp").c_str(), &image));
    const Bytes out = ReadFileBytes(dir.File("a.bmp"));
    ASSERT_EQ(out.size(), 54u + 16u);
    EXPECT_EQ(Bytes(out.begin() + 54, out.end()), FromHex("F8 FC F8  00 00 F8  00 FC 00  F8 00 00  A0 44 10  00"));
}

TEST(codec_colour_rules, PixelValueToChannels) {
    // The expansion that every writer shares: B | G << 8 | R << 16, low bits 0.
    struct Case {
        uint16_t v;
        uint32_t word;
    };
    const Case cases[] = {
        {0x0000, 0x000000}, {0xFFFF, 0xF8FCF8}, {0xF800, 0xF80000}, {0x07E0, 0x00FC00},
        {0x001F, 0x0000F8}, {0x1234, 0x1044A0}, {0x0821, 0x080408},  // the lowest bit of each channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(PixelToColourWord(c.v), c.word);
        EXPECT_EQ(PixelBlue(c.v), c.word & 0xFF);
        EXPECT_EQ(PixelGreen(c.v), (c.word >> 8) & 0xFF);
        EXPECT_EQ(PixelRed(c.v), c.word >> 16);
    }
    // Bits above the 16 of a value play no part (the BMP writer passes wider words).
    EXPECT_EQ(PixelToColourWord(0xABCD0000u | 0x1234u), 0x1044A0u);
    // Cutting the channels again gives back every value.
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const uint16_t value = static_cast<uint16_t>(v);
        ASSERT_EQ(ColourToPixel(PixelBlue(value), PixelGreen(value), PixelRed(value)), value) << v;
    }
}

// The errors about the output get a message that names both files, the others one
// that names the source alone. Errors that read alike fall on either side.
TEST(codec_errors, OutputErrorsToldFromSourceErrors) {
    struct Case {
        CodecError error;
        bool output;
    };
    const Case cases[] = {
        {CodecError::None, false},
        {CodecError::CannotOpen, false},          {CodecError::CannotCreate, true},
        {CodecError::ReadFailed, false},          {CodecError::WriteFailed, true},
        {CodecError::IsFolder, false},            {CodecError::OutputNotFile, true},
        {CodecError::NoWriter, false},            {CodecError::NoReader, true},
        {CodecError::PermissionDenied, false},    {CodecError::FolderPermissionDenied, true},
        {CodecError::NoSuchFile, false},          {CodecError::FolderMissing, true},
        {CodecError::ScratchFailed, false},  // a temporary file of ours, not the output
        {CodecError::OutOfMemory, false},         {CodecError::DiskFull, true},
        {CodecError::OutputIsSource, true},       {CodecError::LinkLoop, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DescribeCodecError(c.error));
        EXPECT_EQ(IsOutputError(c.error), c.output);
    }
}

// Every error, against its words: those about the output say "cannot write:", but the
// refusal to replace the source, which is about the output too.
TEST(codec_errors, EveryOutputErrorSaysCannotWrite) {
    constexpr CodecError kLast = CodecError::FormatLibraryMissing;  // the enum's last value
    ASSERT_STREQ(DescribeCodecError(static_cast<CodecError>(static_cast<int>(kLast) + 1)), "unknown error")
        << "an error was added behind kLast: move kLast to it";
    int outputErrors = 0;
    for (int i = 0; i <= static_cast<int>(kLast); ++i) {
        const CodecError error = static_cast<CodecError>(i);
        const std::string words = DescribeCodecError(error);
        SCOPED_TRACE(words);
        EXPECT_NE(words, "unknown error");
        const bool output = words.rfind("cannot write:", 0) == 0 || error == CodecError::OutputIsSource;
        EXPECT_EQ(IsOutputError(error), output);
        outputErrors += output ? 1 : 0;
    }
    EXPECT_EQ(outputErrors, 20);
}

// A sink that tells why it failed, as a file does: the writers end with its reason,
// and so does a writer's caller that asks the sink (WriterFailed), also after a
// writer that can only say WriteFailed.
TEST(codec_errors, WritersPassOnTheSinksReason) {
    class FullSink : public MemorySink {
    public:
        explicit FullSink(uint64_t room) : MemorySink(room) {}
        CodecError FailureReason() const override { return CodecError::DiskFull; }
    };
    RunImage image = MakeImage(64, 64, 7, Runs(64, {64, 0x1234}));
    ImageGuard guard{&image};
    const Bytes bmp = MakeBmp(24, 64, 64, {}, Bytes(64 * 64 * 3, 0x5A));
    const struct {
        const char* name;
        std::function<bool(ByteSink&, CodecError*)> write;
    } writers[] = {
        {"WriteZrv", [&](ByteSink& sink, CodecError* why) { return WriteZrv(sink, &image, why); }},
        {"WriteRgb565", [&](ByteSink& sink, CodecError* why) { return WriteRgb565(sink, &image, false, why); }},
        {"EncodeBitmapStream",
         [&](ByteSink& sink, CodecError* why) {
             MemorySource source(bmp.data(), bmp.size());
             return EncodeBitmapStream(source, sink, why);
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        FullSink sink(10);
        CodecError why = CodecError::None;
        EXPECT_FALSE(w.write(sink, &why));
        EXPECT_EQ(why, CodecError::DiskFull);
        MemorySink roomy;
        EXPECT_TRUE(SinkOutcome(roomy, &why) && w.write(roomy, &why));
    }
    FullSink sink(10);
    CodecError why = CodecError::None;
    ASSERT_FALSE(WriteBitmap24(sink, &image, &why));
    EXPECT_FALSE(WriterFailed(sink, &why));
    EXPECT_EQ(why, CodecError::DiskFull);
    // A writer's refusal of its own stays when the sink has not failed.
    MemorySink unused;
    why = CodecError::NoPixels;
    EXPECT_FALSE(WriterFailed(unused, &why));
    EXPECT_EQ(why, CodecError::NoPixels);
}

// Short reads: a source that failed says ReadFailed, one that ended says Truncated.
TEST(codec_errors, ShortReadTellsAnErrorFromTheEnd) {
    class BrokenSource : public MemorySource {
    public:
        using MemorySource::MemorySource;
        bool Failed() const override { return true; }
    };
    const Bytes zrv = FromHex(kZrv20);
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "read error" : "end of the source");
        // As pipes: no size known, so the runs are read until they stop short.
        MemorySource ended(zrv.data(), zrv.size() - 1, false);
        BrokenSource failed(zrv.data(), zrv.size() - 1, false);
        ByteSource& source = broken ? static_cast<ByteSource&>(failed) : ended;
        EXPECT_EQ(source.ShortReadReason(), broken ? CodecError::ReadFailed : CodecError::Truncated);
        RunImage image;
        ImageGuard guard{&image};
        CodecError why = CodecError::None;
        EXPECT_FALSE(ReadZrv(source, &image, &why));
        EXPECT_EQ(why, broken ? CodecError::ReadFailed : CodecError::Truncated);
    }
}

// A source whose head was read to look at its header: a seek on a source that can
// seek reads from there in one piece, in place, also inside the head (encoding reads
// a band of rows that starts in the head so, without copying it); a pipe moves
// forward only, the head first.
TEST(codec_sources, ReplaySourceSeeksWhereTheRestCan) {
    Bytes data(200);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    constexpr size_t kHead = 40, kWant = 60;
    for (const bool seekable : {true, false}) {
        for (const size_t offset : {size_t{0}, size_t{5}, kHead - 1, kHead, kHead + 7}) {
            SCOPED_TRACE(std::string(seekable ? "file" : "pipe") + ", offset " + std::to_string(offset));
            MemorySource rest(data.data(), data.size(), seekable);
            Bytes head(kHead);
            ASSERT_EQ(rest.Read(head.data(), head.size()), kHead);
            ReplaySource replay(rest, head.data(), head.size());
            ASSERT_TRUE(replay.Seek(offset));
            uint64_t left = 0;
            EXPECT_EQ(replay.Remaining(&left), seekable);  // a pipe's size is unknown
            if (seekable) EXPECT_EQ(left, data.size() - offset);
            const uint8_t* at = nullptr;
            const size_t inPlace = replay.ReadInPlace(&at, kWant);
            // In one piece where the rest can seek; from a pipe, what is left of the
            // head (its bytes past the head are only read, into memory of the caller's).
            EXPECT_EQ(inPlace, seekable ? kWant : offset < kHead ? kHead - offset : 0);
            if (inPlace != 0) {
                ASSERT_NE(at, nullptr);
                EXPECT_EQ(Bytes(at, at + inPlace), Bytes(data.begin() + offset, data.begin() + offset + inPlace));
            }
            // Reading goes on behind what was read in place.
            Bytes next(10);
            ASSERT_EQ(replay.Read(next.data(), next.size()), next.size());
            EXPECT_EQ(next, Bytes(data.begin() + offset + inPlace, data.begin() + offset + inPlace + 10));
            // Back to the start: the file seeks there, the pipe can't.
            EXPECT_EQ(replay.Seek(0), seekable);
            if (seekable) {
                ASSERT_EQ(replay.Read(next.data(), next.size()), next.size());
                EXPECT_EQ(next, Bytes(data.begin(), data.begin() + 10));
            }
        }
    }
}
