// Hostile input files: headers that promise more than the file holds, sizes whose
// products overflow 32 bits, files cut short. Each goes through a whole conversion
// and must be refused by checking, never by running out of memory, leaving no file
// behind. Peak memory of one conversion of any such small input stays under 64 MiB.
//
// Memory is measured in a forked child per case: its address space may grow by at
// most 64 MiB (so a large allocation that is never touched still counts), and its
// peak resident size is read with getrusage. Sanitizer builds reserve terabytes of
// shadow memory and inflate every allocation, so there the cases run in-process
// without the memory limits (the sanitizers then check every read instead).
#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "codec/byte_order.h"
#include "codec/zrv_file.h"
#include "commands/commands.h"
#include "test_files.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define VORLIX_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VORLIX_SANITIZE)
#define VORLIX_UNDER_SANITIZER 1
#endif

// gtest prints the reason by name in failure messages.
static void PrintTo(CodecError error, std::ostream* out) { *out << DescribeCodecError(error); }

namespace {

constexpr long kMemoryLimitBytes = 64L << 20;

// ---- Building hostile files ------------------------------------------------------

// The 54 header bytes of a BMP with the given fields; everything else as a
// well-behaved writer would set it: the pixel-array offset behind a full palette.
Bytes BmpHeader(uint16_t width, uint16_t height, uint16_t bits, uint32_t compression = 0) {
    Bytes b(kBmpHeaderBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(&b[10], 54 + (bits <= 8 ? 4u << bits : 0u));
    PutU32(&b[14], 40);
    PutU32(&b[18], width);
    PutU32(&b[22], height);
    PutU16(&b[26], 1);
    PutU16(&b[28], bits);
    PutU32(&b[30], compression);
    return b;
}

// Appends `count` bytes of a varied pattern, so that rows are not one long run.
Bytes& Fill(Bytes& b, size_t count) {
    const size_t start = b.size();
    b.resize(start + count);
    for (size_t i = 0; i < count; ++i) b[start + i] = static_cast<uint8_t>(i * 7 + 3);
    PutU32(&b[2], static_cast<uint32_t>(b.size()));  // file size, as a writer would
    return b;
}

Bytes Bmp(uint16_t width, uint16_t height, uint16_t bits, size_t bytesAfterHeader) {
    Bytes b = BmpHeader(width, height, bits);
    return Fill(b, bytesAfterHeader);
}

// An RLE8 (bits 8) or RLE4 (bits 4) bitmap with a palette of 2 entries and the given data.
Bytes RleBmp(uint16_t width, uint16_t height, uint16_t bits, const Bytes& data) {
    Bytes b = BmpHeader(width, height, bits, bits == 8 ? 1 : 2);
    PutU32(&b[10], 54 + 8);
    PutU32(&b[46], 2);
    Fill(b, 8);
    b.insert(b.end(), data.begin(), data.end());
    PutU32(&b[2], static_cast<uint32_t>(b.size()));
    return b;
}

// Delta escapes, each 255 pixels right or down (or both), and no end of bitmap.
Bytes Deltas(size_t count, uint8_t dx, uint8_t dy) {
    Bytes data;
    for (size_t i = 0; i < count; ++i) data.insert(data.end(), {0, 2, dx, dy});
    return data;
}

// An absolute run of n pixels and its `bytes` bytes.
Bytes Absolute(uint8_t n, size_t bytes) {
    Bytes data = {0, n};
    for (size_t i = 0; i < bytes; ++i) data.push_back(static_cast<uint8_t>(i));
    return data;
}

Bytes WithU32(Bytes b, size_t at, uint32_t value) {
    PutU32(&b[at], value);
    return b;
}

// A ZRV header and `runs` runs of `count` pixels; `runCount` is what the header says.
Bytes Zrv(uint32_t runCount, uint16_t width, uint16_t height, size_t runs, uint8_t count = 255) {
    Bytes z(kZrvHeaderBytes, 0);
    z[0] = 'M';
    z[1] = 'P';
    PutU32(&z[2], runCount);
    PutU16(&z[6], width);
    PutU16(&z[8], height);
    PutU16(&z[12], 7);
    for (size_t i = 0; i < runs; ++i) {
        z.push_back(count);
        z.push_back(static_cast<uint8_t>(i));
        z.push_back(static_cast<uint8_t>(i >> 8));
    }
    return z;
}

Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// ---- Pictures of other formats -------------------------------------------------------

void PutBigU32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

Bytes& PngChunk(Bytes& png, const char* type, const Bytes& data, uint32_t length, bool badCrc = false) {
    PutBigU32(png, length);
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start)));
    PutBigU32(png, badCrc ? ~crc : crc);
    return png;
}

