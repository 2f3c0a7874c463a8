// The picture loader under the GdkPixbuf module: pixels against the BMP writer and
// an independent expansion, pieces of any size, smaller rasters, refusals, memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codec/bmp_write.h"
#include "codec/zrv_file.h"
#include "codec_test_support.h"
#include "files/codec_files.h"
#include "pixbuf/zrv_picture.h"
#include "test_files.h"

using namespace vorlix;

// gtest looks PrintTo up beside the type it prints.
namespace vorlix {
// A failed comparison of two errors then shows the loader's own wording for each instead of a bare
// enum value.
static void PrintTo(PictureError error, std::ostream* out) { *out << DescribePictureError(error); }
}  // namespace vorlix

namespace {

// A raster as the target receives it, with a record of the rows reported ready.
struct RasterTarget : PictureTarget {
    uint32_t askWidth = 0, askHeight = 0;  // 0: keep the full size
    bool refuseRaster = false;
    uint32_t width = 0, height = 0;
    size_t stride = 0;
    Bytes pixels;
    std::vector<int> ready;  // times each row was reported
    bool outOfRange = false;

    // Both sizes are written as soon as either is non-zero, so asking for 0 x 1 really passes on a
    // width of 0. With both 0 the outputs stay as the loader set them.
    void ChooseSize(uint32_t, uint32_t, uint32_t* w, uint32_t* h) override {
        if (askWidth || askHeight) {
            *w = askWidth;
            *h = askHeight;
        }
    }
    // The zero fill makes each row that the loader never writes read as black. The returned
    // pointer stays good because `pixels` is not resized until another call of this method.
    uint8_t* MakeRaster(uint32_t w, uint32_t h, size_t s) override {
        // Returning before anything is recorded leaves the size and the pixels empty after a
        // refusal.
        if (refuseRaster) return nullptr;
        width = w, height = h, stride = s;
        pixels.assign(s * h, 0);
        ready.assign(h, 0);
        return pixels.data();
    }
    void RowsReady(uint32_t first, uint32_t count) override {
        // The sum is taken in 64 bits: first = 0xFFFFFFFF with count = 1 would wrap to 0 in 32
        // bits and pass. A bad report is only noted, since counting it would write outside
        // `ready`.
        if (count == 0 || uint64_t{first} + count > height) {
            outOfRange = true;
            return;
        }
        for (uint32_t r = first; r < first + count; ++r) ++ready[r];
    }
    // The raster's pixels, 3 bytes each, without the row padding.
    Bytes Rgb() const {
        // Copies width * 3 bytes from the start of each row: with width 3 and stride 12, bytes 9
        // to 11 of the row are left out.
        Bytes out;
        for (uint32_t y = 0; y < height; ++y)
            out.insert(out.end(), pixels.begin() + y * stride, pixels.begin() + y * stride + width * 3);
        return out;
    }
    // A row reported several times passes; a row never reported, or one bad report at any time,
    // fails. A raster of no rows passes as well, so callers check the size separately.
    bool AllRowsReady() const {
        for (int n : ready)
            if (n == 0) return false;
        return !outOfRange;
    }
};

// A ZRV file; its header's run count is that of `runs` unless `runCount` (>= 0) is given.
Bytes ZrvFile(uint16_t width, uint16_t height, uint16_t flags, const Runs& runs, int64_t runCount = -1) {
    Bytes file = {0x4D, 0x50};
    // The 64-bit parameter keeps -1 (count the runs) apart from 0xFFFFFFFF, a header value that
    // one test needs. A given count changes the header alone; the runs written after it stay the
    // same.
    const uint32_t count = static_cast<uint32_t>(runCount < 0 ? static_cast<int64_t>(runs.size()) : runCount);
    // Six 16-bit words, low byte first, follow the two magic bytes and make a header of 14 bytes.
    // The run count takes two of them, low word first: 0x00010002 is stored as 02 00 01 00.
    for (uint32_t v : {count & 0xFFFF, count >> 16, uint32_t{width}, uint32_t{height}, 0u, uint32_t{flags}}) {
        file.push_back(static_cast<uint8_t>(v));
        file.push_back(static_cast<uint8_t>(v >> 8));
    }
    const Bytes runBytes = RunBytesOf(runs);
    file.insert(file.end(), runBytes.begin(), runBytes.end());
    return file;
}

// Loads `file` fed in pieces of `piece` bytes.
bool Load(const Bytes& file, size_t piece, RasterTarget* target, PictureError* why) {
    ZrvPictureLoader loader(target);
    // The last piece may be shorter, and an empty file goes straight to Finish. `piece` must not
    // be 0, or `at` would never move on. The first refusal ends the loop, so `why` comes from the
    // call that failed.
    for (size_t at = 0; at < file.size(); at += piece)
        if (!loader.Feed(file.data() + at, std::min(piece, file.size() - at), why)) return false;
    return loader.Finish(why);
}

// The picture, top row first, 3 bytes a pixel: the runs placed one pixel at a time,
// black where none reaches, the rows turned over when the runs start at the bottom.
Bytes Reference(uint16_t width, uint16_t height, uint16_t flags, const Runs& runs) {
    // Holds the pixels in file order; the turn to top row first comes later, when the rows are
    // read out.
    std::vector<uint16_t> values(size_t{width} * height, 0);
    size_t at = 0;
    // The bound on `at` drops whatever the runs hold beyond the picture, and a run of count 0
    // places nothing.
    for (const RunPair& run : runs)
        for (int k = 0; k < run.count && at < values.size(); ++k) values[at++] = static_cast<uint16_t>(run.value);
    Bytes rgb;
    for (uint32_t row = 0; row < height; ++row) {
        // Bit 0 of the flags means that the runs start at the bottom: with height 3, output row 0
        // then reads file row 2.
        const uint32_t source = (flags & 1) ? height - 1 - row : row;
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t v = values[size_t{source} * width + x];
            // The value holds 5 bits of red, 6 of green and 5 of blue. The shifts leave the low
            // bits 0, so white, 0xFFFF, becomes 248, 252, 248 and not 255 three times.
            rgb.push_back(static_cast<uint8_t>((v >> 11) << 3));
            rgb.push_back(static_cast<uint8_t>(((v >> 5) & 0x3F) << 2));
            rgb.push_back(static_cast<uint8_t>((v & 0x1F) << 3));
        }
    }
    return rgb;
}

