// A plain BMP reader for the fuzz targets' pixel oracle, written apart from the
// codec (none of its row encoders, palette mapping or layout code): uncompressed
// rows of 1, 4, 8, 16, 24 or 32 bits behind an OS/2 1.x (12-byte) or Windows V3,
// V4 or V5 header (40, 52, 56, 108, 124 bytes). It declines everything else (RLE,
// bit fields, OS/2 2.x), and any file it can't read whole.
//
// What it follows: the palette has colours-used entries (2^bits when that is 0 or
// more, and always for OS/2 1.x, whose entries are 3 bytes); a pixel-array offset in
// the file at or behind the headers is where the rows start and where the palette
// ends; any other offset means the rows follow the whole palette; an index the
// palette has no entry for is black. 16-bit pixels are x555 words, taken as
// ((v << 1) & 0xFFE0) | (v & 0x1F).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plain_bmp {

inline uint32_t U16(const uint8_t* p) { return p[0] | p[1] << 8; }
inline uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

inline uint16_t Cut565(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// The picture's pixels as RGB565 values, bottom row first; false when declined.
inline bool Read(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, std::vector<uint16_t>* pixels) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M' || U16(data + 6) != 0 || U16(data + 8) != 0) return false;
    const uint32_t headerSize = U32(data + 14);
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return false;
    const uint64_t headersEnd = 14 + uint64_t{headerSize};
    if (size < headersEnd) return false;
    int64_t w, h;
    uint32_t bits, used = 0;
    if (core) {
        w = U16(data + 18);
        h = U16(data + 20);
        bits = U16(data + 24);
    } else {
        w = static_cast<int32_t>(U32(data + 18));
        h = static_cast<int32_t>(U32(data + 22));
        bits = U16(data + 28);
        if (U32(data + 30) != 0) return false;  // compressed or bit fields
        used = U32(data + 46);
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const bool topDown = h < 0;
    if (topDown) h = -h;
    if (w < 0 || w > 65535 || h > 65535) return false;

    const uint64_t entryBytes = core ? 3 : 4;
    uint64_t entries = used;
    if (bits <= 8 && (core || used == 0 || used > (1u << bits))) entries = 1u << bits;
    uint64_t start = headersEnd + entries * entryBytes;
    const uint64_t offset = U32(data + 10);
    if (offset >= headersEnd && offset <= size) {
        if (bits <= 8 && (offset - headersEnd) / entryBytes < entries) entries = (offset - headersEnd) / entryBytes;
        start = offset;
    }
    std::vector<uint16_t> palette(256, 0);  // missing entries stay black
    if (bits <= 8) {
        if (headersEnd + entries * entryBytes > size) return false;
        for (uint64_t k = 0; k < entries; ++k) {
            const uint8_t* e = data + headersEnd + k * entryBytes;
            palette[k] = Cut565(e[2], e[1], e[0]);
        }
    }
    const uint64_t stride = (uint64_t{bits} * w + 31) / 32 * 4;
    if (start > size || stride * h > size - start) return false;

    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    pixels->assign(static_cast<size_t>(w * h), 0);
    for (int64_t stored = 0; stored < h; ++stored) {
        const uint8_t* row = data + start + stored * stride;
        const int64_t y = topDown ? h - 1 - stored : stored;  // from the bottom
        for (int64_t x = 0; x < w; ++x) {
            uint16_t v = 0;
            switch (bits) {
                case 1: v = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: v = palette[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15]; break;
                case 8: v = palette[row[x]]; break;
                case 16: {
                    const uint32_t word = U16(row + 2 * x);
                    v = static_cast<uint16_t>(((word << 1) & 0xFFE0) | (word & 0x1F));
                    break;
                }
                case 24: v = Cut565(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
                case 32: v = Cut565(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
            }
            (*pixels)[static_cast<size_t>(y * w + x)] = v;
        }
    }
    return true;
}

}  // namespace plain_bmp
