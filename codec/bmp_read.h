// BMP layout: what a BMP file's first bytes say about where and how its pixels are
// stored. Little-endian throughout.
//
// File header (14 bytes):
//
//     offset  size  field
//     0       2     signature "BM"              0x42 0x4D
//     2       4     file size                   not read
//     6       2     reserved                    0
//     8       2     reserved                    0
//     10      4     pixel-array offset          where the rows (or the RLE data) start
//
// Information header, at 14; its first u32 is its size, which names the variant:
//
//     size     variant                 fields read (offsets from the start of the file)
//     12       OS/2 1.x (core)         18 u16 width, 20 u16 height, 24 u16 bits per pixel;
//                                      palette entries are 3 bytes (B, G, R), 2^bits of them
//     16..64   OS/2 2.x                as Windows V3 below, as far as the header reaches (a
//                                      field it does not reach is 0); compression 3 is
//                                      Huffman 1D and 4 is RLE24 in these headers
//     40       Windows V3              18 i32 width, 22 i32 height (negative: rows stored
//                                      top row first), 28 u16 bits per pixel, 30 u32
//                                      compression, 46 u32 colours used; with compression
//                                      3 (6) three (four) u32 masks follow the header:
//                                      red, green, blue (, alpha) at 54, 58, 62 (, 66)
//     52, 56   Windows V3 with masks   as 40, the masks inside the header at 54, 58, 62
//                                      (alpha 66 in 56), nothing follows it
//     108      Windows V4              as 56; colour space fields not read
//     124      Windows V5              as 108; intent and profile fields not read
//
// The palette starts right behind the header (and its masks): colours-used entries of 4
// bytes (B, G, R, unused), 2^bits when colours-used is 0 or more than 2^bits; OS/2 1.x
// entries are 3 bytes. Pixel depths other than 1, 4 and 8 never read a palette.
//
// Rows start at the pixel-array offset when it lies in the file at or behind the end of
// the header and its masks; the palette then ends where the rows begin (entries it
// would have behind that point are missing). An offset of 0 or one pointing into the
// headers or past the file means rows right behind the full palette. A palette index
// with no entry gives black.
//
// Accepted compressions and depths:
//
//     compression  bits          rows
//     0 (none)     1, 4, 8       palette indices, most significant bits first
//     0            16            x555 words (the 16-bit rule of bmp_encode.h)
//     0            24, 32        B, G, R (, ignored byte)
//     1 (RLE8)     8             run-length coded indices, see bmp_rle.h
//     2 (RLE4)     4             run-length coded indices, see bmp_rle.h
//     3, 6         16, 32        masked words: contiguous masks, any place and width;
//                  (bit fields)  alpha is ignored; a mask of 0 gives a channel of 0
//
// Each stored row takes ((bits * width + 31) / 32) * 4 bytes. Width and the size of the
// height must not exceed 65535, the most a ZRV file holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/bmp_format.h"
#include "codec/codec_error.h"

namespace vorlix {

// How the stored rows hold their pixels.
enum class BmpRows {
    Index1,    // palette indices, 1 bit each
    Index4,    // palette indices, 4 bits each
    Index8,    // palette indices, a byte each
    Rle4,      // RLE4 data, indices of 4 bits
    Rle8,      // RLE8 data, indices of a byte
    Words555,  // 16-bit x555 words (no compression, or bit fields 0x7C00/0x03E0/0x001F)
    Words565,  // 16-bit words that are pixel values (bit fields 0xF800/0x07E0/0x001F)
    Masked16,  // 16-bit words with other bit fields
    Bgr24,     // B, G, R bytes
    Bgrx32,    // B, G, R and an ignored byte (no compression, or bit fields 0xFF0000/0xFF00/0xFF)
    Masked32,  // 32-bit words with other bit fields
};

// One colour channel of a masked word: (word >> shift) & ((1 << bits) - 1). Bits 0
// means the channel is absent (always 0).
struct BmpChannel {
    uint8_t shift = 0;
    uint8_t bits = 0;
};

struct BmpLayout {
    uint16_t width = 0;      // pixels per row
    uint16_t height = 0;     // rows
    bool topDown = false;    // the first stored row is the top row of the picture
    uint16_t bitsPerPixel = 0;
    uint32_t compression = 0;
    BmpRows rows = BmpRows::Bgr24;
    uint64_t rowsStart = 0;  // file offset of the first stored row, or of the RLE data
    uint64_t stride = 0;     // bytes per stored row (not used for RLE)
    BmpChannel red, green, blue;  // Masked16 and Masked32 only
    uint32_t paletteEntries = 0;  // entries present in the file (index rows only)
    uint16_t colours[256] = {};   // pixel value of each index; black where there is no entry
};

// The most bytes from the start of a file that ReadBmpLayout ever looks at: a V5
// header followed by a palette of 256 entries.
constexpr size_t kBmpLayoutBytes = kBmpFileHeaderBytes + 124 + 256 * 4;

// Reads the layout of a BMP file of `fileSize` bytes from its first `have` bytes,
// which must be at least min(fileSize, kBmpLayoutBytes). Checks everything that can be
// checked without the pixels: the variant, compression and depth, the dimensions, the
// masks, and that the plain rows lie inside the file (RLE data can only be checked
// while it is decoded). On false, `why` names the first failing check and `out` may
// hold some fields.
bool ReadBmpLayout(const uint8_t* bytes, size_t have, uint64_t fileSize, BmpLayout* out, CodecError* why = nullptr);

// The masked channel of a layout as an 8-bit colour: channels of fewer than 8 bits are
// widened by repeating their bits from the top (5 bits abcde give abcdeabc), channels
// of more than 8 bits keep their top 8.
uint8_t WidenChannel(uint32_t word, BmpChannel channel);

// How far a BMP stream goes, from its first `size` bytes (54 are enough): the larger
// of the file-size field and the end of the rows that the headers describe, at most
// 2^32 - 1, which the 32-bit size fields can't pass. 0 when `head` is no BMP. For
// reading a BMP from a pipe no further than the file goes.
uint64_t BmpStreamBytes(const uint8_t* head, size_t size);

}  // namespace vorlix