// The pixels of the BMP that the codec's writer makes of `file`, top row first.
Bytes PixelsOfWrittenBmp(const Bytes& file) {
    TempDir dir;
    WriteFileBytes(dir.File("in.zrv"), file);
    RunImage image;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot
    // stand in a function that returns Bytes.
    EXPECT_TRUE(ReadZrvFile(&image, dir.File("in.zrv").c_str()));
    EXPECT_TRUE(WriteBitmap24(dir.File("out.bmp").c_str(), &image));
    // The size is copied out first because the loops below still need it once the image is
    // cleared.
    const uint32_t width = image.width, height = image.height;
    ClearRunImage(&image);
    const Bytes bmp = ReadFileBytes(dir.File("out.bmp"));
    // BMP rows are padded to a multiple of 4 bytes: width 37 gives 111 bytes of pixels and a
    // stride of 112.
    const size_t stride = (size_t{width} * 3 + 3) / 4 * 4;
    Bytes rgb;
    for (uint32_t row = 0; row < height; ++row) {
        // The pixels begin after the 14-byte file header and the 40-byte info header. The last row
        // of the file is the top row of the picture.
        const uint8_t* p = bmp.data() + 54 + size_t{height - 1 - row} * stride;  // bottom-up file
        // A BMP stores blue, green, red, so the three bytes are taken in reverse to match
        // Reference.
        for (uint32_t x = 0; x < width; ++x, p += 3) rgb.insert(rgb.end(), {p[2], p[1], p[0]});
    }
    return rgb;
}

// Makes runs whose counts add up to exactly `pixels`, the last one cut to what is left. The same
// `start` gives the same runs each time, so a failure can be repeated. `crossRows` only sets the
// longest run, 255 or 9; a short run may still pass the end of a row.
Runs RandomRuns(uint32_t pixels, uint32_t start, bool crossRows) {
    std::mt19937 random(start);
    Runs runs;
    for (uint32_t left = pixels; left != 0;) {
        uint32_t count = std::min<uint32_t>(left, 1 + random() % (crossRows ? 255 : 9));
        runs.push_back({static_cast<int>(count), static_cast<int>(random() & 0xFFFF)});
        left -= count;
    }
    return runs;
}

