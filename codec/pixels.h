// Pixel values: 16-bit RGB565 words, red in the top 5 bits, green in the middle 6,
// blue in the low 5. What other colour forms become, by the rules in
// codec/bmp_encode.h: the top bits of each channel, no rounding.
#pragma once

#include <cstdint>

namespace vorlix {

// 8-bit channels (a BMP's B, G, R order) to a pixel value.
inline uint16_t ColourToPixel(uint8_t blue, uint8_t green, uint8_t red) {
    return static_cast<uint16_t>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3));
}

// A 16-bit x555 word to a pixel value: bit 5 takes bit 4 of the word.
inline uint16_t Pixel555ToPixel(uint16_t v) {
    return static_cast<uint16_t>(((v << 1) & 0xFFE0) | (v & 0x001F));
}

}  // namespace vorlix
