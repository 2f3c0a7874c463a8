// Arbitrary bytes as a whole picture file, read as the converter reads it: a PNG,
// JPEG, GIF or WebP (by its first bytes) through the input layer and its libraries,
// anything else as a BMP. The result must be a refusal or a run image that covers
// the picture exactly, row by row; the result then goes through a ZRV file in memory
// and back unchanged. A BMP is also encoded as a stream, from memory and from a
// source that tells no size and can't seek (a pipe), into a sink that can't seek:
// the same refusal or the same file. An uncompressed BMP that a plain reader of its
// own (plain_bmp.h) reads gives, run by run, that reader's pixels.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/bmp_encode.h"
#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/zrv_file.h"
#include "fuzz_pictures.h"
#include "plain_bmp.h"

using namespace vorlix;

namespace {

// The BMP reader has no work budget of its own: RLE data may declare 65535 x 65535
// pixels in a few bytes and fill them (as the converter must). Pictures above this
// many pixels are left out; either side alone may still reach 65535.
constexpr uint64_t kMaxBmpPixels = uint64_t{1} << 18;

bool WithinBudget(const uint8_t* data, size_t size) {
    BmpLayout layout;
    return !ReadBmpLayout(data, size, size, &layout) || uint64_t{layout.width} * layout.height <= kMaxBmpPixels;
}

void CheckZrvRoundTrip(const RunImage& image) {
    MemorySink zrv;
    FUZZ_CHECK(WriteZrv(zrv, &image));
    FUZZ_CHECK(zrv.size() == kZrvHeaderBytes + size_t{image.runCount} * sizeof(PixelRun));
    MemorySource source(zrv.data(), zrv.size());
    OwnedRunImage back;
    FUZZ_CHECK(ReadZrv(source, &back));
    FUZZ_CHECK(back.width == image.width && back.height == image.height);
    FUZZ_CHECK(back.reserved == image.reserved && back.flags == image.flags);
    FUZZ_CHECK(back.runCount == image.runCount);
    if (image.runCount != 0)
        FUZZ_CHECK(std::memcmp(back.runs, image.runs, size_t{image.runCount} * sizeof(PixelRun)) == 0);
}

void CheckStreams(const uint8_t* data, size_t size, bool encoded, const RunImage& image) {
    MemorySink whole;
    if (encoded) FUZZ_CHECK(WriteZrv(whole, &image));
    for (bool pipe : {false, true}) {
        MemorySource memory(data, size);
        MemorySource stream(data, size, false);
        MemorySink sink(UINT64_MAX, !pipe);
        const bool streamed = EncodeBitmapStream(pipe ? static_cast<ByteSource&>(stream) : memory, sink);
        FUZZ_CHECK(streamed == encoded);
        if (encoded)
            FUZZ_CHECK(sink.size() == whole.size() && std::memcmp(sink.data(), whole.data(), whole.size()) == 0);
    }
}

// The runs expanded, against the pixels of the plain reader.
void CheckPixels(const uint8_t* data, size_t size, bool encoded, const RunImage& image) {
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> pixels;
    if (!plain_bmp::Read(data, size, &width, &height, &pixels)) return;
    FUZZ_CHECK(encoded);  // all of its bytes are there, so the codec takes it too
    FUZZ_CHECK(image.width == width && image.height == height);
    size_t at = 0;
    for (uint32_t i = 0; i < image.runCount; ++i) {
        const uint16_t value = RunValue(image.runs[i]);
        for (uint32_t k = 0; k < image.runs[i].count; ++k, ++at) FUZZ_CHECK(at < pixels.size() && pixels[at] == value);
    }
    FUZZ_CHECK(at == pixels.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OwnedRunImage image;
    const PictureFormat format = SniffPictureFormat(data, size);
    const bool picture = format != PictureFormat::Bmp && format != PictureFormat::Unknown;
    if (!picture && !WithinBudget(data, size)) return 0;
    const bool encoded = picture ? DecodePicture(&image, data, size, SmallPictureBudget({0x33, 0x66, 0xCC}), nullptr)
                                 : EncodeBitmap(&image, data, size);
    if (encoded) {
        CheckRows(image);
        CheckZrvRoundTrip(image);
    }
    if (!picture) {
        CheckPixels(data, size, encoded, image);
        CheckStreams(data, size, encoded, image);
    }
    return 0;
}