Bytes& PngChunk(Bytes& png, const char* type, const Bytes& data, bool badCrc = false) {
    return PngChunk(png, type, data, static_cast<uint32_t>(data.size()), badCrc);
}

// A PNG whose IDAT holds `rows` rows of `rowBytes` zero bytes (each after its filter
// byte), however many rows the header says; then IEND.
Bytes Png(uint32_t width, uint32_t height, uint8_t bits, uint8_t colourType, size_t rows, size_t rowBytes,
          uint8_t interlace = 0, bool badCrc = false) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigU32(header, width);
    PutBigU32(header, height);
    header.insert(header.end(), {bits, colourType, 0, 0, interlace});
    PngChunk(png, "IHDR", header);
    const Bytes raw(rows * (rowBytes + 1), 0);
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    PngChunk(png, "IDAT", packed, badCrc);
    return PngChunk(png, "IEND", {});
}

// A GIF of one frame at (left, 0), its colour table of 2 entries, and `dataBytes`
// bytes of LZW codes (a clear code, then pixels of index 0) that end long before the
// frame does.
Bytes Gif(uint16_t screenWidth, uint16_t screenHeight, uint16_t left, uint16_t width, uint16_t height,
          bool interlaced) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    for (uint16_t v : {screenWidth, screenHeight}) gif.insert(gif.end(), {uint8_t(v), uint8_t(v >> 8)});
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // a global table of 2: black, white
    gif.push_back(0x2C);
    for (uint16_t v : {left, uint16_t{0}, width, height}) gif.insert(gif.end(), {uint8_t(v), uint8_t(v >> 8)});
    gif.push_back(interlaced ? 0x40 : 0);
    gif.push_back(2);                       // LZW minimum code size
    gif.insert(gif.end(), {4, 0x04, 0x00, 0x00, 0x00});  // clear, then codes of index 0
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

// A PNG of `width` x `height` 1-bit pixels of one colour, its IDAT deflated a row
// at a time: 60000 x 60000 pixels (450 MB of rows) take 437 KB.
Bytes OneColourPng(uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigU32(header, width);
    PutBigU32(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0});
    PngChunk(png, "IHDR", header);
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes row((width + 7) / 8 + 1, 0), packed, out(1 << 16);
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    PngChunk(png, "IDAT", packed);
    return PngChunk(png, "IEND", {});
}

Bytes Seed(const char* name) { return ReadFileBytes(std::string(VORLIX_PICTURE_SEEDS) + "/" + name); }

// The seed with the 16-bit big-endian width and height after the first `marker`
// (a JPEG frame header) set to `size`.
Bytes JpegOfSize(const char* seed, uint8_t marker, uint16_t size) {
    Bytes jpeg = Seed(seed);
    for (size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) {
            for (size_t at : {i + 5, i + 7}) {
                jpeg[at] = static_cast<uint8_t>(size >> 8);
                jpeg[at + 1] = static_cast<uint8_t>(size);
            }
            break;
        }
    return jpeg;
}

