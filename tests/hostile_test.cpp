// Hostile input files: headers that promise more than the file holds, sizes whose
// products overflow 32 bits, files cut short. Each goes through a whole conversion
// and must be refused by checking, never by running out of memory, leaving no file
// behind. Peak memory of one conversion of any such small input stays under 64 MiB.
// A ZRV file of a few bytes may validly declare a picture of gigabytes (its runs
// stop short, the rest is black): such a case is accepted and streamed, and here
// stopped by a file-size limit of 64 MiB, which fails its write like a full disk.
//
// Memory is measured in a forked child per case: its address space may grow by at
// most 64 MiB (so a large allocation that is never touched still counts), and its
// peak resident size is read with getrusage. Sanitizer builds reserve terabytes of
// shadow memory and inflate every allocation, so there the cases run in-process
// without the memory limits (the sanitizers then check every read instead).
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#ifdef VORLIX_TEST_WEBP_ENCODER
#include <malloc.h>
#include <webp/encode.h>
#endif

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "codec/bmp_encode.h"
#include "codec/byte_order.h"
#include "codec/byte_sink.h"
#include "codec/zrv_file.h"
#include "commands/commands.h"
#include "test_files.h"

using namespace vorlix;

// gtest prints the reason by name in failure messages; it looks PrintTo up beside
// the type it prints.
namespace vorlix {
static void PrintTo(CodecError error, std::ostream* out) { *out << DescribeCodecError(error); }
}  // namespace vorlix

