/*
 * Turns the first bytes of a BMP file into a layout: where the rows start, how they hold their
 * pixels, and which pixel value each palette index has. ReadBmpLayout goes from signature to
 * header size, dimensions, masks, palette and row extent, and checks that bytes are present before
 * it reads them. The channels it stores for masked words are in the form WidenChannel takes, one
 * word and one channel at a time. BmpStreamBytes stands apart: it estimates a length from the
 * headers alone and rejects little, so a nonzero result does not mean that ReadBmpLayout will
 * accept the file.
 */
#include "codec/bmp_read.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "codec/bmp_format.h"
#include "codec/byte_order.h"
#include "codec/pixels.h"
#include "codec/zrv_header.h"

namespace vorlix {

namespace {

// Sizes 40, 52 and 56 lie in the same range but belong to the Windows variants. The distinction
// matters because compressions 3 and 4 mean something else in an OS/2 header.
bool IsOs2v2Size(uint32_t headerSize) {
    return headerSize >= 16 && headerSize <= 64 && headerSize != 40 && headerSize != 52 && headerSize != 56;
}

bool IsKnownHeaderSize(uint32_t headerSize) {
    return headerSize == 12 || (headerSize >= 16 && headerSize <= 64) || headerSize == 108 || headerSize == 124;
}

// A mask as a channel; false when its bits are not one contiguous group or reach
// beyond the pixel's `bits`.
bool ChannelOf(uint32_t mask, uint16_t bits, BmpChannel* channel) {
    *channel = {};
    if (mask == 0) return true;
    // The depth test comes first because shifting a 32-bit value by 32 is undefined.
    if (bits < 32 && (mask >> bits) != 0) return false;
    // The zero mask has returned by now, so the shift is at most 31. Mask 0x07E0 gives shift 5,
    // group 0x3F and 6 bits.
    const int shift = std::countr_zero(mask);
    const uint32_t group = mask >> shift;
    // A group of ones from bit 0 up shares no bit with itself plus one: 0111 & 1000 is 0, but 1011
    // & 1100 is 1000. A full 32-bit group wraps to 0 and passes too.
    if ((group & (group + 1)) != 0) return false;  // a gap inside the mask
    channel->shift = static_cast<uint8_t>(shift);
    channel->bits = static_cast<uint8_t>(std::popcount(group));
    return true;
}

}  // namespace

uint8_t WidenChannel(uint32_t word, BmpChannel channel) {
    if (channel.bits == 0) return 0;
    // A 32-bit channel takes the word whole, since the shift that builds the mask would be
    // undefined for 32.
    const uint32_t value = channel.bits >= 32 ? word : (word >> channel.shift) & ((uint32_t{1} << channel.bits) - 1);
    if (channel.bits >= 8) return static_cast<uint8_t>(value >> (channel.bits - 8));
    uint32_t wide = 0;
    unsigned filled = 0;
    // Appends copies of the value until at least 8 bits are filled; the return then drops the
    // surplus low bits. The 5-bit value 10000 becomes 1000010000 after two rounds, and shifting
    // off 2 bits leaves 10000100, or 132. Full scale thus maps to 255 and zero to 0.
    while (filled < 8) {
        wide = (wide << channel.bits) | value;
        filled += channel.bits;
    }
    return static_cast<uint8_t>(wide >> (filled - 8));
}

bool ReadBmpLayout(const uint8_t* bytes, size_t have, uint64_t fileSize, BmpLayout* out, CodecError* why) {
    if (!bytes || fileSize == 0) return Fail(why, CodecError::Truncated);
    // Bytes that can be looked at: the caller gives at least the file's first
    // kBmpLayoutBytes, so a check against `avail` that fails means the file ends early.
    const uint64_t avail = std::min<uint64_t>(have, fileSize);
    if (avail < 2 || bytes[0] != 0x42 || bytes[1] != 0x4D) return Fail(why, CodecError::NotBmp);
    if (avail < 10) return Fail(why, CodecError::Truncated);
    if (GetU16(bytes + 6) != 0 || GetU16(bytes + 8) != 0) return Fail(why, CodecError::BadBmpHeader);
    // The header size occupies bytes 14 to 17, so 18 bytes are needed before the variant can be
    // known.
    if (avail < 18) return Fail(why, CodecError::Truncated);
    const uint32_t headerSize = GetU32(bytes + kBmpFileHeaderBytes);
    if (!IsKnownHeaderSize(headerSize)) return Fail(why, CodecError::BadHeaderSize);
    const uint64_t headerEnd = kBmpFileHeaderBytes + headerSize;
    // From here the whole header is readable. The smallest sizes, 12 and 16, end at 26 and 30,
    // just far enough for the depth fields read below without further checks.
    if (avail < headerEnd) return Fail(why, CodecError::Truncated);

    // A field of the information header, 0 where a short OS/2 2.x header ends before it.
    auto field32 = [&](uint64_t at) { return at + 4 <= headerEnd ? GetU32(bytes + at) : 0u; };

    const bool core = headerSize == 12;
    int64_t width, height;
    uint16_t bits;
    uint32_t compression = 0, coloursUsed = 0;
    if (core) {
        width = GetU16(bytes + 18);
        height = GetU16(bytes + 20);
        bits = GetU16(bytes + 24);
    } else {
        // Both dimensions are read as signed: a negative width is refused below, while a negative
        // height marks rows stored top first.
        width = static_cast<int32_t>(GetU32(bytes + 18));
        height = static_cast<int32_t>(GetU32(bytes + 22));
        bits = GetU16(bytes + 28);
        compression = field32(30);
        coloursUsed = field32(46);
    }

    // The compression, and the depths it goes with.
    BmpRows rows;
    const bool os2 = IsOs2v2Size(headerSize);
    switch (compression) {
        case 0:
            switch (bits) {
                case 1: rows = BmpRows::Index1; break;
                case 4: rows = BmpRows::Index4; break;
                case 8: rows = BmpRows::Index8; break;
                case 16: rows = BmpRows::Words555; break;
                case 24: rows = BmpRows::Bgr24; break;
                case 32: rows = BmpRows::Bgrx32; break;
                case 64: return Fail(why, CodecError::Depth64);
                default: return Fail(why, CodecError::UnsupportedDepth);
            }
            break;
        case 1:
            if (bits != 8) return Fail(why, CodecError::Compressed);
            rows = BmpRows::Rle8;
            break;
        case 2:
            if (bits != 4) return Fail(why, CodecError::Compressed);
            rows = BmpRows::Rle4;
            break;
        case 3:
            // A depth of 1 means Huffman data in any header. What remains shares the depth checks
            // of compression 6.
            if (os2 || bits == 1) return Fail(why, CodecError::HuffmanBmp);
            [[fallthrough]];
        case 6:
            if (bits == 64) return Fail(why, CodecError::Depth64);
            if ((bits != 16 && bits != 32) || os2) return Fail(why, CodecError::Compressed);
            rows = bits == 16 ? BmpRows::Masked16 : BmpRows::Masked32;
            break;
        case 4:
            if (os2 || bits == 24) return Fail(why, CodecError::Rle24Bmp);
            return Fail(why, CodecError::JpegInBmp);
        case 5: return Fail(why, CodecError::PngInBmp);
        default: return Fail(why, CodecError::Compressed);
    }

    if (width < 0) return Fail(why, CodecError::NegativeWidth);
    const bool topDown = height < 0;
    if (topDown) height = -height;  // from an i32: no overflow in 64 bits
    // Must pass before the dimensions are narrowed to 16 bits in the layout.
    if (!FitsZrv(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
        return Fail(why, CodecError::TooLargeForZrv);

    // Bit fields: in the header from 52 bytes on, behind a 40-byte header otherwise.
    uint64_t headersEnd = headerEnd;
    if (rows == BmpRows::Masked16 || rows == BmpRows::Masked32) {
        const uint64_t masksAt = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
        // Only a 40-byte header has its masks outside: the end moves from 54 to 66, or to 70 with
        // compression 6. Larger headers already count them in their size.
        if (headerSize == 40) headersEnd += compression == 6 ? 16 : 12;
        // A 40-byte header guarantees just 54 bytes, so the three masks need their own check.
        if (avail < masksAt + 12) return Fail(why, CodecError::Truncated);
        const uint32_t redMask = GetU32(bytes + masksAt), greenMask = GetU32(bytes + masksAt + 4),
                       blueMask = GetU32(bytes + masksAt + 8);
        if (!ChannelOf(redMask, bits, &out->red) || !ChannelOf(greenMask, bits, &out->green) ||
            !ChannelOf(blueMask, bits, &out->blue))
            return Fail(why, CodecError::BadBitFields);
        // Common mask sets are renamed to the plain row kinds, so Masked16 and Masked32 are left
        // for unusual ones.
        if (bits == 16 && redMask == 0xF800 && greenMask == 0x07E0 && blueMask == 0x001F) rows = BmpRows::Words565;
        if (bits == 16 && redMask == 0x7C00 && greenMask == 0x03E0 && blueMask == 0x001F) rows = BmpRows::Words555;
        if (bits == 32 && redMask == 0xFF0000 && greenMask == 0xFF00 && blueMask == 0xFF) rows = BmpRows::Bgrx32;
    }

    // The palette as the header declares it, and where the rows start.
    const bool indexed = bits <= 8;
    const uint64_t entryBytes = core ? 3 : 4;
    uint64_t declared = coloursUsed;
    // A 4-bit image that declares 0 or 300 colours gets 16. Deeper images keep the declared count,
    // which only moves the fallback row start.
    if (indexed && (core || coloursUsed == 0 || coloursUsed > (1u << bits))) declared = 1u << bits;
    const uint64_t offset = GetU32(bytes + 10);
    uint64_t rowsStart, entries;
    if (offset >= headersEnd && offset <= fileSize) {
        rowsStart = offset;
        // With a 40-byte header, 8 bits and an offset of 118, at most (118 - 54) / 4 = 16 entries
        // fit.
        entries = std::min(declared, (offset - headersEnd) / entryBytes);
    } else {
        rowsStart = headersEnd + declared * entryBytes;
        entries = declared;
    }

    out->width = static_cast<uint16_t>(width);
    out->height = static_cast<uint16_t>(height);
    out->topDown = topDown;
    out->bitsPerPixel = bits;
    out->compression = compression;
    out->rows = rows;
    out->rowsStart = rowsStart;
    // At 24 bits a width of 3 gives (72 + 31) / 32 * 4 = 12 bytes: 9 of pixels and 3 of padding.
    out->stride = BmpStride(bits, out->width);
    out->paletteEntries = 0;
    // Clears what an earlier use of the layout may have left, so that indices without an entry are
    // black.
    std::fill(std::begin(out->colours), std::end(out->colours), uint16_t{0});
    if (indexed) {
        if (headersEnd + entries * entryBytes > avail) return Fail(why, CodecError::Truncated);
        out->paletteEntries = static_cast<uint32_t>(entries);
        const uint8_t* entry = bytes + headersEnd;
        for (uint32_t k = 0; k < entries; ++k, entry += entryBytes)
            out->colours[k] = ColourToPixel(entry[0], entry[1], entry[2]);
    }

    // RLE data runs to the end of the file; plain rows must all be there.
    const bool rle = rows == BmpRows::Rle4 || rows == BmpRows::Rle8;
    const uint64_t rowBytes = rle ? 0 : out->stride * out->height;  // below 2^38
    // The start is compared first; otherwise the subtraction could wrap when the fallback start
    // lies past the end.
    if (rowsStart > fileSize || rowBytes > fileSize - rowsStart) return Fail(why, CodecError::Truncated);
    return true;
}

namespace {

constexpr size_t kBmpHeadBytes = 54;  // file header and the usual 40-byte header
// A BMP's 32-bit size fields can't describe a longer file: no stream is read further.
constexpr uint64_t kBmpMaxBytes = UINT32_MAX;

}  // namespace

uint64_t BmpStreamBytes(const uint8_t* head, size_t size) {
    // The 18 bytes cover every field read before the size-dependent branches; a shorter head also
    // gives 0.
    if (size < kBmpFileHeaderBytes + 4 || head[0] != 'B' || head[1] != 'M') return 0;
    const uint64_t fileSize = GetU32(head + 2);
    const uint64_t pixelOffset = GetU32(head + 10);
    const uint32_t infoSize = GetU32(head + kBmpFileHeaderBytes);
    uint64_t rowsEnd = 0;
    if (infoSize == 12 && size >= 26) {
        const uint64_t width = GetU16(head + 18), height = GetU16(head + 20), bits = GetU16(head + 24);
        rowsEnd = pixelOffset + BmpStride(bits, width) * height;
    } else if (infoSize >= 40 && size >= kBmpHeadBytes) {
        const int32_t width = static_cast<int32_t>(GetU32(head + 18));
        const int32_t height = static_cast<int32_t>(GetU32(head + 22));
        const uint64_t bits = GetU16(head + 28);
        const uint32_t compression = GetU32(head + 30);
        const uint64_t imageSize = GetU32(head + 34);
        const uint64_t w = width < 0 ? 0 : static_cast<uint64_t>(width);
        // Negating in unsigned 64-bit arithmetic gives the magnitude even for the lowest 32-bit
        // value, which has no positive 32-bit counterpart.
        const uint64_t h = height < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(height))
                                      : static_cast<uint64_t>(height);
        const uint64_t stride = BmpStride(bits, w);  // w < 2^31, bits < 2^16: no wrap
        // Dividing instead of multiplying keeps stride * h from wrapping, and the zero test guards
        // the division. Uncompressed rows too long for the limit count as the limit itself.
        const bool rows = compression == 0 && (stride == 0 || h <= kBmpMaxBytes / stride);
        rowsEnd = pixelOffset + (rows ? stride * h : compression == 0 ? kBmpMaxBytes : imageSize);
    }
    if (rowsEnd > kBmpMaxBytes) rowsEnd = kBmpMaxBytes;
    return fileSize > rowsEnd ? fileSize : rowsEnd;
}

}  // namespace vorlix