// A lossy WebP seed whose frame header says 16383 x 16383 (14 bits each, no scaling).
Bytes WebpOfLargestSize(const char* seed) {
    Bytes webp = Seed(seed);
    for (size_t i = 0; i + 7 < webp.size(); ++i)
        if (webp[i] == 0x9D && webp[i + 1] == 0x01 && webp[i + 2] == 0x2A) {
            for (size_t at : {i + 3, i + 5}) {
                webp[at] = 0xFF;
                webp[at + 1] = 0x3F;
            }
            break;
        }
    return webp;
}

// ---- Running one conversion --------------------------------------------------------

struct Outcome {
    bool converted = false;
    CodecError why = CodecError::None;
    long peakRssBytes = -1;  // -1: not measured
    bool childFailed = false;
};

bool RunConversion(Direction direction, const std::string& source, const std::string& output,
                   CodecError* why) {
    *why = CodecError::None;
    return ConvertFile(direction, source, output, why);
}

#ifndef VORLIX_UNDER_SANITIZER

long AddressSpaceBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// The child lets its address space grow by at most the limit and reports the result
// through its exit status: 0 converted, 100 + the reason when refused.
Outcome Convert(Direction direction, const std::string& source, const std::string& output) {
    Outcome outcome;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const long base = AddressSpaceBytes();
        if (base > 0) {
            const rlim_t limit = static_cast<rlim_t>(base + kMemoryLimitBytes);
            const rlimit address{limit, limit};
            setrlimit(RLIMIT_AS, &address);
        }
        CodecError why;
        const bool converted = RunConversion(direction, source, output, &why);
        _exit(converted ? 0 : 100 + static_cast<int>(why));
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 100)) {
        outcome.childFailed = true;
        return outcome;
    }
    outcome.converted = WEXITSTATUS(status) == 0;
    outcome.why = outcome.converted ? CodecError::None : static_cast<CodecError>(WEXITSTATUS(status) - 100);
    outcome.peakRssBytes = usage.ru_maxrss * 1024L;  // reported in KiB on Linux
    return outcome;
}

#else

Outcome Convert(Direction direction, const std::string& source, const std::string& output) {
    Outcome outcome;
    outcome.converted = RunConversion(direction, source, output, &outcome.why);
    return outcome;
}

#endif

// ---- The table ---------------------------------------------------------------------

struct HostileCase {
    const char* name;
    Direction direction;
    Bytes bytes;
    bool accepted;  // true for the largest inputs that are valid: they must convert
    CodecError why = CodecError::None;  // the reason a refusal must give, when it matters
};