namespace {

constexpr long kMemoryLimitBytes = 64L << 20;
constexpr rlim_t kFileSizeLimitBytes = rlim_t{64} << 20;

// Outputs larger than kFileSizeLimitBytes fail their write (EFBIG) instead of
// filling the disk; SIGXFSZ, which would end the process, is ignored. Only the soft
// limit is lowered, so that the in-process variant can restore it.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(kFileSizeLimitBytes, saved_.rlim_max);
        setrlimit(RLIMIT_FSIZE, &lowered);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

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

// The same file with flags bit 0 clear: the runs start at the top row.
Bytes TopDown(Bytes z) {
    z[12] = 6;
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

// The PNG signature and its IHDR chunk: `width` x `height` pixels of `bits` bits,
// colour type `colourType`, interlaced (1) or not (0).
Bytes PngStart(uint32_t width, uint32_t height, uint8_t bits, uint8_t colourType, uint8_t interlace = 0) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigU32(header, width);
    PutBigU32(header, height);
    header.insert(header.end(), {bits, colourType, 0, 0, interlace});
    return PngChunk(png, "IHDR", header);
}

// `raw` deflated whole, at zlib's level 9.
Bytes Deflated(const Bytes& raw) {
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    return packed;
}

// `height` rows deflated a row at a time, row y being `rowOf(y)` (its filter byte
// first): rows of hundreds of MB are never held, only what they deflate to.
Bytes DeflatedRows(uint32_t height, const std::function<const Bytes&(uint32_t)>& rowOf) {
    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes packed, out(1 << 16);
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        const Bytes* row = last ? nullptr : &rowOf(y);
        stream.next_in = last ? nullptr : const_cast<uint8_t*>(row->data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row->size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return packed;
}

// A PNG whose IDAT holds `rows` rows of `rowBytes` zero bytes (each after its filter
// byte), however many rows the header says; then IEND.
Bytes Png(uint32_t width, uint32_t height, uint8_t bits, uint8_t colourType, size_t rows, size_t rowBytes,
          uint8_t interlace = 0, bool badCrc = false) {
    Bytes png = PngStart(width, height, bits, colourType, interlace);
    PngChunk(png, "IDAT", Deflated(Bytes(rows * (rowBytes + 1), 0)), badCrc);
    return PngChunk(png, "IEND", {});
}

// A GIF of one frame at (left, 0), its colour table of 2 entries, and `dataBytes`
// bytes of LZW codes (a clear code, then pixels of index 0) that end long before the
// frame does; `padBlocks` more data blocks of 255 zero bytes make the file longer.
Bytes Gif(uint16_t screenWidth, uint16_t screenHeight, uint16_t left, uint16_t width, uint16_t height,
          bool interlaced, size_t padBlocks = 0) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    for (uint16_t v : {screenWidth, screenHeight}) gif.insert(gif.end(), {uint8_t(v), uint8_t(v >> 8)});
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // a global table of 2: black, white
    gif.push_back(0x2C);
    for (uint16_t v : {left, uint16_t{0}, width, height}) gif.insert(gif.end(), {uint8_t(v), uint8_t(v >> 8)});
    gif.push_back(interlaced ? 0x40 : 0);
    gif.push_back(2);                       // LZW minimum code size
    gif.insert(gif.end(), {4, 0x04, 0x00, 0x00, 0x00});  // clear, then codes of index 0
    for (size_t i = 0; i < padBlocks; ++i) {
        gif.push_back(255);
        gif.insert(gif.end(), 255, 0);
    }
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

// A PNG of `width` x `height` 1-bit pixels of one colour, its IDAT deflated a row
// at a time: 60000 x 60000 pixels (450 MB of rows) take 437 KB.
Bytes OneColourPng(uint32_t width, uint32_t height) {
    Bytes png = PngStart(width, height, 1, 0);
    const Bytes row((width + 7) / 8 + 1, 0);
    PngChunk(png, "IDAT", DeflatedRows(height, [&](uint32_t) -> const Bytes& { return row; }));
    return PngChunk(png, "IEND", {});
}

// A 1-bit palette PNG of `width` x `height` whose two palette entries are the same
// colour and whose rows alternate between all index 0 and all index 1: every row
// differs from the one above in its bytes, so each is expanded pixel by pixel, yet
// all have the same runs, which stay few. Deflated a row at a time.
Bytes AlternatingRowsPng(uint32_t width, uint32_t height) {
    Bytes png = PngStart(width, height, 1, 3);
    PngChunk(png, "PLTE", Bytes{0x20, 0x40, 0x60, 0x20, 0x40, 0x60});
    Bytes rows[2] = {Bytes((width + 7) / 8 + 1, 0), Bytes((width + 7) / 8 + 1, 0xFF)};
    rows[1][0] = 0;  // filter byte: none
    PngChunk(png, "IDAT", DeflatedRows(height, [&](uint32_t y) -> const Bytes& { return rows[y & 1]; }));
    return PngChunk(png, "IEND", {});
}

#ifdef VORLIX_TEST_WEBP_ENCODER
// A lossless WebP of `width` x `height` opaque pixels of one colour, a few hundred
// bytes, encoded from the encoder's own picture (4 bytes a pixel, filled here).
Bytes OneColourWebp(int width, int height) {
    WebPConfig config;
    WebPPicture picture;
    WebPMemoryWriter writer;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
    config.lossless = 1;
    config.method = 0;
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    if (!WebPPictureAlloc(&picture)) return {};
    for (int y = 0; y < height; ++y) std::fill_n(picture.argb + size_t(y) * picture.argb_stride, width, 0xFF5A6B7Cu);
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    Bytes webp;
    if (encoded) webp.assign(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    // Freeing the encoder's blocks of tens of MiB raised glibc's threshold for mapping
    // a block on its own; the conversions forked later would inherit it and grow their
    // run blocks on the heap, by copying, not by remapping as a new process does.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return webp;
}
#endif

Bytes Sample(const char* name) { return ReadFileBytes(std::string(VORLIX_PICTURE_SAMPLES) + "/" + name); }

// The sample picture with the 16-bit big-endian width and height after the first `marker`
// (a JPEG frame header) set to `size`.
Bytes JpegOfSize(const char* sample, uint8_t marker, uint16_t size) {
    Bytes jpeg = Sample(sample);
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

// A lossy WebP sample picture whose frame header says 16383 x 16383 (14 bits each, no scaling).
Bytes WebpOfLargestSize(const char* sample) {
    Bytes webp = Sample(sample);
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
    long startRssBytes = 0;  // this process's resident size when the child began, which the child shares
    bool childFailed = false;
};

bool RunConversion(Direction direction, const std::string& source, const std::string& output,
                   CodecError* why) {
    *why = CodecError::None;
    FileSizeLimit limit;
    return ConvertFile(direction, source, output, why);
}

#ifndef VORLIX_UNDER_SANITIZER

// Address space (field 0 of /proc/self/statm) or resident size (field 1), in bytes.
long StatmBytes(int field) {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages[2] = {0, 0};
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages[0], &pages[1]) != 2) pages[0] = pages[1] = 0;
        std::fclose(statm);
    }
    return pages[field] * sysconf(_SC_PAGESIZE);
}

long AddressSpaceBytes() { return StatmBytes(0); }

// The child lets its address space grow by at most the limit and reports the result
// through its exit status: 0 converted, 100 + the reason when refused.
Outcome Convert(Direction direction, const std::string& source, const std::string& output,
                long memoryLimit = kMemoryLimitBytes) {
    Outcome outcome;
    outcome.startRssBytes = StatmBytes(1);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const long base = AddressSpaceBytes();
        if (base > 0) {
            const rlim_t limit = static_cast<rlim_t>(base + memoryLimit);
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

Outcome Convert(Direction direction, const std::string& source, const std::string& output,
                long memoryLimit = kMemoryLimitBytes) {
    (void)memoryLimit;
    Outcome outcome;
    outcome.converted = RunConversion(direction, source, output, &outcome.why);
    return outcome;
}

#endif

// ---- The table ---------------------------------------------------------------------

enum class Expect {
    Refused,         // by checking the header against the bytes
    Converted,       // valid: the output is written
    StoppedAtLimit,  // valid, but its output passes the file-size limit: the write fails
};

struct HostileCase {
    const char* name;
    Direction direction;
    Bytes bytes;
    Expect expect;
    CodecError why = CodecError::None;  // the reason a refusal must give
    // A converted case's output: its size in bytes (0: not worked out by hand), and
    // pixels at a few places, by index in the ZRV file's order (bottom row first), as
    // RGB565 values.
    uint64_t outputBytes = 0;
    std::vector<std::pair<uint64_t, uint16_t>> pixels = {};
};

std::vector<HostileCase> Cases() {
    const auto toZrv = Direction::BmpToZrv;
    const auto toBmp = Direction::ZrvToBmp;
    // 1 KiB ZRV: 336 runs of 255 pixels, the most pixels such a small file can cover.
    const size_t maxRuns = (1024 - kZrvHeaderBytes) / 3;
    return {
        // Dimensions far beyond the bytes present.
        {"bmp 65535 x 65535, 24 bits, in 300 bytes", toZrv, Bmp(65535, 65535, 24, 246), Expect::Refused, CodecError::Truncated},
        {"bmp 65535 x 65535, 1 bit, palette and 300 bytes of rows", toZrv, Bmp(65535, 65535, 1, 308), Expect::Refused, CodecError::Truncated},
        {"bmp 65535 x 1, 1 bit: one row of 8 KiB in 100 bytes", toZrv, Bmp(65535, 1, 1, 108), Expect::Refused, CodecError::Truncated},
        // Sizes whose products wrap around in 32 bits.
        {"bmp 32768 x 32768, 32 bits: rows of 2^32 bytes, 0 in 32 bits", toZrv, Bmp(32768, 32768, 32, 300), Expect::Refused, CodecError::Truncated},
        {"bmp 65535 x 32768, 16 bits: rows of 2^32 bytes, 0 in 32 bits", toZrv, Bmp(65535, 32768, 16, 300), Expect::Refused, CodecError::Truncated},
        {"zrv runCount 0x55555556: 3 x runCount is 2 in 32 bits", toBmp, Zrv(0x55555556, 4, 4, 0), Expect::Refused, CodecError::Truncated},
        {"zrv runCount 0x555555AB: 3 x runCount is 513 in 32 bits, 171 runs present", toBmp,
         Zrv(0x555555AB, 16, 16, 171), Expect::Refused, CodecError::Truncated},
        // Palettes and rows cut short.
        {"bmp 8 bits, file ends inside the palette", toZrv, Bmp(4, 4, 8, 500), Expect::Refused, CodecError::Truncated},
        {"bmp 4 bits, file ends inside the palette", toZrv, Bmp(4, 4, 4, 40), Expect::Refused, CodecError::Truncated},
        {"bmp 1 bit, file ends inside the palette", toZrv, Bmp(8, 1, 1, 5), Expect::Refused, CodecError::Truncated},
        {"bmp 24 bits, last row cut in the middle", toZrv, Bmp(16, 8, 24, 7 * 48 + 24), Expect::Refused, CodecError::Truncated},
        {"bmp 1 bit, third row cut in the middle", toZrv, Bmp(200, 3, 1, 8 + 2 * 28 + 10), Expect::Refused, CodecError::Truncated},
        {"bmp cut inside the information header", toZrv, Cut(Bmp(4, 4, 24, 64), 40), Expect::Refused, CodecError::Truncated},
        // ZRV headers that promise runs or pixels the file doesn't hold.
        {"zrv runCount 0xFFFFFFFF in a 14-byte file", toBmp, Zrv(0xFFFFFFFF, 2, 1, 0), Expect::Refused, CodecError::Truncated},
        {"zrv runs cut in the middle of a run", toBmp, Cut(Zrv(4, 2, 2, 4, 1), 14 + 7), Expect::Refused, CodecError::Truncated},
        {"zrv cut inside the header", toBmp, Cut(Zrv(0, 1, 1, 0), 13), Expect::Refused, CodecError::Truncated},
        {"zrv 65535 x 65535 without runs", toBmp, Zrv(0, 65535, 65535, 0), Expect::Refused, CodecError::TooLarge},
        // Tiny files that declare huge pictures: valid, black where no run reaches,
        // streamed until the file-size limit fails the write.
        {"zrv 65535 x 21845 without runs: a 4 GiB BMP from 14 bytes", toBmp, Zrv(0, 65535, 21845, 0),
         Expect::StoppedAtLimit},
        {"zrv 65535 x 21845 with 336 runs of 255", toBmp, Zrv(maxRuns, 65535, 21845, maxRuns), Expect::StoppedAtLimit},
        {"zrv 30000 x 30000 in 14 bytes: a 2.7 GB BMP", toBmp, Zrv(0, 30000, 30000, 0), Expect::StoppedAtLimit},
        {"zrv 30000 x 30000 in 14 bytes, top-down: the last band placed first", toBmp,
         TopDown(Zrv(0, 30000, 30000, 0)), Expect::StoppedAtLimit},
        // RLE data that runs or moves out of the picture, or stops short of it.
        {"bmp RLE8 4 x 4: a run of 200 pixels", toZrv, RleBmp(4, 4, 8, FromHex("C8 01 00 01")), Expect::Refused, CodecError::DamagedRle},
        {"bmp RLE8 4 x 4: an absolute run of 255 pixels", toZrv, RleBmp(4, 4, 8, Absolute(255, 256)), Expect::Refused, CodecError::DamagedRle},
        {"bmp RLE4 4 x 4: an absolute run of 255 nibbles", toZrv, RleBmp(4, 4, 4, Absolute(255, 128)), Expect::Refused, CodecError::DamagedRle},
        {"bmp RLE8 4 x 4: delta 255 right", toZrv, RleBmp(4, 4, 8, Deltas(1, 255, 0)), Expect::Refused, CodecError::DamagedRle},
        {"bmp RLE8 4 x 4: delta 255 down", toZrv, RleBmp(4, 4, 8, Deltas(1, 0, 255)), Expect::Refused, CodecError::DamagedRle},
        {"bmp RLE8 65535 x 65535: deltas 255 down, then the data stops", toZrv,
         RleBmp(65535, 65535, 8, Deltas(30, 0, 255)), Expect::Refused, CodecError::DamagedRle},
        {"bmp RLE4 65535 x 65535: data stops in the first row", toZrv, RleBmp(65535, 65535, 4, FromHex("FF 12")), Expect::Refused, CodecError::DamagedRle},
        // Header sizes and offsets that point outside the file.
        {"bmp header size 0xFFFFFFF0", toZrv, WithU32(Bmp(4, 4, 24, 64), 14, 0xFFFFFFF0), Expect::Refused, CodecError::BadHeaderSize},
        {"bmp header size 124 in a 60-byte file", toZrv, WithU32(Bmp(4, 4, 24, 6), 14, 124), Expect::Refused, CodecError::Truncated},
        {"bmp V5 65535 x 65535 with bit fields in 200 bytes", toZrv,
         [] {
             Bytes b = WithU32(WithU32(Cut(WithU32(Bmp(65535, 65535, 32, 146), 30, 3), 200), 14, 124), 54, 0xFF0000);
             return WithU32(WithU32(WithU32(b, 58, 0xFF00), 62, 0xFF), 66, 0xFF000000);  // masks any writer uses
         }(),
         Expect::Refused, CodecError::Truncated},
        {"bmp offset 0xFFFFFFFF, rows cut short behind the header", toZrv,
         WithU32(Bmp(16, 8, 24, 7 * 48), 10, 0xFFFFFFFF), Expect::Refused, CodecError::Truncated},
        {"bmp offset 0xFFFFFFFF, rows whole behind the header", toZrv,
         WithU32(Bmp(16, 8, 24, 8 * 48), 10, 0xFFFFFFFF), Expect::Converted, CodecError::None,
         // No two pixels side by side alike: 128 runs. The first is B, G, R = 3, 10, 17; the
         // last 110, 117, 124.
         14 + 128 * 3, {{0, 0x1040}, {127, 0x7BAD}}},
        {"bmp offset 0xFFFFFF00 in an 8-bit file whose palette is cut short", toZrv,
         WithU32(Bmp(4, 4, 8, 300), 10, 0xFFFFFF00), Expect::Refused, CodecError::Truncated},
        // Pictures of other formats: dimensions far beyond the data, damaged files.
        {"png 60000 x 60000, 1 bit, 40 rows of data then IEND", toZrv, Png(60000, 60000, 1, 0, 40, 7500), Expect::Refused,
         CodecError::DamagedPng},
        {"png 70000 x 1: wider than a ZRV header", toZrv, Png(70000, 1, 8, 0, 1, 70000), Expect::Refused,
         CodecError::TooLargeForZrv},
        {"png 65535 x 65535 RGBA interlaced in 300 bytes", toZrv, Png(65535, 65535, 8, 6, 2, 4 * 65535, 1), Expect::Refused,
         CodecError::DamagedPng},
        {"png 8 x 8 with a bad IDAT CRC", toZrv, Png(8, 8, 8, 2, 8, 24, 0, true), Expect::Refused, CodecError::DamagedPng},
        // The chunk's CRC guards the bytes; the deflate stream's checksum is not computed.
        {"png 8 x 8 with a bad Adler-32 under a good IDAT CRC", toZrv,
         [] {
             Bytes png = Png(8, 8, 8, 2, 8, 24);
             const size_t idat = 8 + 25, length = size_t{png[idat]} << 24 | png[idat + 1] << 16 | png[idat + 2] << 8 | png[idat + 3];
             png[idat + 8 + length - 1] ^= 0xFF;  // the stream's last byte: its Adler-32
             const uLong crc = crc32(0, png.data() + idat + 4, static_cast<uInt>(4 + length));
             for (size_t k = 0; k < 4; ++k) png[idat + 8 + length + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
             return png;
         }(),
         Expect::Converted, CodecError::None, 14 + 8 * 3, {{0, 0}, {63, 0}}},
        {"png 8 x 8 cut inside IDAT", toZrv, Cut(Png(8, 8, 8, 2, 8, 24), 50), Expect::Refused, CodecError::DamagedPng},
        {"png cut inside IHDR", toZrv, Cut(Png(8, 8, 8, 2, 8, 24), 20), Expect::Refused, CodecError::DamagedPng},
        {"png text chunk that says 2 GiB", toZrv,
         [] {
             Bytes png = Cut(Png(8, 8, 8, 2, 8, 24), 33);
             return PngChunk(png, "tEXt", Bytes{'a', 0, 'b'}, uint32_t{0x7FFFFFF0});
         }(),
         Expect::Refused, CodecError::DamagedPng},
        // Frames and scans whose decoding alone would pass the work budget of a small
        // file are refused before any of it.
        {"gif 65535 x 65535 frame, 5 bytes of data", toZrv, Gif(65535, 65535, 0, 65535, 65535, false), Expect::Refused,
         CodecError::OverWorkLimit},
        {"gif 65535 x 65535 interlaced frame, 5 bytes of data", toZrv, Gif(65535, 65535, 0, 65535, 65535, true),
         Expect::Refused, CodecError::OverWorkLimit},
        {"gif 4000 x 4000 frame, 5 bytes of data", toZrv, Gif(4000, 4000, 0, 4000, 4000, false), Expect::Refused,
         CodecError::DamagedGif},
        {"gif 4000 x 4000 interlaced frame, 5 bytes of data", toZrv, Gif(4000, 4000, 0, 4000, 4000, true),
         Expect::Refused, CodecError::DamagedGif},
        {"gif frame reaching past 65535", toZrv, Gif(100, 10, 65000, 1000, 10, false), Expect::Refused,
         CodecError::TooLargeForZrv},
        {"gif cut inside its colour table", toZrv, Cut(Gif(4, 4, 0, 4, 4, false), 15), Expect::Refused, CodecError::DamagedGif},
        {"jpeg baseline cut in half", toZrv, Cut(Sample("baseline_16x8.jpg"), Sample("baseline_16x8.jpg").size() / 2),
         Expect::Refused, CodecError::DamagedJpeg},
        {"jpeg baseline that says 65500 x 65500", toZrv, JpegOfSize("baseline_16x8.jpg", 0xC0, 65500), Expect::Refused,
         CodecError::OverWorkLimit},
        {"jpeg baseline that says 4000 x 4000", toZrv, JpegOfSize("baseline_16x8.jpg", 0xC0, 4000), Expect::Refused,
         CodecError::DamagedJpeg},
        {"jpeg progressive that says 65500 x 65500: 12 GiB of coefficients", toZrv,
         JpegOfSize("progressive_16x8.jpg", 0xC2, 65500), Expect::Refused, CodecError::OverMemoryLimit},
        {"webp lossless cut in half", toZrv, Cut(Sample("lossless_16x8.webp"), Sample("lossless_16x8.webp").size() / 2),
         Expect::Refused, CodecError::DamagedWebp},
        {"webp lossy that says 16383 x 16383: 768 MiB of pixels", toZrv, WebpOfLargestSize("lossy_16x8.webp"), Expect::Refused,
         CodecError::OverMemoryLimit},
        // The largest pictures that inputs under 1 KiB can hold: converted, within the limit.
        {"bmp RLE8 65535 x 65535, at once end of bitmap: 50 MB of runs of index 0", toZrv,
         RleBmp(65535, 65535, 8, FromHex("00 01")), Expect::Converted, CodecError::None,
         // 257 runs of 255 a row, all palette entry 0 (B, G, R = 3, 10, 17).
         14 + 257ull * 65535 * 3, {{0, 0x1040}, {65535ull * 65535 - 1, 0x1040}}},
        {"png 65535 x 100 of one colour in under 1 KiB", toZrv, Png(65535, 100, 1, 0, 100, 8192), Expect::Converted,
         CodecError::None, 14 + 257 * 100 * 3, {{0, 0x0000}, {65535 * 100 - 1, 0x0000}}},
        {"bmp 1 bit, 32 x 240, 1 KiB: 8 pixels a byte", toZrv, Bmp(32, 240, 1, 8 + 240 * 4), Expect::Converted,
         // Palette B, G, R = 3, 10, 17 and 31, 38, 45; the first row starts with byte 0x3B
         // (0 0 1 1 1 0 1 1), the last with 0x5F (0 1 0 1 1 1 1 1).
         CodecError::None, 0, {{0, 0x1040}, {2, 0x2923}, {5, 0x1040}, {239 * 32, 0x1040}, {239 * 32 + 1, 0x2923}}},
        {"zrv 336 runs of 255 cover 255 x 336", toBmp, Zrv(maxRuns, 255, maxRuns, maxRuns), Expect::Converted,
         // Rows of 765 bytes and 3 of padding; run i, row i, has the value i.
         CodecError::None, 54 + 768 * 336, {{0, 0}, {255, 1}, {255 * 336 - 1, 335}}},
        {"zrv 4000 x 4000 without runs: a 48 MB black BMP from 14 bytes", toBmp, Zrv(0, 4000, 4000, 0),
         Expect::Converted, CodecError::None, 54 + 12000 * 4000, {{0, 0}, {4000 * 4000 - 1, 0}}},
    };
}

// The RGB565 value of pixel `index` (in the ZRV file's order) of a converted output:
// a ZRV file's runs walked one by one, or a 24-bit bottom-up BMP's bytes cut back to
// 5/6/5. False when the output has no such pixel.
bool PixelOf(const Bytes& out, Direction direction, uint64_t index, uint16_t* value) {
    if (direction == Direction::BmpToZrv) {
        const uint32_t runCount = GetU32(&out[2]);
        for (uint64_t i = 0, first = 0; i < runCount; ++i) {
            const uint8_t* run = &out[kZrvHeaderBytes + 3 * i];
            if (index < first + run[0]) {
                *value = GetU16(run + 1);
                return true;
            }
            first += run[0];
        }
        return false;
    }
    const uint64_t width = GetU32(&out[18]), height = GetU32(&out[22]);
    const uint64_t stride = (width * 3 + 3) / 4 * 4;
    if (width == 0 || index / width >= height) return false;
    const uint64_t at = kBmpHeaderBytes + index / width * stride + index % width * 3;
    if (at + 3 > out.size()) return false;
    const uint8_t* bgr = &out[at];
    *value = static_cast<uint16_t>((bgr[2] & 0xF8) << 8 | (bgr[1] & 0xFC) << 3 | bgr[0] >> 3);
    return true;
}

// A converted case's output: its size, a ZRV file's runs covering its picture exactly,
// and the pixels the case names.
void CheckOutput(const HostileCase& c, const std::string& output) {
    const Bytes out = ReadFileBytes(output);
    if (c.outputBytes != 0) {
        EXPECT_EQ(out.size(), c.outputBytes);
    }
    if (c.direction == Direction::BmpToZrv) {
        ASSERT_GE(out.size(), kZrvHeaderBytes);
        const uint32_t runCount = GetU32(&out[2]);
        ASSERT_EQ(out.size(), kZrvHeaderBytes + uint64_t{runCount} * 3);
        uint64_t covered = 0;
        for (uint64_t i = 0; i < runCount; ++i) covered += out[kZrvHeaderBytes + 3 * i];
        EXPECT_EQ(covered, uint64_t{GetU16(&out[6])} * GetU16(&out[8]));
    } else {
        ASSERT_GE(out.size(), kBmpHeaderBytes);
    }
    for (const auto& [index, want] : c.pixels) {
        uint16_t value = 0;
        ASSERT_TRUE(PixelOf(out, c.direction, index, &value)) << "pixel " << index;
        EXPECT_EQ(value, want) << "pixel " << index;
    }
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
    EXPECT_EQ(outcome.converted, c.expect == Expect::Converted) << "reason: " << DescribeCodecError(outcome.why);
    if (c.expect == Expect::Refused) {
        EXPECT_NE(c.why, CodecError::None) << "the case names no reason";
        EXPECT_EQ(outcome.why, c.why);
        // Refused by checking the header against the bytes, not by failing to allocate.
        EXPECT_NE(outcome.why, CodecError::OutOfMemory);
        EXPECT_NE(outcome.why, CodecError::WriteFailed);
    } else if (c.expect == Expect::StoppedAtLimit) {
        EXPECT_EQ(outcome.why, CodecError::FileTooLarge);
    } else if (outcome.converted) {
        CheckOutput(c, output);
    }
    if (outcome.peakRssBytes >= 0) {
        EXPECT_LT(outcome.peakRssBytes, kMemoryLimitBytes);
    }

    // Nothing is left behind but the source, and the output when converted.
    std::set<std::string> expected = {std::filesystem::path(source).filename().string()};
    if (c.expect == Expect::Converted) expected.insert(std::filesystem::path(output).filename().string());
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
        Expect expect;
        uint64_t outputBytes;  // when converted
    };
    const Finding findings[] = {
        // 259 x 63488 pixels but only three runs: a 49 MB BMP, black but for the runs,
        // streamed without the 32 MiB raster that once had to be allocated for it.
        {"zrv_runs_short_of_picture.zrv", Direction::ZrvToBmp, Expect::Converted, 54 + 780 * 63488},
        // A GIF screen 0 pixels wide and 8960 rows tall: its rows, all without runs,
        // were once repeated by copying 0 runs from a block that was never made.
        {"gif_screen_without_columns.gif", Direction::BmpToZrv, Expect::Converted, kZrvHeaderBytes},
    };

    std::set<std::string> listed;
    TempDir dir;
    for (const Finding& f : findings) {
        listed.insert(f.file);
        const Bytes bytes = ReadFileBytes(crashers + "/" + f.file);
        ASSERT_FALSE(bytes.empty()) << f.file;
        CheckCase({f.file, f.direction, bytes, f.expect, CodecError::None, f.outputBytes}, dir.File("case"));
    }
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(crashers))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, listed);
}

// A picture far larger than a chunk of runs (256 KiB) or a band of rows (1 MiB):
// 4096 x 1024, every pixel a run of its own (a 12 MB ZRV file, a 12 MB BMP). A
// converter that held the runs and a raster would need 20 MB; the stream decodes it
// with its address space growing by less than 16 MiB, in both row orders.
TEST(hostile, LargePictureDecodesInBoundedMemory) {
    // Without the memory limits (sanitizer builds) only the pixels are checked, on
    // fewer rows.
#ifdef VORLIX_UNDER_SANITIZER
    constexpr uint16_t kWidth = 4096, kHeight = 128;
#else
    constexpr uint16_t kWidth = 4096, kHeight = 1024;
#endif
    constexpr long kStreamLimitBytes = 16L << 20;
    TempDir dir;
    for (uint16_t flags : {7, 6}) {
        SCOPED_TRACE(flags);
        Bytes zrv = Zrv(uint32_t{kWidth} * kHeight, kWidth, kHeight, 0);
        zrv[12] = static_cast<uint8_t>(flags);
        zrv.reserve(kZrvHeaderBytes + size_t{3} * kWidth * kHeight);
        for (uint32_t i = 0; i < uint32_t{kWidth} * kHeight; ++i) {
            const uint16_t value = static_cast<uint16_t>(i * 2654435761u >> 16);
            zrv.insert(zrv.end(), {1, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
        }
        const std::string source = dir.File("big.zrv"), output = dir.File("big.bmp");
        WriteFileBytes(source, zrv);
        Bytes().swap(zrv);  // the child's resident size starts from this process's

        const Outcome outcome = Convert(Direction::ZrvToBmp, source, output, kStreamLimitBytes);
        ASSERT_FALSE(outcome.childFailed) << "the conversion crashed or was killed";
        ASSERT_TRUE(outcome.converted) << DescribeCodecError(outcome.why);
        if (outcome.peakRssBytes >= 0) {
            EXPECT_LT(outcome.peakRssBytes - outcome.startRssBytes, kStreamLimitBytes);
        }

        // Every pixel where it belongs: row y of the runs is file row y (bit 0 set)
        // or height - 1 - y (clear); stride 12288, no pad.
        const Bytes bmp = ReadFileBytes(output);
        ASSERT_EQ(bmp.size(), 54u + 12288u * kHeight);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            const uint32_t fileRow = (flags & 1) ? y : kHeight - 1 - y;
            const uint8_t* p = bmp.data() + 54 + size_t{fileRow} * 12288;
            for (uint32_t x = 0; x < kWidth; ++x, p += 3) {
                const uint16_t v = static_cast<uint16_t>((y * kWidth + x) * 2654435761u >> 16);
                wrong += p[0] != ((v & 0x1F) << 3) || p[1] != (((v >> 5) & 0x3F) << 2) || p[2] != ((v >> 11) << 3);
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// The same bound for encoding, on BMPs several times larger than the limit: a
// 4096 x 4096 24-bit BMP of photo-like pixels (48 MB, about as many bytes of runs) in
// both row orders, and an 8192 x 4096 RLE8 BMP of absolute runs (34 MB of data, 51
// MB of runs), stored bottom-up and top-down (whose rows are counted in a first pass
// and placed by offset in a second). Reading a file whole, or holding its runs, would
// pass the limit many times; the stream reads a band (or a chunk of RLE data) at a
// time and writes its runs as they come, with its address space growing by less than
// 16 MiB. The source
// is the file itself, or a named pipe that a second process fills from the file, so
// that its size is never known; a top-down BMP from a pipe goes through a scratch file.
// The output is a file, or a named pipe that a third process empties into a file, so
// that the run count can't be placed at the end (from a pipe the ZRV file then goes
// through a scratch file too). The file is byte for byte the one the whole-file
// encoder makes.
TEST(hostile, LargePictureEncodesInBoundedMemory) {
#ifdef VORLIX_UNDER_SANITIZER
    constexpr uint32_t kHeight = 128;
#else
    constexpr uint32_t kHeight = 4096;
#endif
    constexpr long kStreamLimitBytes = 16L << 20;
    struct Case {
        const char* name;
        enum { Photo, PhotoTopDown, Rle8, Rle8TopDown } picture;
        bool pipe;
        bool outputPipe = false;
    };
    const Case cases[] = {
        {"24-bit bottom-up, file", Case::Photo, false},
        {"24-bit top-down, file", Case::PhotoTopDown, false},
        {"RLE8, file", Case::Rle8, false},
        {"24-bit bottom-up, named pipe", Case::Photo, true},
        {"24-bit top-down, named pipe", Case::PhotoTopDown, true},
        {"RLE8, named pipe", Case::Rle8, true},
        {"RLE8 top-down, file", Case::Rle8TopDown, false},
        {"RLE8 top-down, named pipe", Case::Rle8TopDown, true},
        {"RLE8 top-down, file into a named pipe", Case::Rle8TopDown, false, true},
        {"24-bit bottom-up, file into a named pipe", Case::Photo, false, true},
        {"24-bit bottom-up, named pipe into a named pipe", Case::Photo, true, true},
        {"RLE8, named pipe into a named pipe", Case::Rle8, true, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bmp;
        if (c.picture == Case::Rle8 || c.picture == Case::Rle8TopDown) {
            // Each row: 32 absolute runs of 255 indices that change every second pixel,
            // each followed by a run of one pixel, then an end of line.
            constexpr uint32_t kWidth = 8192;
            Bytes data;
            data.reserve(size_t{kHeight} * (kWidth + kWidth / 128 + 2) + 2);
            for (uint32_t y = 0; y < kHeight; ++y) {
                for (uint32_t x = 0; x < kWidth; x += 256) {
                    data.insert(data.end(), {0, 255});  // an absolute run of 255 indices
                    for (uint32_t i = 0; i < 255; ++i)
                        data.push_back(static_cast<uint8_t>((((y * kWidth + x + i) >> 1) * 2654435761u) >> 24));
                    data.push_back(0);  // the pad of an odd run
                    data.insert(data.end(), {1, static_cast<uint8_t>(y)});  // and one pixel of a run
                }
                data.insert(data.end(), {0, 0});
            }
            data.insert(data.end(), {0, 1});
            Bytes palette;
            for (uint32_t k = 0; k < 256; ++k) palette.insert(palette.end(), {uint8_t(k), uint8_t(k * 3), uint8_t(k * 7), 0});
            bmp = MakeBmp(8, kWidth, kHeight, palette, {});
            PutU32(&bmp[30], 1);
            if (c.picture == Case::Rle8TopDown) PutU32(&bmp[22], static_cast<uint32_t>(-static_cast<int32_t>(kHeight)));
            bmp.insert(bmp.end(), data.begin(), data.end());
        } else {
            constexpr uint32_t kWidth = 4096;
            Bytes pixels(size_t{3} * kWidth * kHeight);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<uint8_t>((i / 3 * 2654435761u) >> (8 * (i % 3) + 5));
            bmp = MakeBmp(24, kWidth, kHeight, {}, pixels);
            if (c.picture == Case::PhotoTopDown) PutU32(&bmp[22], static_cast<uint32_t>(-static_cast<int32_t>(kHeight)));
        }

        RunImage image;
        ASSERT_TRUE(EncodeBitmap(&image, bmp.data(), bmp.size()));
        MemorySink expected;
        ASSERT_TRUE(WriteZrv(expected, &image));
        ClearRunImage(&image);
        if (kHeight == 4096) ASSERT_GT(bmp.size(), size_t{2} * kStreamLimitBytes);

        const std::string file = dir.File("big.bmp"), output = dir.File("big.zrv");
        WriteFileBytes(file, bmp);
        Bytes().swap(bmp);  // the child's resident size starts from this process's
        // A process that copies `from` into `to` (created when missing), then closes it:
        // for a pipe, the end of the stream.
        const auto copier = [](const std::string& from, const std::string& to) {
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                const int in = open(from.c_str(), O_RDONLY), out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                static char buffer[1 << 16];
                ssize_t got;
                while (in >= 0 && out >= 0 && (got = read(in, buffer, sizeof buffer)) > 0)
                    if (write(out, buffer, static_cast<size_t>(got)) != got) break;
                _exit(0);
            }
            return pid;
        };
        std::string source = file, target = output;
        pid_t feeder = -1, drainer = -1;
        if (c.pipe) {
            source = dir.File("big.pipe");
            ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
            feeder = copier(file, source);
            ASSERT_GT(feeder, 0);
        }
        if (c.outputPipe) {
            target = dir.File("out.pipe");
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
            drainer = copier(target, output);
            ASSERT_GT(drainer, 0);
        }

        const Outcome outcome = Convert(Direction::BmpToZrv, source, target, kStreamLimitBytes);
        if (feeder > 0) {
            kill(feeder, SIGKILL);  // harmless when it is done; ends it if the reader stopped early
            waitpid(feeder, nullptr, 0);
            std::remove(source.c_str());
        }
        if (drainer > 0) {
            if (!outcome.converted) kill(drainer, SIGKILL);  // nobody may have opened the pipe
            waitpid(drainer, nullptr, 0);
            std::remove(target.c_str());
        }
        ASSERT_FALSE(outcome.childFailed) << "the conversion crashed or was killed";
        ASSERT_TRUE(outcome.converted) << DescribeCodecError(outcome.why);
        if (outcome.peakRssBytes >= 0) {
            EXPECT_LT(outcome.peakRssBytes - outcome.startRssBytes, kStreamLimitBytes);
        }
        const Bytes zrv = ReadFileBytes(output);
        ASSERT_EQ(zrv.size(), expected.size());
        EXPECT_TRUE(std::memcmp(zrv.data(), expected.data(), zrv.size()) == 0);
    }
}

namespace {

// A grey progressive JPEG of `size` x `size` pixels of one value and `scans` scans:
// the DC scan, then each AC coefficient alone, first at a point transform of 10,
// then refined bit by bit, as far as `scans` reaches. Every scan is an end-of-block
// run over the whole picture: a few bytes, and a pass over every block.
Bytes ManyScanJpeg(uint32_t size, int scans) {
    std::vector<jpeg_scan_info> script;
    script.push_back({1, {0}, 0, 0, 0, 0});
    for (int bit = 10; bit >= 0 && static_cast<int>(script.size()) < scans; --bit)
        for (int k = 1; k <= 63 && static_cast<int>(script.size()) < scans; ++k)
            script.push_back({1, {0}, k, k, bit == 10 ? 0 : bit + 1, bit});
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = size;
    cinfo.image_height = size;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size, 100);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    Bytes jpeg(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return jpeg;
}

// A PNG of 8 x 8 grey pixels behind `count` zTXt chunks, each of which inflates to
// `textBytes` bytes.
Bytes PngWithTexts(int count, size_t textBytes) {
    Bytes png = PngStart(8, 8, 8, 0);
    const Bytes packed = Deflated(Bytes(textBytes, 'a'));
    Bytes chunk = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    chunk.insert(chunk.end(), packed.begin(), packed.end());
    for (int i = 0; i < count; ++i) PngChunk(png, "zTXt", chunk);
    PngChunk(png, "IDAT", Deflated(Bytes(8 * 9, 0)));
    return PngChunk(png, "IEND", {});
}

// An interlaced RGBA PNG of `width` x `height` whose IDAT is `dataBytes` bytes: long
// enough for its picture as far as deflate's ratio tells, never inflated here.
Bytes InterlacedPngOfSize(uint32_t width, uint32_t height, size_t dataBytes) {
    Bytes png = PngStart(width, height, 8, 6, 1);
    Bytes data(dataBytes);
    for (size_t i = 0; i < dataBytes; ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    PngChunk(png, "IDAT", data);
    return PngChunk(png, "IEND", {});
}

}  // namespace

// Files under 1 MiB that would make a decoder work or hold far more than their size:
// each converts within the budget of its size (64 MiB for the whole process) or is
// refused with its reason, never killed. How long each takes is measured by the
// timing script, not here.
TEST(hostile, SmallFilesStayWithinTheirBudget) {
    const struct {
        const char* name;
        Bytes bytes;
        Expect expect;
        CodecError why;
        // The child's address-space cap. Where libpng would get by under the usual cap
        // by dropping chunks it can't store, a high one shows what it would hold.
        long cap = kMemoryLimitBytes;
    } cases[] = {
        {"gif 1 x 1 frame on a 65535 x 65535 screen: 50 MB of runs", Gif(65535, 65535, 0, 1, 1, false),
         Expect::Refused, CodecError::OverMemoryLimit},
        {"gif 1 x 1 frame on a 16000 x 16000 screen: filled as runs", Gif(16000, 16000, 0, 1, 1, false),
         Expect::Converted, CodecError::None},
        {"gif 65535 x 8192 frame: more rows to decompress than the budget", Gif(65535, 8192, 0, 65535, 8192, false),
         Expect::Refused, CodecError::OverWorkLimit},
        {"gif 16384 x 8192 interlaced frame on a 16384 x 32767 screen: a 128 MiB buffer", Gif(16384, 32767, 0, 16384, 8192, true, 200),
         Expect::Refused, CodecError::OverMemoryLimit},
        {"png behind 120 zTXt chunks of 8 MB each", PngWithTexts(120, 8'000'000), Expect::Converted,
         CodecError::None, long{2} << 30},
        {"png interlaced RGBA 16384 x 8191: a 512 MiB buffer", InterlacedPngOfSize(16384, 8191, 300'000),
         Expect::Refused, CodecError::OverMemoryLimit},
        {"png 65025 x 8192 of rows that differ only in their bytes: more pixels to expand than the budget",
         AlternatingRowsPng(65025, 8192), Expect::Refused, CodecError::OverWorkLimit},
        {"png 65025 x 2048 of rows that differ only in their bytes: within the budget",
         AlternatingRowsPng(65025, 2048), Expect::Converted, CodecError::None},
#ifdef VORLIX_TEST_WEBP_ENCODER
        {"webp lossless 5000 x 4000 of one colour: a 57 MiB picture buffer", OneColourWebp(5000, 4000),
         Expect::Refused, CodecError::OverMemoryLimit},
        {"webp lossless 4000 x 4000 of one colour: a 46 MiB picture buffer, within the budget",
         OneColourWebp(4000, 4000), Expect::Converted, CodecError::None},
#endif
        {"jpeg progressive 1024 x 1024 grey, 400 scans", ManyScanJpeg(1024, 400), Expect::Refused,
         CodecError::OverWorkLimit},
        {"jpeg progressive 1024 x 1024 grey, 60 scans", ManyScanJpeg(1024, 60), Expect::Converted, CodecError::None},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), size_t{1} << 20);
        const std::string source = dir.File("in.pic"), output = dir.File("in.zrv");
        WriteFileBytes(source, c.bytes);
        std::filesystem::remove(output);
        const Outcome outcome = Convert(Direction::BmpToZrv, source, output, c.cap);
        ASSERT_FALSE(outcome.childFailed) << "the conversion crashed or was killed";
        EXPECT_EQ(outcome.converted, c.expect == Expect::Converted) << DescribeCodecError(outcome.why);
        EXPECT_EQ(outcome.why, c.why);
        EXPECT_EQ(std::filesystem::exists(output), c.expect == Expect::Converted);
        if (outcome.peakRssBytes >= 0) {
            EXPECT_LT(outcome.peakRssBytes - outcome.startRssBytes, kMemoryLimitBytes);
        }
    }
}