struct Picture {
    const char* name;
    uint16_t width, height, flags;
    Runs runs;
    // When false, the BMP comparison is skipped and Reference alone gives the expected pixels.
    bool complete;  // the runs cover every pixel exactly: the BMP writer takes it too
};

std::vector<Picture> Pictures() {
    // The random runs fill all 60 pixels, so the run of 200 white ones added next lies wholly
    // outside the picture and must leave no trace.
    Runs surplus = RandomRuns(12 * 5, 3, true);
    surplus.push_back({200, 0xFFFF});
    // The two runs of count 0 carry values of their own, which would show up in the pixels if such
    // a run placed anything. The other two cover the 6 pixels of the 3 x 2 picture.
    Runs zeros = {{0, 0x1234}, {3, 0xF800}, {0, 0xFFFF}, {3, 0x07E0}};
    return {
        {"1 x 1 white", 1, 1, 7, {{1, 0xFFFF}}, true},
        {"2 x 1 worked example", 2, 1, 7, {{1, 0xF800}, {1, 0x001F}}, true},
        {"1 x 3, bottom row first", 1, 3, 7, {{1, 0xF800}, {1, 0x07E0}, {1, 0x001F}}, true},
        {"1 x 3, top row first", 1, 3, 6, {{1, 0xF800}, {1, 0x07E0}, {1, 0x001F}}, true},
        {"37 x 23, short runs, bottom first", 37, 23, 7, RandomRuns(37 * 23, 1, false), true},
        {"61 x 40, runs across rows, top first", 61, 40, 6, RandomRuns(61 * 40, 2, true), true},
        {"300 x 2, runs longer than a row", 300, 2, 7, {{255, 0x1234}, {255, 0x4321}, {90, 0xAAAA}}, true},
        {"12 x 5, runs beyond the picture", 12, 5, 7, surplus, false},
        {"3 x 2, runs of no pixels", 3, 2, 6, zeros, true},
        {"9 x 7, runs cover 20 pixels, rest black", 9, 7, 7, RandomRuns(20, 4, true), false},
        {"5 x 4, no runs at all", 5, 4, 6, {}, false},
    };
}

TEST(pixbuf_core, PixelsAreThoseOfTheWrittenBmpInPiecesOfAnySize) {
    for (const Picture& p : Pictures()) {
        SCOPED_TRACE(p.name);
        const Bytes file = ZrvFile(p.width, p.height, p.flags, p.runs);
        const Bytes expected = Reference(p.width, p.height, p.flags, p.runs);
        // Checks Reference itself against the codec's writer before the loader is measured against
        // Reference below.
        if (p.complete) {
            EXPECT_EQ(PixelsOfWrittenBmp(file), expected);
        }
        // Pieces of 1 byte split the header and the runs at every byte, 7 puts the cuts at
        // changing places within the 3-byte runs, and 4096 holds each of these files whole.
        for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            RasterTarget target;
            PictureError why = PictureError::None;
            ASSERT_TRUE(Load(file, piece, &target, &why)) << DescribePictureError(why);
            EXPECT_EQ(target.width, p.width);
            EXPECT_EQ(target.height, p.height);
            EXPECT_EQ(target.stride % 4, 0u);
            EXPECT_EQ(target.Rgb(), expected);
            // This also holds for the pictures whose runs stop early or are absent: their black
            // rows must be reported too by the time Finish returns.
            EXPECT_TRUE(target.AllRowsReady());
        }
    }
}

