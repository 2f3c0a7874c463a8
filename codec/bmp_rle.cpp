#include "codec/bmp_rle.h"

#include <algorithm>
#include <cstring>

namespace vorlix {

namespace {

// The first write into a row clears it, so skipped pixels are index 0; rows never
// written are handed out as blank without touching the buffer.
void Touch(RleDecoder* d) {
    if (!d->touched) {
        std::memset(d->row, 0, d->width);
        d->touched = true;
    }
}

// The picture holds every row: the position has left the last row, or stands at the
// end of it.
bool Complete(const RleDecoder& d) { return d.y >= d.height || (d.y + 1 == d.height && d.x >= d.width); }

// Pixels from the position on that are inside the row (the rest fall in its fill).
uint32_t Visible(const RleDecoder& d, uint32_t n) { return d.x >= d.width ? 0 : std::min(n, d.width - d.x); }

// n pixels at the position, all of the byte c (RLE8) or c's nibbles in turn (RLE4).
void PutRun(RleDecoder* d, uint32_t n, uint8_t c) {
    uint8_t* at = d->row + d->x;
    const uint32_t visible = Visible(*d, n);
    if (d->bits == 8) {
        std::memset(at, c, visible);
    } else {
        const uint8_t pair[2] = {static_cast<uint8_t>(c >> 4), static_cast<uint8_t>(c & 0xF)};
        for (uint32_t i = 0; i < visible; ++i) at[i] = pair[i & 1];
    }
    d->x += n;
}

// Pixels of an absolute run from the data; returns the bytes used. RLE4 uses whole
// bytes: the low nibble of an odd run's last byte is not a pixel.
size_t PutAbsolute(RleDecoder* d, const uint8_t* from, size_t available) {
    const uint32_t perByte = d->bits == 8 ? 1 : 2;
    const size_t used = std::min<size_t>((d->absoluteLeft + perByte - 1) / perByte, available);
    const uint32_t pixels = std::min<uint32_t>(d->absoluteLeft, static_cast<uint32_t>(used * perByte));
    const uint32_t visible = Visible(*d, pixels);
    uint8_t* at = d->row + d->x;
    if (d->bits == 8) {
        std::memcpy(at, from, visible);
    } else {
        for (uint32_t i = 0; i < visible; ++i) at[i] = (i & 1) ? from[i / 2] & 0xF : from[i / 2] >> 4;
    }
    d->x += pixels;
    d->absoluteLeft -= pixels;
    return used;
}

RleStatus Damage(RleDecoder* d) {
    d->damaged = true;
    return RleStatus::Damaged;
}

}  // namespace

void StartRle(RleDecoder* decoder, uint8_t bits, uint32_t width, uint32_t height, uint8_t* row) {
    *decoder = RleDecoder{};
    decoder->bits = bits == 4 ? 4 : 8;
    decoder->width = width;
    decoder->height = height;
    decoder->row = row;
    // The pixels a stored row would hold with its fill: 4-byte rows of 1 or 2 pixels a byte.
    decoder->limit = bits == 4 ? (width + 7) / 8 * 8 : (width + 3) / 4 * 4;
}

RleStatus NextRleRow(RleDecoder* d, const uint8_t** at, const uint8_t* end, bool last) {
    for (;;) {
        if (d->damaged) return RleStatus::Damaged;
        // Rows the position has left go out first, in order.
        if (d->handed < d->y) {
            const RleStatus status = d->touched ? RleStatus::Row : RleStatus::BlankRow;
            d->touched = false;
            ++d->handed;
            return status;
        }
        if (d->ended) return RleStatus::Done;

        // The rest of an absolute run, then its pad byte.
        if (d->absoluteLeft > 0) {
            *at += PutAbsolute(d, *at, static_cast<size_t>(end - *at));
            if (d->absoluteLeft > 0) goto outOfData;
        }
        if (d->padLeft) {
            if (*at == end) goto outOfData;
            ++*at;
            d->padLeft = false;
        }

        // The next command, which may have come in pieces.
        while (d->heldCount < 2 && *at < end) d->held[d->heldCount++] = *(*at)++;
        if (d->heldCount < 2) goto outOfData;
        if (d->held[0] == 0 && d->held[1] == 2) {
            while (d->heldCount < 4 && *at < end) d->held[d->heldCount++] = *(*at)++;
            if (d->heldCount < 4) goto outOfData;
        }
        d->heldCount = 0;
        {
            const uint8_t first = d->held[0], second = d->held[1];
            if (first > 0) {
                if (d->y >= d->height || first > d->limit - d->x) return Damage(d);
                Touch(d);
                PutRun(d, first, second);
            } else if (second == 0) {  // end of line
                if (d->y < d->height) {
                    d->x = 0;
                    ++d->y;
                }
            } else if (second == 1) {  // end of bitmap
                d->y = d->height;
                d->ended = true;
            } else if (second == 2) {  // delta
                const uint32_t dx = d->held[2], dy = d->held[3];
                if (d->y >= d->height || dx > d->limit - d->x || dy >= d->height - d->y) return Damage(d);
                d->x += dx;
                d->y += dy;
            } else {  // absolute run
                if (d->y >= d->height || second > d->limit - d->x) return Damage(d);
                Touch(d);
                d->absoluteLeft = second;
                const uint32_t bytes = d->bits == 8 ? second : (second + 1u) / 2;
                d->padLeft = (bytes & 1) != 0;
            }
        }
        continue;

    outOfData:
        if (!last) return RleStatus::NeedMore;
        if (!Complete(*d)) return Damage(d);
        // Data that stops once the picture is complete ends it like an end of bitmap.
        d->y = d->height;
        d->ended = true;
    }
}

}  // namespace vorlix
