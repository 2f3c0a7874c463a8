// The heap door (ResizeBuffer), the run image's release, and ZRV files on disk.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <thread>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/zrv_file.h"
#include "files/codec_files.h"
#include "codec_test_support.h"

using namespace vorlix;

namespace {

const char* const kZrv20 = "4D 50 02 00 00 00 02 00 01 00 00 00 07 00 01 00 F8 01 1F 00";

// A run image that holds a block and non-zero fields, as one left from an earlier
// conversion would.
RunImage HoldingImage() {
    return MakeImage(9, 8, 0xFFFF, {{1, 0x1111}, {2, 0x2222}, {3, 0x3333}, {4, 0x4444}}, 0x5555);
}

void ExpectEmpty(const RunImage& image) {
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.reserved, 0);
    EXPECT_EQ(image.flags, 0);
    EXPECT_EQ(image.runCount, 0u);
    EXPECT_EQ(image.runs, nullptr);
}

}  // namespace

TEST(resize_buffer, SizeZeroOnEmptySlotSucceeds) {
    uint8_t* slot = nullptr;
    EXPECT_TRUE(ResizeBuffer(&slot, 0));
    EXPECT_EQ(slot, nullptr);
}

TEST(resize_buffer, GrowAndShrinkKeepContentsAndZeroReleases) {
    uint8_t* slot = nullptr;
    ASSERT_TRUE(ResizeBuffer(&slot, 4));
    ASSERT_NE(slot, nullptr);
    for (int i = 0; i < 4; ++i) slot[i] = static_cast<uint8_t>(0xA0 + i);

    ASSERT_TRUE(ResizeBuffer(&slot, 100000));
    EXPECT_EQ(Bytes(slot, slot + 4), FromHex("A0 A1 A2 A3"));
    slot[99999] = 1;  // the whole new size is usable

    ASSERT_TRUE(ResizeBuffer(&slot, 2));
    EXPECT_EQ(Bytes(slot, slot + 2), FromHex("A0 A1"));

    EXPECT_TRUE(ResizeBuffer(&slot, 0));
    EXPECT_EQ(slot, nullptr);
}

TEST(resize_buffer, FailureKeepsTheOldBlock) {
    // SIZE_MAX can never be had; the slot keeps its block, address and bytes.
    uint8_t* slot = nullptr;
    ASSERT_TRUE(ResizeBuffer(&slot, 3));
    slot[0] = 7;
    slot[1] = 8;
    slot[2] = 9;
    uint8_t* const before = slot;
    EXPECT_FALSE(ResizeBuffer(&slot, SIZE_MAX));
    EXPECT_EQ(slot, before);
    EXPECT_EQ(Bytes(slot, slot + 3), FromHex("07 08 09"));
    ResizeBuffer(&slot, 0);

    uint8_t* empty = nullptr;
    EXPECT_FALSE(ResizeBuffer(&empty, SIZE_MAX));
    EXPECT_EQ(empty, nullptr);
}

TEST(owned_block, MovesTakeTheBlockAndAssignmentReleasesTheOld) {
    OwnedBlock<uint8_t> a;
    ASSERT_TRUE(a.Resize(10));
    uint8_t* const block = a.get();
    OwnedBlock<uint8_t> b(std::move(a));
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.get(), block);

    OwnedBlock<uint8_t> c;
    ASSERT_TRUE(c.Resize(5));  // released by the assignment (the leak check of ASan sees it)
    c = std::move(b);
    EXPECT_EQ(c.get(), block);
    EXPECT_EQ(b.get(), nullptr);
}

namespace {

// A block source that counts what goes through it, on the standard heap.
class CountingBlocks final : public BlockSource {
public:
    bool Resize(void** slot, size_t size) const override {
        ++calls;
        if (size != 0) ++allocations;
        return ResizeBlock(slot, size);
    }
    mutable int calls = 0;
    mutable int allocations = 0;
};

}  // namespace

TEST(owned_block, BlocksComeFromTheOwnersSource) {
    // The run image's source gets the encoder's runs, the expanded raster and the
    // release; ClearRunImage keeps the source for the image's next use.
    const CountingBlocks blocks;
    RunImage image;
    image.blocks = &blocks;
    ImageGuard guard{&image};
    const Bytes bmp = MakeBmp(24, 4, 2, {}, Bytes(4 * 3 * 2, 0x40));
    auto copy = ExactCopy(bmp, bmp.size());
    ASSERT_TRUE(EncodeBitmap(&image, copy.get(), bmp.size()));
    EXPECT_GE(blocks.allocations, 1);
    const int afterRuns = blocks.allocations;
    {
        const OwnedBlock<uint16_t> raster = ExpandRuns(&image);
        ASSERT_NE(raster.get(), nullptr);
        EXPECT_EQ(blocks.allocations, afterRuns + 1);
    }
    const int beforeClear = blocks.calls;
    ClearRunImage(&image);
    EXPECT_EQ(blocks.calls, beforeClear + 1);
    EXPECT_EQ(image.blocks, &blocks);
}

