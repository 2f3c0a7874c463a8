// Arbitrary bytes as a ZRV file: ReadZrvFile must refuse them with the image empty, or
// read them so that WriteBitmap24 writes a BMP or refuses an incomplete picture.
// A written BMP must have the exact size its header states, and encoding it again
// must give back the same pixels: the 5/6/5 bits survive the trip through 8-bit
// channels unchanged.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/zrv_file.h"
#include "fuzz_temp.h"

namespace {

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = (size == 0 || std::fwrite(data, 1, size, file) == size);
    return (std::fclose(file) == 0) && ok;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) != 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

bool IsEmpty(const RunImage& image) {
    return image.width == 0 && image.height == 0 && image.reserved == 0 && image.flags == 0 &&
           image.runCount == 0 && image.runs == nullptr;
}

void CheckBitmap(const RunImage& image, const std::string& path) {
    const std::vector<uint8_t> bmp = ReadWhole(path);
    const uint64_t stride = (uint64_t{image.width} * 24 + 31) / 32 * 4;
    FUZZ_CHECK(bmp.size() == kBmpHeaderBytes + stride * image.height);
    FUZZ_CHECK(GetU32(bmp.data() + 2) == bmp.size());

    RunImage again;
    FUZZ_CHECK(EncodeBitmap(&again, bmp.data(), bmp.size()));
    FUZZ_CHECK(again.width == image.width && again.height == image.height);
    uint16_t* expected = ExpandRuns(&image);
    uint16_t* actual = ExpandRuns(&again);
    FUZZ_CHECK(expected && actual);
    FUZZ_CHECK(std::memcmp(expected, actual, size_t{image.width} * image.height * sizeof(uint16_t)) == 0);
    ResizeBuffer(&expected, 0);
    ResizeBuffer(&actual, 0);
    ClearRunImage(&again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = FuzzScratchFolder() + "/in.zrv";
    const std::string out = FuzzScratchFolder() + "/out.bmp";
    FUZZ_CHECK(WriteWhole(in, data, size));
    std::remove(out.c_str());

    RunImage image;
    if (!ReadZrvFile(&image, in.c_str())) {
        FUZZ_CHECK(IsEmpty(image));
        return 0;
    }
    FUZZ_CHECK(size >= kZrvHeaderBytes + uint64_t{image.runCount} * sizeof(PixelRun));
    if (WriteBitmap24(out.c_str(), &image)) {
        CheckBitmap(image, out);
    } else {
        // Refused only without pixels or with runs that leave pixels uncovered; such
        // small inputs never reach the size limits of the BMP header.
        uint64_t covered = 0;
        for (uint32_t i = 0; i < image.runCount; ++i) covered += image.runs[i].count;
        const uint64_t pixels = uint64_t{image.width} * image.height;
        FUZZ_CHECK(pixels == 0 || covered < pixels);
        std::FILE* left = std::fopen(out.c_str(), "rb");
        FUZZ_CHECK(left == nullptr);
    }
    ClearRunImage(&image);
    return 0;
}
