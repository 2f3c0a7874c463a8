// The row encoders and the run expanders against the plain rules, on any bytes: a
// row encoder must give the runs that taking the pixels one at a time gives, and
// expanding runs (as rows, fed in pieces, as a BMP's rows, and as a whole raster)
// the pixels that placing the runs one at a time gives. Where the processor has
// AVX2 the codec takes its wide paths, so they are checked against the rules on
// every input.
//
// Input: byte 0 picks what is checked (a depth, or expansion), bytes 1 and 2 a
// width; the rest are the row's pixels or the runs.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/byte_sink.h"
#include "codec/zrv_stream.h"
#include "fuzz_check.h"

using namespace vorlix;

namespace {

struct Depth {
    uint32_t (*encode)(PixelRun*, const uint8_t*, uint16_t);
    unsigned bytes;
    uint32_t (*value)(const uint8_t* pixel);  // the run value of a pixel
};

uint32_t Colour(uint8_t blue, uint8_t green, uint8_t red) {
    return ((red & 0xF8u) << 8) | ((green & 0xFCu) << 3) | (blue >> 3);
}

const Depth kDepths[] = {
    {EncodeRow8, 1, [](const uint8_t* p) { return uint32_t{p[0]}; }},
    {EncodeRow16, 2,
     [](const uint8_t* p) {
         const uint32_t word = p[0] | (p[1] << 8);
         return ((word << 1) & 0xFFE0u) | (word & 0x1Fu);
     }},
    {EncodeRow565, 2, [](const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8)); }},
    {EncodeRow24, 3, [](const uint8_t* p) { return Colour(p[0], p[1], p[2]); }},
    {EncodeRow32, 4, [](const uint8_t* p) { return Colour(p[0], p[1], p[2]); }},
};

void CheckRow(const Depth& depth, uint32_t width, const uint8_t* data, size_t size) {
    if (width == 0) width = 1;
    if (size / depth.bytes < width) width = static_cast<uint32_t>(size / depth.bytes);
    if (width == 0) return;
    // The row alone in its block, so that the sanitizer sees a read past it.
    const size_t bytes = size_t{width} * depth.bytes;
    std::unique_ptr<uint8_t[]> row(new uint8_t[bytes]);
    std::memcpy(row.get(), data, bytes);
    std::unique_ptr<PixelRun[]> out(new PixelRun[width]);
    const uint32_t count = depth.encode(out.get(), row.get(), static_cast<uint16_t>(width));

    uint32_t k = 0, runCount = 0, runValue = 0;
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t value = depth.value(row.get() + size_t{i} * depth.bytes);
        if (i > 0 && value == runValue && runCount < 255) {
            ++runCount;
            continue;
        }
        if (i > 0) {
            FUZZ_CHECK(k < count && out[k].count == runCount && RunValue(out[k]) == runValue);
            ++k;
        }
        runValue = value;
        runCount = 1;
    }
    FUZZ_CHECK(k + 1 == count && out[k].count == runCount && RunValue(out[k]) == runValue);
}

struct Rows : PixelRowSink {
    uint32_t width = 0;
    std::vector<uint16_t> pixels;
    bool TakeRow(uint32_t index, const uint16_t* row) override {
        FUZZ_CHECK(index * size_t{width} == pixels.size());
        pixels.insert(pixels.end(), row, row + width);
        return true;
    }
};

void CheckExpansion(uint32_t width, const uint8_t* data, size_t size) {
    width = width % 300 + 1;
    // Runs up to some 16000 pixels: enough for many rows, few enough to stay fast.
    uint32_t runs = 0;
    std::vector<uint16_t> plain;
    for (; runs < size / 3 && plain.size() < 16000; ++runs)
        plain.insert(plain.end(), data[3 * runs], uint16_t(data[3 * runs + 1] | (data[3 * runs + 2] << 8)));
    size = size_t{runs} * 3;
    const uint32_t height = static_cast<uint32_t>(plain.size() / width + 1);
    if (height > 65535) return;
    plain.resize(size_t{width} * height, 0);

    ZrvHeader header;
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    header.flags = kEncodedFlags;
    header.runCount = runs;
    // As rows, in pieces whose size the data picks.
    Rows rows;
    rows.width = width;
    RunRowExpander expander(header, &rows);
    FUZZ_CHECK(expander.Begin());
    const size_t piece = size == 0 ? 1 : size_t{data[0]} % 64 + 1;
    for (size_t at = 0; at < size; at += piece) FUZZ_CHECK(expander.Feed(data + at, std::min(piece, size - at)));
    FUZZ_CHECK(expander.Finish());
    FUZZ_CHECK(rows.pixels == plain);

    // Straight into a BMP's rows, in pieces, in both row orders: against the pixels
    // placed one at a time (rows bottom-up in the file, padded with zeros).
    for (const uint16_t flags : {kEncodedFlags, uint16_t{kEncodedFlags & ~kFlagBottomUp}}) {
        header.flags = flags;
        MemorySink sink;
        Bmp24RunWriter writer(header, &sink);
        FUZZ_CHECK(writer.Begin());
        for (size_t at = 0; at < size; at += piece) FUZZ_CHECK(writer.Feed(data + at, std::min(piece, size - at)));
        FUZZ_CHECK(writer.Finish());
        const size_t stride = (size_t{width} * 3 + 3) / 4 * 4;
        FUZZ_CHECK(sink.size() == 54 + stride * height);
        for (uint32_t row = 0; row < height; ++row) {
            const uint32_t fileRow = (flags & kFlagBottomUp) ? row : height - 1 - row;
            const uint8_t* bytes = sink.data() + 54 + fileRow * stride;
            for (uint32_t x = 0; x < width; ++x, bytes += 3) {
                const uint16_t v = plain[size_t{row} * width + x];
                FUZZ_CHECK(bytes[0] == ((v & 0x1F) << 3) && bytes[1] == (((v >> 5) & 0x3F) << 2) &&
                           bytes[2] == ((v >> 11) << 3));
            }
            for (size_t pad = size_t{width} * 3; pad < stride; ++pad, ++bytes) FUZZ_CHECK(*bytes == 0);
        }
    }
    header.flags = kEncodedFlags;

    // As a raster.
    RunImage image{};
    image.width = header.width;
    image.height = header.height;
    image.flags = kEncodedFlags;
    image.runCount = runs;
    if (runs != 0) {
        FUZZ_CHECK(ResizeBuffer(&image.runs, size_t{runs} * 3));
        std::memcpy(image.runs, data, size_t{runs} * 3);
    }
    const OwnedBlock<uint16_t> raster = ExpandRuns(&image);
    FUZZ_CHECK(raster.get() != nullptr);
    FUZZ_CHECK(std::memcmp(raster.get(), plain.data(), plain.size() * sizeof(uint16_t)) == 0);
    ClearRunImage(&image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const unsigned pick = data[0] % 6;
    const uint32_t width = data[1] | (data[2] << 8);
    if (pick < 5)
        CheckRow(kDepths[pick], width, data + 3, size - 3);
    else
        CheckExpansion(width, data + 3, size - 3);
    return 0;
}