TEST(run_image, ClearReleasesAndZeroesAndIsHarmlessTwice) {
    RunImage image = HoldingImage();
    ASSERT_NE(image.runs, nullptr);
    ClearRunImage(&image);
    ExpectEmpty(image);
    ClearRunImage(&image);
    ExpectEmpty(image);
}

TEST(zrv_file, NoRunsWritesFourteenBytesAndReadsBack) {
    TempDir dir;
    RunImage image = MakeImage(300, 200, 7, {}, 0);
    ASSERT_TRUE(WriteZrvFile(dir.File("a.zrv").c_str(), &image));
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), FromHex("4D 50 00 00 00 00 2C 01 C8 00 00 00 07 00"));

    RunImage back = HoldingImage();  // the earlier block is released, runs left empty
    ImageGuard guard{&back};
    ASSERT_TRUE(ReadZrvFile(&back, dir.File("a.zrv").c_str()));
    EXPECT_EQ(back.width, 300);
    EXPECT_EQ(back.height, 200);
    EXPECT_EQ(back.reserved, 0);
    EXPECT_EQ(back.flags, 7);
    EXPECT_EQ(back.runCount, 0u);
    EXPECT_EQ(back.runs, nullptr);
}

TEST(zrv_file, HeaderFieldsCarriedUnchanged) {
    // reserved and every flag bit pass through a write and a read; nothing but the
    // magic is checked, and counts 0 are runs like any other.
    struct Case {
        uint16_t width, height, reserved, flags;
        Runs runs;
    };
    const Case cases[] = {
        {5, 3, 1, 6, {}},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, {{255, 0xFFFF}}},
        {1, 1, 0x8000, 0x8000, {{0, 0x1234}, {1, 0xABCD}, {0, 0}}},
        {0, 7, 0, 0, {{3, 1}}},  // runs that don't add up to width * height: not checked
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RunImage image = MakeImage(c.width, c.height, c.flags, c.runs, c.reserved);
        ImageGuard g1{&image};
        ASSERT_TRUE(WriteZrvFile(dir.File("a.zrv").c_str(), &image));
        EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")).size(), 14u + 3 * c.runs.size());
        RunImage back;
        ImageGuard g2{&back};
        ASSERT_TRUE(ReadZrvFile(&back, dir.File("a.zrv").c_str()));
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        EXPECT_EQ(back.reserved, c.reserved);
        EXPECT_EQ(back.flags, c.flags);
        EXPECT_EQ(RunsOf(back), c.runs);
    }
}

TEST(zrv_file, BytesBehindTheRunsAreIgnored) {
    TempDir dir;
    WriteFileBytes(dir.File("a.zrv"), FromHex(std::string(kZrv20) + " 4D 50 FF FF FF FF 00"));
    RunImage image;
    ImageGuard guard{&image};
    ASSERT_TRUE(ReadZrvFile(&image, dir.File("a.zrv").c_str()));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(RunsOf(image), (Runs{{1, 0xF800}, {1, 0x001F}}));
}

TEST(zrv_file, ReadRefusalsLeaveTheImageEmpty) {
    // Each refused file is read into an image that holds a block: the block is
    // released (the leak checker would report it otherwise) and every field is 0.
    struct Case {
        const char* name;
        std::string hex;
        CodecError why;
    };
    const Case cases[] = {
        {"0 bytes", "", CodecError::NotZrv},
        {"1 byte", "4D", CodecError::NotZrv},
        {"13 bytes", "4D 50 00 00 00 00 01 00 01 00 00 00 07", CodecError::Truncated},
        {"14 bytes, 1 run announced", "4D 50 01 00 00 00 01 00 01 00 00 00 07 00", CodecError::Truncated},
        {"19 bytes, last run cut", std::string(kZrv20).substr(0, 19 * 3 - 1), CodecError::Truncated},
        {"magic swapped", "50 4D" + std::string(kZrv20).substr(5), CodecError::NotZrv},
        {"BMP signature", "42 4D" + std::string(kZrv20).substr(5), CodecError::NotZrv},
        {"lower-case magic", "6D 70" + std::string(kZrv20).substr(5), CodecError::NotZrv},
        {"runCount all ones in 14 bytes", "4D 50 FF FF FF FF 01 00 01 00 00 00 07 00", CodecError::Truncated},
        {"runCount all ones, 2 runs present",
         "4D 50 FF FF FF FF 01 00 01 00 00 00 07 00 01 00 F8 01 1F 00", CodecError::Truncated},
        // 0x55555556 * 3 = 0x1'0000'0002: its low 32 bits would ask for just 2 bytes.
        {"runCount whose bytes wrap 32 bits", "4D 50 56 55 55 55 01 00 01 00 00 00 07 00 AA BB",
         CodecError::Truncated},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("bad.zrv"), FromHex(c.hex));
        RunImage image = HoldingImage();
        CodecError why = CodecError::None;
        EXPECT_FALSE(ReadZrvFile(&image, dir.File("bad.zrv").c_str(), &why));
        EXPECT_EQ(why, c.why);
        ExpectEmpty(image);
        ClearRunImage(&image);
    }
}