// The raster pixel (ox, oy) of an outWidth x outHeight raster: the rounded mean of
// the picture pixels (x, y) with x * outWidth / width == ox and y * outHeight / height == oy.
Bytes BoxMeans(const Bytes& rgb, uint32_t width, uint32_t height, uint32_t outWidth, uint32_t outHeight) {
    // The output must not be larger than the picture in either direction; otherwise some block
    // would get no pixel and the mean would divide by 0.
    std::vector<uint64_t> sums(size_t{outWidth} * outHeight * 3, 0), counts(size_t{outWidth} * outHeight, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Blocks may differ in size: from width 37 to 10, columns 0 to 3 fall on raster column
            // 0, since 3 * 10 / 37 is 0 and 4 * 10 / 37 is 1.
            const size_t o = size_t{uint64_t{y} * outHeight / height} * outWidth + uint64_t{x} * outWidth / width;
            ++counts[o];
            for (int k = 0; k < 3; ++k) sums[3 * o + k] += rgb[(size_t{y} * width + x) * 3 + k];
        }
    Bytes out(sums.size());
    // Adding half the count rounds to nearest, with halves going up: a sum of 250 over 4 pixels
    // gives 252 / 4 = 63. There is one count for the three colour sums of a block, hence i / 3.
    for (size_t i = 0; i < sums.size(); ++i) out[i] = static_cast<uint8_t>((sums[i] + counts[i / 3] / 2) / counts[i / 3]);
    return out;
}

TEST(pixbuf_core, SmallerRasterHoldsTheMeansOfItsBlocks) {
    struct Case {
        uint16_t width, height, flags;
        uint32_t outWidth, outHeight;
        uint32_t covered;  // pixels the runs cover
    };
    // From 37 to 36 columns, only the first block holds two pixels. The 9000 covered pixels of 500
    // x 300 are 18 full rows, at the bottom for flags 7 and at the top for flags 6. The last case
    // shrinks the height alone.
    const Case cases[] = {
        {64, 48, 7, 32, 24, 64 * 48},  {64, 48, 6, 16, 3, 64 * 48},   {37, 23, 7, 10, 6, 37 * 23},
        {37, 23, 6, 36, 22, 37 * 23},  {100, 1, 7, 7, 1, 100},        {1, 100, 6, 1, 9, 100},
        {500, 300, 7, 128, 77, 9000},  {500, 300, 6, 128, 77, 9000},  {40, 30, 7, 40, 10, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " flags " + std::to_string(c.flags) +
                     " -> " + std::to_string(c.outWidth) + " x " + std::to_string(c.outHeight));
        // The start value depends on the size only, so the two 500 x 300 cases use the same runs
        // and differ just in row order.
        const Runs runs = RandomRuns(c.covered, c.width * 7 + c.height, true);
        const Bytes file = ZrvFile(c.width, c.height, c.flags, runs);
        const Bytes expected = BoxMeans(Reference(c.width, c.height, c.flags, runs), c.width, c.height, c.outWidth,
                                        c.outHeight);
        for (size_t piece : {size_t{7}, size_t{4096}}) {
            RasterTarget target;
            target.askWidth = c.outWidth;
            target.askHeight = c.outHeight;
            PictureError why = PictureError::None;
            ASSERT_TRUE(Load(file, piece, &target, &why)) << DescribePictureError(why);
            ASSERT_EQ(target.width, c.outWidth);
            ASSERT_EQ(target.height, c.outHeight);
            EXPECT_EQ(target.Rgb(), expected);
            EXPECT_TRUE(target.AllRowsReady());
        }
    }
}

// The expected bytes are worked out by hand, so this test does not depend on BoxMeans. Row 0 is
// red, green, white, white and row 1 is all white.
TEST(pixbuf_core, HalvingAveragesEachSquareOfFour) {
    // Top-left square red and green (128 average of 0 and 252 is 126), the rest white.
    const Bytes file = ZrvFile(4, 2, 6, {{1, 0xF800}, {1, 0x07E0}, {6, 0xFFFF}});
    RasterTarget target;
    target.askWidth = 2;
    target.askHeight = 1;
    ASSERT_TRUE(Load(file, 4096, &target, nullptr));
    // (248 + 0 + 248 + 248) / 4 = 186, (0 + 252 + 252 + 252) / 4 = 189, (0 + 0 + 248 + 248) / 4 = 124.
    EXPECT_EQ(target.Rgb(), (Bytes{186, 189, 124, 248, 252, 248}));
}

TEST(pixbuf_core, LargerSizeThanThePictureGivesTheFullSize) {
    const Runs runs = RandomRuns(30, 9, true);
    const Bytes file = ZrvFile(6, 5, 7, runs);
    RasterTarget target;
    // Only the width is too large here, yet the height asked for is dropped as well: the result is
    // 6 x 5, not 6 x 3.
    target.askWidth = 12;
    target.askHeight = 3;
    ASSERT_TRUE(Load(file, 4096, &target, nullptr));
    EXPECT_EQ(target.width, 6u);
    EXPECT_EQ(target.height, 5u);
    EXPECT_EQ(target.Rgb(), Reference(6, 5, 7, runs));
}