std::vector<HostileCase> Cases() {
    const auto toZrv = Direction::BmpToZrv;
    const auto toBmp = Direction::ZrvToBmp;
    // 1 KiB ZRV: 336 runs of 255 pixels, the most pixels such a small file can cover.
    const size_t maxRuns = (1024 - kZrvHeaderBytes) / 3;
    return {
        // Dimensions far beyond the bytes present.
        {"bmp 65535 x 65535, 24 bits, in 300 bytes", toZrv, Bmp(65535, 65535, 24, 246), false},
        {"bmp 65535 x 65535, 1 bit, palette and 300 bytes of rows", toZrv, Bmp(65535, 65535, 1, 308), false},
        {"bmp 65535 x 1, 1 bit: one row of 8 KiB in 100 bytes", toZrv, Bmp(65535, 1, 1, 108), false},
        // Sizes whose products wrap around in 32 bits.
        {"bmp 32768 x 32768, 32 bits: rows of 2^32 bytes, 0 in 32 bits", toZrv, Bmp(32768, 32768, 32, 300), false},
        {"bmp 65535 x 32768, 16 bits: rows of 2^32 bytes, 0 in 32 bits", toZrv, Bmp(65535, 32768, 16, 300), false},
        {"zrv runCount 0x55555556: 3 x runCount is 2 in 32 bits", toBmp, Zrv(0x55555556, 4, 4, 0), false},
        {"zrv runCount 0x555555AB: 3 x runCount is 513 in 32 bits, 171 runs present", toBmp,
         Zrv(0x555555AB, 16, 16, 171), false},
        // Palettes and rows cut short.
        {"bmp 8 bits, file ends inside the palette", toZrv, Bmp(4, 4, 8, 500), false},
        {"bmp 4 bits, file ends inside the palette", toZrv, Bmp(4, 4, 4, 40), false},
        {"bmp 1 bit, file ends inside the palette", toZrv, Bmp(8, 1, 1, 5), false},
        {"bmp 24 bits, last row cut in the middle", toZrv, Bmp(16, 8, 24, 7 * 48 + 24), false},
        {"bmp 1 bit, third row cut in the middle", toZrv, Bmp(200, 3, 1, 8 + 2 * 28 + 10), false},
        {"bmp cut inside the information header", toZrv, Cut(Bmp(4, 4, 24, 64), 40), false},
        // ZRV headers that promise runs or pixels the file doesn't hold.
        {"zrv runCount 0xFFFFFFFF in a 14-byte file", toBmp, Zrv(0xFFFFFFFF, 2, 1, 0), false},
        {"zrv runs cut in the middle of a run", toBmp, Cut(Zrv(4, 2, 2, 4, 1), 14 + 7), false},
        {"zrv cut inside the header", toBmp, Cut(Zrv(0, 1, 1, 0), 13), false},
        {"zrv 65535 x 65535 without runs", toBmp, Zrv(0, 65535, 65535, 0), false},
        {"zrv 65535 x 21845 without runs: a 4 GiB BMP from 14 bytes", toBmp, Zrv(0, 65535, 21845, 0), false},
        {"zrv 65535 x 21845 with 336 runs of 255", toBmp, Zrv(maxRuns, 65535, 21845, maxRuns), false},
        // RLE data that runs or moves out of the picture, or stops short of it.
        {"bmp RLE8 4 x 4: a run of 200 pixels", toZrv, RleBmp(4, 4, 8, FromHex("C8 01 00 01")), false},
        {"bmp RLE8 4 x 4: an absolute run of 255 pixels", toZrv, RleBmp(4, 4, 8, Absolute(255, 256)), false},
        {"bmp RLE4 4 x 4: an absolute run of 255 nibbles", toZrv, RleBmp(4, 4, 4, Absolute(255, 128)), false},
        {"bmp RLE8 4 x 4: delta 255 right", toZrv, RleBmp(4, 4, 8, Deltas(1, 255, 0)), false},
        {"bmp RLE8 4 x 4: delta 255 down", toZrv, RleBmp(4, 4, 8, Deltas(1, 0, 255)), false},
        {"bmp RLE8 65535 x 65535: deltas 255 down, then the data stops", toZrv,
         RleBmp(65535, 65535, 8, Deltas(30, 0, 255)), false},
        {"bmp RLE4 65535 x 65535: data stops in the first row", toZrv, RleBmp(65535, 65535, 4, FromHex("FF 12")), false},
        // Header sizes and offsets that point outside the file.
        {"bmp header size 0xFFFFFFF0", toZrv, WithU32(Bmp(4, 4, 24, 64), 14, 0xFFFFFFF0), false},
        {"bmp header size 124 in a 60-byte file", toZrv, WithU32(Bmp(4, 4, 24, 6), 14, 124), false},
        {"bmp V5 65535 x 65535 with bit fields in 200 bytes", toZrv,
         WithU32(WithU32(Cut(WithU32(Bmp(65535, 65535, 32, 146), 30, 3), 200), 14, 124), 54, 0xFF), false},
        {"bmp offset 0xFFFFFFFF, rows cut short behind the header", toZrv,
         WithU32(Bmp(16, 8, 24, 7 * 48), 10, 0xFFFFFFFF), false},
        {"bmp offset 0xFFFFFFFF, rows whole behind the header", toZrv,
         WithU32(Bmp(16, 8, 24, 8 * 48), 10, 0xFFFFFFFF), true},
        {"bmp offset 0xFFFFFF00 in an 8-bit file whose palette is cut short", toZrv,
         WithU32(Bmp(4, 4, 8, 300), 10, 0xFFFFFF00), false},
        // Pictures of other formats: dimensions far beyond the data, damaged files.
        {"png 60000 x 60000, 1 bit, 40 rows of data then IEND", toZrv, Png(60000, 60000, 1, 0, 40, 7500), false,
         CodecError::DamagedPng},
        {"png 70000 x 1: wider than a ZRV header", toZrv, Png(70000, 1, 8, 0, 1, 70000), false,
         CodecError::TooLargeForZrv},
        {"png 65535 x 65535 RGBA interlaced in 300 bytes", toZrv, Png(65535, 65535, 8, 6, 2, 4 * 65535, 1), false,
         CodecError::DamagedPng},
        {"png 8 x 8 with a bad IDAT CRC", toZrv, Png(8, 8, 8, 2, 8, 24, 0, true), false, CodecError::DamagedPng},
        {"png 8 x 8 cut inside IDAT", toZrv, Cut(Png(8, 8, 8, 2, 8, 24), 50), false, CodecError::DamagedPng},
        {"png cut inside IHDR", toZrv, Cut(Png(8, 8, 8, 2, 8, 24), 20), false, CodecError::DamagedPng},
        {"png text chunk that says 2 GiB", toZrv,
         [] {
             Bytes png = Cut(Png(8, 8, 8, 2, 8, 24), 33);
             return PngChunk(png, "tEXt", Bytes{'a', 0, 'b'}, uint32_t{0x7FFFFFF0});
         }(),
         false, CodecError::DamagedPng},
        {"gif 65535 x 65535 frame, 5 bytes of data", toZrv, Gif(65535, 65535, 0, 65535, 65535, false), false,
         CodecError::DamagedGif},
        {"gif 65535 x 65535 interlaced frame, 5 bytes of data", toZrv, Gif(65535, 65535, 0, 65535, 65535, true),
         false, CodecError::DamagedGif},
        {"gif frame reaching past 65535", toZrv, Gif(100, 10, 65000, 1000, 10, false), false,
         CodecError::TooLargeForZrv},
        {"gif cut inside its colour table", toZrv, Cut(Gif(4, 4, 0, 4, 4, false), 15), false, CodecError::DamagedGif},
        {"jpeg baseline cut in half", toZrv, Cut(Seed("baseline_16x8.jpg"), Seed("baseline_16x8.jpg").size() / 2),
         false, CodecError::DamagedJpeg},
        {"jpeg baseline that says 65500 x 65500", toZrv, JpegOfSize("baseline_16x8.jpg", 0xC0, 65500), false,
         CodecError::DamagedJpeg},
        {"jpeg progressive that says 65500 x 65500: 12 GiB of coefficients", toZrv,
         JpegOfSize("progressive_16x8.jpg", 0xC2, 65500), false, CodecError::OverMemoryLimit},
        {"webp lossless cut in half", toZrv, Cut(Seed("lossless_16x8.webp"), Seed("lossless_16x8.webp").size() / 2),
         false, CodecError::DamagedWebp},
        {"webp lossy that says 16383 x 16383: 768 MiB of pixels", toZrv, WebpOfLargestSize("lossy_16x8.webp"), false,
         CodecError::OverMemoryLimit},
        // The largest pictures that inputs under 1 KiB can hold: converted, within the limit.
        {"bmp RLE8 65535 x 65535, at once end of bitmap: 50 MB of runs of index 0", toZrv,
         RleBmp(65535, 65535, 8, FromHex("00 01")), true},
        {"bmp 1 bit, 32 x 240, 1 KiB: 8 pixels a byte", toZrv, Bmp(32, 240, 1, 8 + 240 * 4), true},
        {"png 65535 x 100 of one colour in under 1 KiB", toZrv, Png(65535, 100, 1, 0, 100, 8192), true},
        {"zrv 336 runs of 255 cover 255 x 336", toBmp, Zrv(maxRuns, 255, maxRuns, maxRuns), true},
    };
}

