// Arbitrary bytes as a ZRV file, decoded on the memory layer, no files:
// - ReadZrv and DecodeZrvToBmp apply one rule: they refuse the same inputs for the
//   same reason; a readable file is decoded unless it has no pixels, is too large for
//   a BMP, or its BMP passes the sink's cap (then the write fails and decoding stops).
// - A decoded BMP has the size its header states, matches the whole-raster path
//   (ExpandRuns, pixel by pixel) byte for byte, also through a sink that can't seek
//   (two passes for a top-down picture) and through the run writer fed in small
//   pieces, and encodes back to the same pixels.
// - The whole raster equals the runs expanded one pixel at a time: where the AVX2
//   paths are taken, every one of them (ExpandRuns', the BMP writer's, the row
//   expander's) is compared with plain code in the same process.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_file.h"
#include "fuzz_check.h"

using namespace vorlix;

namespace {

// Larger BMPs fail the sink's write: a 14-byte input may declare gigabytes. Small
// enough that a picture within it (at most 4096 rows of one pixel, decoded four
// times over) costs about a millisecond, so the fuzzer runs thousands a second.
constexpr uint64_t kMaxBmpBytes = uint64_t{16} << 10;
// The writer fills a band of about 1 MiB before it writes, so a picture past the cap
// is refused only after up to 65535 rows or a million pixels, some 0.4 s under the
// sanitizers. Pictures past the cap are left out above this much work, a row costing
// its pixels and a fixed part; smaller ones reach the same refusal.
constexpr uint64_t kMaxWorkPastCap = uint64_t{1} << 17;
constexpr uint64_t kRowWork = 64;

bool IsEmpty(const RunImage& image) {
    return image.width == 0 && image.height == 0 && image.reserved == 0 && image.flags == 0 &&
           image.runCount == 0 && image.runs == nullptr;
}

// The runs expanded one pixel at a time, bottom row first, as ExpandRuns must.
std::vector<uint16_t> PlainRaster(const RunImage& image) {
    const uint32_t width = image.width, height = image.height;
    std::vector<uint16_t> pixels(size_t{width} * height, 0);  // in the order of the runs
    size_t at = 0;
    for (uint32_t i = 0; i < image.runCount && at < pixels.size(); ++i)
        for (uint32_t k = 0; k < image.runs[i].count && at < pixels.size(); ++k) pixels[at++] = RunValue(image.runs[i]);
    if (image.flags & kFlagBottomUp) return pixels;
    std::vector<uint16_t> flipped(pixels.size());
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&flipped[size_t{height - 1 - y} * width], &pixels[size_t{y} * width], size_t{width} * 2);
    return flipped;
}