TEST(zrv_file, ReadOfMissingFileOrFolderLeavesTheImageEmpty) {
    TempDir dir;
    for (const std::string& path : {dir.File("missing.zrv"), dir.path()}) {
        SCOPED_TRACE(path);
        RunImage image = HoldingImage();
        EXPECT_FALSE(ReadZrvFile(&image, path.c_str()));
        ExpectEmpty(image);
    }
}

TEST(zrv_file, ReadReusesAHeldBlock) {
    // Larger and smaller files read one after another into the same image.
    TempDir dir;
    const Runs many(1000, RunPair{7, 0x0F0F});
    RunImage big = MakeImage(7000, 1, 7, many);
    ImageGuard g1{&big};
    ASSERT_TRUE(WriteZrvFile(dir.File("big.zrv").c_str(), &big));
    WriteFileBytes(dir.File("small.zrv"), FromHex(kZrv20));

    RunImage image = HoldingImage();
    ImageGuard g2{&image};
    ASSERT_TRUE(ReadZrvFile(&image, dir.File("big.zrv").c_str()));
    EXPECT_EQ(RunsOf(image), many);
    ASSERT_TRUE(ReadZrvFile(&image, dir.File("small.zrv").c_str()));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(RunsOf(image), (Runs{{1, 0xF800}, {1, 0x001F}}));
    ASSERT_TRUE(ReadZrvFile(&image, dir.File("big.zrv").c_str()));
    EXPECT_EQ(RunsOf(image), many);
}

// A stream without a known size (a named pipe): the reader cannot compare the
// announced runs with the file size and must still read exactly what arrives.
#ifdef _WIN32
// Windows' named pipes live under \\.\pipe\, outside any folder: the server end is
// made here, and the reader opens the client end by its name.
class zrv_pipe : public ::testing::Test {
protected:
    std::string fifo = "\\\\.\\pipe\\vorlix-zrv-test-" + std::to_string(GetCurrentProcessId());
    HANDLE server = INVALID_HANDLE_VALUE;
    void SetUp() override {
        server = CreateNamedPipeA(fifo.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
    }

    // Reads `bytes` through the pipe into `image`. Closing the server end is the
    // reader's end of file.
    bool ReadThroughPipe(RunImage* image, const Bytes& bytes) {
        std::thread writer([this, &bytes] {
            if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
            DWORD written = 0;
            WriteFile(server, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            FlushFileBuffers(server);
            CloseHandle(server);
            server = INVALID_HANDLE_VALUE;
        });
        const bool ok = ReadZrvFile(image, fifo.c_str());
        writer.join();
        return ok;
    }
};
#else
class zrv_pipe : public ::testing::Test {
protected:
    TempDir dir;
    std::string fifo = dir.File("in.zrv");
    void SetUp() override { ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }

    // Reads `bytes` through the pipe into `image`.
    bool ReadThroughPipe(RunImage* image, const Bytes& bytes) {
        std::thread writer([this, &bytes] {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            // Small enough for the pipe's buffer, so the write never waits for the reader.
            (void)!::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        });
        const bool ok = ReadZrvFile(image, fifo.c_str());
        writer.join();
        return ok;
    }
};
#endif

TEST_F(zrv_pipe, ReadsTheRuns) {
    RunImage image = HoldingImage();
    ImageGuard guard{&image};
    ASSERT_TRUE(ReadThroughPipe(&image, FromHex(kZrv20)));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(RunsOf(image), (Runs{{1, 0xF800}, {1, 0x001F}}));
}

TEST_F(zrv_pipe, NoRunsReleasesAHeldBlock) {
    RunImage image = HoldingImage();
    ImageGuard guard{&image};
    ASSERT_TRUE(ReadThroughPipe(&image, FromHex("4D 50 00 00 00 00 05 00 03 00 01 00 06 00")));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.flags, 6);
    EXPECT_EQ(image.runCount, 0u);
    EXPECT_EQ(image.runs, nullptr);
}

TEST_F(zrv_pipe, HugeRunCountWithFewBytesFails) {
    RunImage image = HoldingImage();
    EXPECT_FALSE(ReadThroughPipe(&image, FromHex("4D 50 FF FF FF FF 01 00 01 00 00 00 07 00 01 00 F8")));
    ExpectEmpty(image);
}