void CheckCase(const HostileCase& c, const std::string& folder) {
    SCOPED_TRACE(c.name);
    const bool fromBmp = c.direction == Direction::BmpToZrv;
    const std::string source = folder + (fromBmp ? "/in.bmp" : "/in.zrv");
    const std::string output = folder + (fromBmp ? "/in.zrv" : "/in.bmp");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    WriteFileBytes(source, c.bytes);
    ASSERT_LT(c.bytes.size(), 1024u);

    const Outcome outcome = Convert(c.direction, source, output);
    ASSERT_FALSE(outcome.childFailed) << "the conversion crashed or was killed";
    EXPECT_EQ(outcome.converted, c.accepted) << "reason: " << DescribeCodecError(outcome.why);
    if (!c.accepted) {
        EXPECT_NE(outcome.why, CodecError::None);
        if (c.why != CodecError::None) {
            EXPECT_EQ(outcome.why, c.why);
        }
        // Refused by checking the header against the bytes, not by failing to allocate.
        EXPECT_NE(outcome.why, CodecError::OutOfMemory);
    }
    if (outcome.peakRssBytes >= 0) {
        EXPECT_LT(outcome.peakRssBytes, kMemoryLimitBytes);
    }

    // Nothing is left behind but the source, and the output when converted.
    std::set<std::string> expected = {std::filesystem::path(source).filename().string()};
    if (c.accepted) expected.insert(std::filesystem::path(output).filename().string());
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, expected);
}

}  // namespace