TEST(pixbuf_core, RefusalsNameTheirReason) {
    Bytes cut = ZrvFile(4, 4, 7, RandomRuns(16, 5, true));
    // One byte less leaves the last run incomplete while the header still counts it.
    cut.resize(cut.size() - 1);
    struct Case {
        const char* name;
        Bytes file;
        uint32_t askWidth, askHeight;
        PictureError why;
    };
    // For 18919 columns a row is 56757 bytes, padded to 56760, and 18919 such rows take 1073842440
    // bytes, just over the 1073741824 of 1 GiB. The last case asks for 0 x 1 because 0 x 0 would
    // mean full size to the target.
    const Case cases[] = {
        {"no bytes", {}, 0, 0, PictureError::NotZrv},
        {"one byte", {0x4D}, 0, 0, PictureError::NotZrv},
        {"a BMP", FromHex("42 4D 3E 00 00 00 00 00 00 00 36 00 00 00 28 00"), 0, 0, PictureError::NotZrv},
        {"magic swapped", FromHex("50 4D 00 00 00 00 01 00 01 00 00 00 07 00"), 0, 0, PictureError::NotZrv},
        {"header cut at 13 bytes", FromHex("4D 50 01 00 00 00 01 00 01 00 00 00 07"), 0, 0, PictureError::Truncated},
        {"last run cut", cut, 0, 0, PictureError::Truncated},
        {"runCount 0xFFFFFFFF, no runs", ZrvFile(2, 2, 7, {}, 0xFFFFFFFF), 0, 0, PictureError::Truncated},
        {"width 0", ZrvFile(0, 5, 7, {{5, 1}}), 0, 0, PictureError::NoPixels},
        {"height 0", ZrvFile(5, 0, 7, {{5, 1}}), 0, 0, PictureError::NoPixels},
        {"65535 x 65535 at full size", ZrvFile(65535, 65535, 7, {{255, 1}}), 0, 0, PictureError::TooLarge},
        {"18919 x 18919 at full size, just above 1 GiB", ZrvFile(18919, 18919, 7, {}), 0, 0, PictureError::TooLarge},
        {"size 0 asked for", ZrvFile(4, 4, 7, {{16, 1}}), 0, 1, PictureError::NoSize},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t{1}, size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            RasterTarget target;
            target.askWidth = c.askWidth;
            target.askHeight = c.askHeight;
            // The loader is driven directly instead of through Load, because the same object is
            // fed again after it has failed.
            ZrvPictureLoader loader(&target);
            PictureError why = PictureError::None;
            bool ok = true;
            for (size_t at = 0; ok && at < c.file.size(); at += piece)
                ok = loader.Feed(c.file.data() + at, std::min(piece, c.file.size() - at), &why);
            if (ok) ok = loader.Finish(&why);
            EXPECT_FALSE(ok);
            EXPECT_EQ(why, c.why);
            // A failed load stays failed, for the same reason.
            PictureError again = PictureError::None;
            EXPECT_FALSE(loader.Feed(c.file.data(), c.file.size(), &again));
            EXPECT_EQ(again, c.why);
            // A cut file may be noticed only after the raster was made and partly filled. The
            // other reasons must be found before MakeRaster is called.
            if (c.why != PictureError::Truncated) {
                EXPECT_EQ(target.pixels.size(), 0u) << "raster made for a refusal";
            }
        }
    }
    // Just below the limit the header is accepted (the raster itself is not made here).
    EXPECT_LE(RasterStride(18918) * 18918, kMaxRasterBytes);
}

TEST(pixbuf_core, NoRasterMeansOutOfMemory) {
    RasterTarget target;
    target.refuseRaster = true;
    PictureError why = PictureError::None;
    // The file itself is valid, so the null raster is the only cause for refusal.
    EXPECT_FALSE(Load(ZrvFile(2, 1, 7, {{2, 5}}), 4096, &target, &why));
    EXPECT_EQ(why, PictureError::OutOfMemory);
}

