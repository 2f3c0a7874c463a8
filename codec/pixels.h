// Pixel values: 16-bit RGB565 words, red in the top 5 bits, green in the middle 6,
// blue in the low 5. What other colour forms become, by the rules in
// codec/bmp_encode.h: the top bits of each channel, no rounding; and what a pixel
// value becomes as 8-bit channels again, for every writer of BMP, PNG or a raster.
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

// A pixel value's 8-bit channels as the little-endian word B | G << 8 | R << 16 (the
// byte order of a BMP's pixels): each channel's bits at the top of its byte, the low
// bits 0, so white 0xFFFF is F8 FC F8. ColourToPixel takes them back to the value.
// Only the low 16 bits of `v` count.
constexpr uint32_t PixelToColourWord(uint32_t v) {
    return ((v & 0x001F) << 3) | ((v & 0x07E0) << 5) | ((v & 0xF800) << 8);
}

// One channel of PixelToColourWord.
constexpr uint8_t PixelBlue(uint16_t v) { return static_cast<uint8_t>(PixelToColourWord(v)); }
constexpr uint8_t PixelGreen(uint16_t v) { return static_cast<uint8_t>(PixelToColourWord(v) >> 8); }
constexpr uint8_t PixelRed(uint16_t v) { return static_cast<uint8_t>(PixelToColourWord(v) >> 16); }

}  // namespace vorlix