TEST(hostile, SmallFilesAreRefusedWithBoundedMemory) {
    TempDir dir;
    for (const HostileCase& c : Cases()) CheckCase(c, dir.File("case"));
}

// A decompression bomb: a 437 KB PNG of 60000 x 60000 pixels of one colour. Its rows
// are read and encoded one at a time (each equal to the one above), so it converts
// with its runs (42 MB) as the only large block, under the same memory cap.
TEST(hostile, OneColourBombConvertsInBoundedMemory) {
    TempDir dir;
    const std::string source = dir.File("bomb.png");
    const std::string output = dir.File("bomb.zrv");
    WriteFileBytes(source, OneColourPng(60000, 60000));
    const Outcome outcome = Convert(Direction::BmpToZrv, source, output);
    ASSERT_FALSE(outcome.childFailed) << "the conversion crashed or was killed";
    EXPECT_TRUE(outcome.converted) << DescribeCodecError(outcome.why);
    if (outcome.peakRssBytes >= 0) {
        EXPECT_LT(outcome.peakRssBytes, kMemoryLimitBytes);
    }
    // 60000 pixels a row are 235 runs of 255 and one of 75.
    EXPECT_EQ(std::filesystem::file_size(output), kZrvHeaderBytes + 60000u * 236 * 3);
}

// Inputs found by fuzzing, kept as files. Every file in the folder must be listed,
// so that a new one can't be added without saying what it must do.
TEST(hostile, FuzzFindingsStayFixed) {
    const std::string crashers = std::string(VORLIX_TEST_DATA) + "/crashers";
    struct Finding {
        const char* file;
        Direction direction;
        bool accepted;
    };
    const Finding findings[] = {
        // 259 x 63488 pixels but only three runs: a 32 MiB raster and a 49 MB BMP.
        {"zrv_runs_short_of_picture.zrv", Direction::ZrvToBmp, false},
    };

    std::set<std::string> listed;
    TempDir dir;
    for (const Finding& f : findings) {
        listed.insert(f.file);
        const Bytes bytes = ReadFileBytes(crashers + "/" + f.file);
        ASSERT_FALSE(bytes.empty()) << f.file;
        CheckCase({f.file, f.direction, bytes, f.accepted}, dir.File("case"));
    }
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(crashers))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, listed);
}