TEST(pixbuf_core, TruncatedFileKeepsTheRowsThatArrived) {
    // 4 x 4, runs start at the bottom; the file ends inside the third row's runs.
    const Bytes file = ZrvFile(4, 4, 7, {{4, 0xF800}, {4, 0x07E0}, {2, 0x001F}, {2, 0x001F}, {4, 0xFFFF}});
    // Keeps the 14-byte header and three runs of 3 bytes, which cover 4 + 4 + 2 pixels: two full
    // rows and half of the third.
    const Bytes cut(file.begin(), file.begin() + 14 + 3 * 3);
    RasterTarget target;
    PictureError why = PictureError::None;
    EXPECT_FALSE(Load(cut, 5, &target, &why));
    EXPECT_EQ(why, PictureError::Truncated);
    const Bytes rgb = target.Rgb();
    // A row is 4 * 3 = 12 bytes, so byte 36 starts the bottom row, which the first run fills.
    EXPECT_EQ(Bytes(rgb.begin() + 36, rgb.end()), Bytes({248, 0, 0, 248, 0, 0, 248, 0, 0, 248, 0, 0}));
    EXPECT_EQ(Bytes(rgb.begin() + 24, rgb.begin() + 36), Bytes({0, 252, 0, 0, 252, 0, 0, 252, 0, 0, 252, 0}));
    // The half-covered row is among these 24 zero bytes: its two blue pixels must not reach the
    // raster.
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 24), Bytes(24, 0));
    // Counts are compared exactly, so a complete row reported twice would fail here, unlike in
    // AllRowsReady.
    EXPECT_EQ(target.ready, (std::vector<int>{0, 0, 1, 1}));
}

#ifndef VORLIX_UNDER_SANITIZER

// The first number in statm is the process's total virtual size in pages. If it cannot be read the
// result is 0, and the caller's limit becomes 16 MiB in all.
long AddressSpaceBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// A 65535 x 65535 picture as a thumbnail: in a child whose address space may grow by
// 16 MiB, once with its runs covering every pixel of the first 64 rows and leaving
// the rest black, and once with 3 bytes of runs (the rest black).
TEST(pixbuf_core, ThumbnailOfTheLargestPictureStaysInAFewMiB) {
    Runs runs;
    // One row takes 65535 / 255 = 257 runs, so the 64 rows take 16448 runs and the last one ends
    // exactly at the end of a row.
    for (uint32_t left = 65535u * 64; left != 0;) {
        const uint32_t n = std::min<uint32_t>(left, 255);
        runs.push_back({static_cast<int>(n), 0xFFFF});
        left -= n;
    }
    for (const Runs& r : {runs, Runs{{255, 0xFFFF}}}) {
        const Bytes file = ZrvFile(65535, 65535, 6, r);
        // Empties the stdio buffers first, so that the child inherits no pending output that could
        // be printed twice.
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // Measured in the child, so the runs and the file already in memory are not charged to
            // the 16 MiB. At full size the raster would need about 12 GiB.
            const rlim_t limit = static_cast<rlim_t>(AddressSpaceBytes() + (16L << 20));
            const rlimit address{limit, limit};
            setrlimit(RLIMIT_AS, &address);
            RasterTarget target;
            // Raster row 0 takes picture rows 0 to 511, as 511 * 128 / 65535 is still 0, so its
            // mean is 64 * 248 / 512 = 31. The single run of 255 pixels ends far left of raster
            // column 127, which therefore stays 0.
            target.askWidth = 128;
            target.askHeight = 128;
            // Rows 0 .. 63 of 65535 are white and fall on raster row 0, with 448 black ones.
            const bool ok = Load(file, 65536, &target, nullptr) && target.width == 128 && target.AllRowsReady() &&
                            target.pixels[3 * 127] == (r.size() == 1 ? 0 : (64 * 248 + 256) / 512) &&
                            target.pixels[target.stride * 127] == 0;
            // Assertion results in the child would not reach the parent, so the verdict travels as
            // the exit code. _exit also keeps the child from running the rest of the tests or the
            // parent's exit handlers.
            _exit(ok ? 0 : 1);
        }
        // The preset -1 does not read as a normal exit, so the check below fails if waitpid stores
        // no status, as after a failed fork.
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that dies from a signal, for instance by abort after an allocation fails under
        // the limit, counts as a failure too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

#endif

}  // namespace
