#include "codec/dither.h"

#include <cstring>

#include "codec/run_image.h"

namespace vorlix {

namespace {

// Bayer's 8 x 8 threshold matrix: each of 0..63 once, every 2 x 2, 4 x 4 and 8 x 8
// tile as evenly spread as it can be.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

inline void PutWord(uint8_t* words, size_t x, uint32_t red, uint32_t green, uint32_t blue) {
    const uint32_t value = red << 11 | green << 5 | blue;
    words[2 * x] = static_cast<uint8_t>(value);
    words[2 * x + 1] = static_cast<uint8_t>(value >> 8);
}

constexpr int kBits[3] = {5, 6, 5};  // blue, green, red, in the row's order

}  // namespace

ChannelCut CutChannel(uint8_t value, int bits) {
    const int drop = 8 - bits;
    const uint8_t level = static_cast<uint8_t>(value >> drop);
    const uint8_t below = static_cast<uint8_t>(value & ((1 << drop) - 1));
    const bool repeated = below == level >> (bits - drop);
    const bool top = level == (1 << bits) - 1;
    return {level, static_cast<uint8_t>(repeated || top ? 0 : below)};
}


bool Dither565::Begin(uint16_t width, DitherMethod method, CodecError* why) {
    width_ = width;
    method_ = method;
    leftToRight_ = true;
    if (method == DitherMethod::Ordered) return true;
    const size_t count = 2 * (size_t{width} + 2) * 3;
    if (!errors_.Resize(count)) return Fail(why, CodecError::OutOfMemory);
    std::memset(errors_.get(), 0, count * sizeof(int32_t));
    return true;
}

bool Dither565::Row(const uint8_t* bgr, uint32_t y, uint8_t* words) {
    return method_ == DitherMethod::Ordered ? Ordered(bgr, y, words) : Diffuse(bgr, words);
}

bool Dither565::Ordered(const uint8_t* bgr, uint32_t y, uint8_t* words) const {
    const uint8_t* thresholds = kBayer[y & 7];
    bool exact = true;
    for (size_t x = 0; x < width_; ++x, bgr += 3) {
        const ChannelCut blue = CutChannel(bgr[0], 5), green = CutChannel(bgr[1], 6), red = CutChannel(bgr[2], 5);
        // A channel `steps` eighths (green: quarters) above its level takes the next
        // level where the threshold, of 64, lies below that share.
        const uint32_t t = thresholds[x & 7];
        PutWord(words, x, red.level + (t < red.steps * 8u), green.level + (t < green.steps * 16u),
                blue.level + (t < blue.steps * 8u));
        exact = exact && (red.steps | green.steps | blue.steps) == 0;
    }
    return exact;
}

bool Dither565::Diffuse(const uint8_t* bgr, uint8_t* words) {
    // Errors are kept in 1/16 of an 8-bit step; what a pixel receives is the sum of
    // its neighbours' errors times their weights (of 16), so in 1/256.
    const size_t stride = (size_t{width_} + 2) * 3;
    int32_t* const here = errors_.get() + 3;  // pixel 0 of this row
    int32_t* const next = errors_.get() + stride + 3;
    const bool serpentine = method_ == DitherMethod::DiffusionSerpentine;
    const bool forward = leftToRight_ || !serpentine;
    const ptrdiff_t ahead = forward ? 3 : -3;
    bool exact = true;
    for (size_t i = 0; i < width_; ++i) {
        const size_t x = forward ? i : width_ - 1 - i;
        uint32_t level[3];
        for (int c = 0; c < 3; ++c) {
            const uint8_t value = bgr[3 * x + c];
            const ChannelCut cut = CutChannel(value, kBits[c]);
            level[c] = cut.level;
            if (cut.steps == 0) continue;  // exactly a level: kept, and no error goes on
            exact = false;
            const int32_t step = 16 << (8 - kBits[c]);  // one level, in 1/16
            const int32_t received = here[3 * x + c];
            const int32_t target = value * 16 + (received >= 0 ? received + 8 : received - 7) / 16;
            int32_t chosen = target <= 0 ? 0 : (target + step / 2) / step;
            if (chosen > (1 << kBits[c]) - 1) chosen = (1 << kBits[c]) - 1;
            level[c] = static_cast<uint32_t>(chosen);
            const int32_t error = target - chosen * step;
            if (error == 0) continue;
            int32_t* const at = here + 3 * x + c;
            int32_t* const below = next + 3 * x + c;
            at[ahead] += error * 7;
            below[-ahead] += error * 3;
            below[0] += error * 5;
            below[ahead] += error * 1;
        }
        PutWord(words, x, level[2], level[1], level[0]);
    }
    // The next row's errors become this row's; the spare ends are dropped.
    std::memcpy(errors_.get(), errors_.get() + stride, stride * sizeof(int32_t));
    std::memset(errors_.get() + stride, 0, stride * sizeof(int32_t));
    leftToRight_ = !leftToRight_;
    return exact;
}

}  // namespace vorlix
