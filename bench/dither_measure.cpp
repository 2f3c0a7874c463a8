// Measures the dithering methods of codec/dither.h against the plain cut, on 24-bit
// bottom-up BMP files (vorlix_pictures, or ImageMagick's BMP3:):
//     vorlix_dither_measure FILE.bmp...
// For each picture and method: the ZRV size (runs), and two figures of what the eye
// sees, both against the 8-bit source and on the pixels as the decoder gives them
// (channels with zeros below):
//   blurred  the root mean square error per channel after a 5 x 5 binomial blur of
//            both pictures (the eye's averaging at a normal viewing distance);
//   blocks   the largest error of an 8 x 8 block's mean of one channel (bands: the
//            plain cut loses up to 7 of 255 in red and blue over whole areas).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/bmp_encode.h"
#include "codec/dither.h"
#include "codec/pixels.h"
#include "codec/run_image.h"
#include "codec/zrv_file.h"

using namespace vorlix;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr;  // top row first
};

bool ReadBmp24(const std::string& path, Picture* picture) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    if (b.size() < 54 || b[0] != 'B' || b[28] != 24 || u32(30) != 0) return false;
    picture->width = int(u32(18));
    const int32_t height = int32_t(u32(22));
    picture->height = height < 0 ? -height : height;
    const size_t stride = (size_t(picture->width) * 3 + 3) / 4 * 4, start = u32(10);
    if (b.size() < start + stride * picture->height) return false;
    picture->bgr.resize(size_t(picture->width) * 3 * picture->height);
    for (int y = 0; y < picture->height; ++y) {
        const int stored = height < 0 ? y : picture->height - 1 - y;
        std::copy_n(&b[start + stride * stored], size_t(picture->width) * 3, &picture->bgr[size_t(y) * picture->width * 3]);
    }
    return true;
}

// The 5 x 5 binomial blur of one channel (weights 1 4 6 4 1 each way), edges repeated.
std::vector<double> Blur(const std::vector<double>& plane, int w, int h) {
    static const double k[5] = {1, 4, 6, 4, 1};
    std::vector<double> across(plane.size()), out(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -2; i <= 2; ++i) sum += k[i + 2] * plane[size_t(y) * w + std::min(w - 1, std::max(0, x + i))];
            across[size_t(y) * w + x] = sum / 16;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -2; i <= 2; ++i) sum += k[i + 2] * across[size_t(std::min(h - 1, std::max(0, y + i))) * w + x];
            out[size_t(y) * w + x] = sum / 16;
        }
    return out;
}

void Measure(const Picture& p, const char* name, int method) {
    const int w = p.width, h = p.height;
    std::vector<uint8_t> words(size_t(w) * 2 + 2), decoded(p.bgr.size());
    std::vector<PixelRun> runs(size_t(w) + 1);
    Dither565 dither;
    if (method >= 0) dither.Begin(uint16_t(w), DitherMethod(method), nullptr);
    uint64_t runCount = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &p.bgr[size_t(y) * w * 3];
        if (method >= 0) {
            dither.Row(row, uint32_t(y), words.data());
        } else {
            for (int x = 0; x < w; ++x) {
                const uint16_t v = ColourToPixel(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                words[2 * x] = uint8_t(v);
                words[2 * x + 1] = uint8_t(v >> 8);
            }
        }
        runCount += EncodeRow565(runs.data(), words.data(), uint16_t(w));
        for (int x = 0; x < w; ++x) {
            const uint16_t v = uint16_t(words[2 * x] | words[2 * x + 1] << 8);
            uint8_t* to = &decoded[(size_t(y) * w + x) * 3];
            to[0] = uint8_t((v & 0x1F) << 3);
            to[1] = uint8_t(((v >> 5) & 0x3F) << 2);
            to[2] = uint8_t((v >> 11) << 3);
        }
    }
    double squares = 0, worstBlock = 0;
    for (int c = 0; c < 3; ++c) {
        std::vector<double> source(size_t(w) * h), made(size_t(w) * h);
        for (size_t i = 0; i < source.size(); ++i) {
            source[i] = p.bgr[3 * i + c];
            made[i] = decoded[3 * i + c];
        }
        const std::vector<double> a = Blur(source, w, h), b = Blur(made, w, h);
        for (size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * (a[i] - b[i]);
        for (int by = 0; by + 8 <= h; by += 8)
            for (int bx = 0; bx + 8 <= w; bx += 8) {
                double d = 0;
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) d += source[size_t(y) * w + x] - made[size_t(y) * w + x];
                worstBlock = std::max(worstBlock, std::fabs(d / 64));
            }
    }
    const double rms = std::sqrt(squares / (3.0 * w * h));
    std::printf("  %-22s %10llu bytes  %6.3f runs/pixel  blurred %5.2f  blocks %5.2f\n", name,
                (unsigned long long)(kZrvHeaderBytes + 3 * runCount), double(runCount) / (double(w) * h), rms, worstBlock);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        Picture p;
        if (!ReadBmp24(argv[i], &p)) {
            std::fprintf(stderr, "%s: not a 24-bit uncompressed BMP\n", argv[i]);
            return 1;
        }
        std::printf("%s (%d x %d)\n", argv[i], p.width, p.height);
        Measure(p, "plain cut", -1);
        Measure(p, "ordered (Bayer 8x8)", int(DitherMethod::Ordered));
        Measure(p, "Floyd-Steinberg", int(DitherMethod::Diffusion));
        Measure(p, "Floyd-Steinberg serp.", int(DitherMethod::DiffusionSerpentine));
    }
    return 0;
}