// The BMP bytes of the raster that ExpandRuns makes, written out pixel by pixel.
void CheckAgainstRaster(const RunImage& image, const MemorySink& bmp) {
    const OwnedBlock<uint16_t> raster = ExpandRuns(&image);
    FUZZ_CHECK(raster.get() != nullptr);
    const uint32_t width = image.width, height = image.height;
    const std::vector<uint16_t> plain = PlainRaster(image);
    FUZZ_CHECK(std::memcmp(raster.get(), plain.data(), plain.size() * sizeof(uint16_t)) == 0);
    const size_t stride = (size_t{width} * 3 + 3) / 4 * 4;
    FUZZ_CHECK(bmp.size() == kBmpHeaderBytes + stride * height);
    FUZZ_CHECK(GetU32(bmp.data() + 2) == bmp.size());
    FUZZ_CHECK(GetU32(bmp.data() + 18) == width && GetU32(bmp.data() + 22) == height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bmp.data() + kBmpHeaderBytes + y * stride;
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t v = raster.get()[size_t{y} * width + x];
            FUZZ_CHECK(row[3 * x] == ((v & 0x1F) << 3));
            FUZZ_CHECK(row[3 * x + 1] == (((v >> 5) & 0x3F) << 2));
            FUZZ_CHECK(row[3 * x + 2] == ((v >> 11) << 3));
        }
        for (size_t k = 3 * size_t{width}; k < stride; ++k) FUZZ_CHECK(row[k] == 0);
    }

    // The BMP encodes back to runs that expand to the same raster.
    OwnedRunImage again;
    FUZZ_CHECK(EncodeBitmap(&again, bmp.data(), bmp.size()));
    FUZZ_CHECK(again.width == width && again.height == height);
    const OwnedBlock<uint16_t> back = ExpandRuns(&again);
    FUZZ_CHECK(back.get() != nullptr);
    FUZZ_CHECK(std::memcmp(back.get(), raster.get(), size_t{width} * height * sizeof(uint16_t)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OwnedRunImage image;
    CodecError readWhy = CodecError::None;
    MemorySource forRead(data, size);
    const bool read = ReadZrv(forRead, &image, &readWhy);
    if (!read) FUZZ_CHECK(IsEmpty(image));
    if (read) FUZZ_CHECK(size >= kZrvHeaderBytes + uint64_t{image.runCount} * sizeof(PixelRun));
    uint64_t bmpBytes = 0;
    const bool fits = read && Bmp24FileBytes(image.width, image.height, &bmpBytes);
    if (fits && bmpBytes > kMaxBmpBytes && uint64_t{image.height} * (image.width + kRowWork) > kMaxWorkPastCap)
        return 0;

    MemorySource source(data, size);
    MemorySink bmp(kMaxBmpBytes);
    ZrvCoverage coverage;
    CodecError why = CodecError::None;
    const bool decoded = DecodeZrvToBmp(source, bmp, &coverage, &why);
    if (!read) {
        FUZZ_CHECK(!decoded && why == readWhy);
        return 0;
    }
    if (!decoded) {
        // Refused only for the picture's size, or stopped by the sink's cap.
        FUZZ_CHECK(fits ? (why == CodecError::WriteFailed && bmpBytes > kMaxBmpBytes)
                        : (why == CodecError::NoPixels || why == CodecError::TooLarge));
        return 0;
    }
    FUZZ_CHECK(fits && bmpBytes <= kMaxBmpBytes && bmp.size() == bmpBytes);
    uint64_t covered = 0;
    for (uint32_t i = 0; i < image.runCount; ++i) covered += image.runs[i].count;
    const uint64_t pixels = uint64_t{image.width} * image.height;
    FUZZ_CHECK(coverage.pixels == pixels && coverage.covered == (covered < pixels ? covered : pixels));

    CheckAgainstRaster(image, bmp);

    // Through a sink that can't seek, and from the run image: the same bytes.
    MemorySource again(data, size);
    MemorySink pipe(kMaxBmpBytes, false);
    FUZZ_CHECK(DecodeZrvToBmp(again, pipe));
    FUZZ_CHECK(pipe.size() == bmp.size() && std::memcmp(pipe.data(), bmp.data(), bmp.size()) == 0);
    // The run writer fed in pieces of 1 to 32 bytes (the input's last byte says how
    // many), which end inside runs and inside the 8 runs that its kernels take at once.
    ZrvHeader header;
    FUZZ_CHECK(ParseZrvHeader(data, size, &header));
    const size_t piece = 1 + data[size - 1] % 32;
    MemorySink pieces(kMaxBmpBytes);
    Bmp24RunWriter writer(header, &pieces);
    FUZZ_CHECK(writer.Begin());
    const size_t runBytes = size - kZrvHeaderBytes;
    for (size_t at = 0; at < runBytes; at += piece)
        FUZZ_CHECK(writer.Feed(data + kZrvHeaderBytes + at, runBytes - at < piece ? runBytes - at : piece));
    FUZZ_CHECK(writer.Finish());
    FUZZ_CHECK(pieces.size() == bmp.size() && std::memcmp(pieces.data(), bmp.data(), bmp.size()) == 0);
    MemorySink fromImage(kMaxBmpBytes, false);
    FUZZ_CHECK(WriteBitmap24(fromImage, &image));
    FUZZ_CHECK(fromImage.size() == bmp.size() && std::memcmp(fromImage.data(), bmp.data(), bmp.size()) == 0);
    return 0;
}
