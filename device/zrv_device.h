/* zrv_device.h: ZRV pictures decoded on a microcontroller, a row at a time.

One header, C99 and C++, freestanding: it needs <stdint.h> and <stddef.h> only, never
allocates, keeps no state outside the reader you give it, and never reads a byte past
the `size` it was given. Put this in exactly one C or C++ file:

    #define ZRV_DEVICE_IMPLEMENTATION
    #include "zrv_device.h"

and include it without the define wherever else it is used.

-- The ZRV file

All multi-byte fields little-endian, no padding, no alignment:

    offset  size            field
    0       2               magic "MP" (0x4D 0x50)
    2       4   u32         run count
    6       2   u16         width
    8       2   u16         height
    10      2   u16         reserved   (carries no meaning)
    12      2   u16         flags      (bit 0: the first row stored is the bottom row)
    14      run count * 3   runs: count (u8), value (u16 RGB565), back to back

A pixel value is RGB565: red in bits 15..11, green in 10..5, blue in 4..0. The runs
describe the pixels row after row, each row left to right; a run that passes the end
of a row goes on at the start of the next, a run of count 0 places nothing. Pixels
that no run reaches are black (0); runs beyond the last pixel are ignored. Bytes
behind the last run are never read.

-- Use

    zrv_reader r;
    uint16_t line[MY_PANEL_WIDTH];
    int got;
    if (zrv_reader_begin(&r, data, size) != ZRV_OK) return;   -- not a ZRV, or cut short
    if (r.width > MY_PANEL_WIDTH) return;                     -- the line must hold r.width
    r.swap_bytes = 1;              -- optional: each pixel's two bytes swapped
    while ((got = zrv_reader_row(&r, line)) == ZRV_ROW) {
        -- line[0..r.width-1]: the next stored row
    }
    -- got == ZRV_DONE: every row was given; got < 0: the reader was never begun

Rows come in stored order: bottom row first when flags bit 0 is set (use
zrv_reader_bottom_up), top row first otherwise. A picture of width or height 0 has no
rows. zrv_reader_begin checks that all the runs the header announces lie inside the
`size` bytes, so that no row can run out of data half way; the rows themselves can't
fail.

Line values are the pixel values as numbers in the CPU's own byte order. A panel fed
a byte at a time (SPI, a DMA of bytes) usually wants the high byte first, which on a
little-endian CPU is the other order: set swap_bytes after zrv_reader_begin and each
value's two bytes are exchanged. Colours like blue turning into green and red with
speckles are the sign of the wrong choice.
*/
#ifndef ZRV_DEVICE_H
#define ZRV_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZRV_ROW = 1,         /* zrv_reader_row: a row was written to the line */
    ZRV_DONE = 0,        /* zrv_reader_row: every row was given */
    ZRV_OK = 0,          /* zrv_reader_begin: the reader is ready */
    ZRV_NOT_ZRV = -1,    /* no "MP" magic (also fewer than 2 bytes) */
    ZRV_TRUNCATED = -2,  /* the header or the runs it announces end past `size` */
    ZRV_NOT_BEGUN = -3   /* zrv_reader_row on a reader that zrv_reader_begin refused */
};

#define ZRV_HEADER_BYTES 14

typedef struct zrv_reader {
    /* The header, set by zrv_reader_begin. */
    uint16_t width;
    uint16_t height;
    uint16_t reserved;
    uint16_t flags;
    uint32_t run_count;
    /* Set to 1 after zrv_reader_begin for lines with each value's bytes swapped. */
    uint8_t swap_bytes;

    /* The rest is the reader's own. */
    uint8_t run_left;       /* pixels of the current run not placed yet */
    uint16_t run_value;     /* the current run's value */
    const uint8_t *next;    /* the next run; null when begin refused the data */
    uint32_t runs_left;     /* runs not started yet */
    uint32_t rows_left;     /* rows not given yet */
} zrv_reader;

/* Reads the header of the ZRV file in data[0..size-1]. ZRV_OK, ZRV_NOT_ZRV or
   ZRV_TRUNCATED. The data must stay in place while rows are read. */
int zrv_reader_begin(zrv_reader *r, const void *data, size_t size);

/* Writes the next stored row, r->width values, to `line`. ZRV_ROW, then ZRV_DONE once
   every row was given (and on every later call); ZRV_NOT_BEGUN after a refused begin. */
int zrv_reader_row(zrv_reader *r, uint16_t *line);

/* 1 when the first row given is the picture's bottom row (flags bit 0). */
#define zrv_reader_bottom_up(r) (((r)->flags & 1u) != 0)

#ifdef __cplusplus
}
#endif

#endif /* ZRV_DEVICE_H */

#ifdef ZRV_DEVICE_IMPLEMENTATION
#ifndef ZRV_DEVICE_IMPLEMENTED
#define ZRV_DEVICE_IMPLEMENTED

#ifdef __cplusplus
extern "C" {
#endif

static uint16_t zrv_get16_(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

int zrv_reader_begin(zrv_reader *r, const void *data, size_t size) {
    const uint8_t *p = (const uint8_t *)data;
    r->next = NULL;  /* until everything is checked, rows are refused */
    r->rows_left = 0;
    r->runs_left = 0;
    r->run_left = 0;
    r->run_value = 0;
    r->swap_bytes = 0;
    if (size < 2 || p[0] != 0x4D || p[1] != 0x50) return ZRV_NOT_ZRV;
    if (size < ZRV_HEADER_BYTES) return ZRV_TRUNCATED;
    r->run_count = (uint32_t)zrv_get16_(p + 2) | ((uint32_t)zrv_get16_(p + 4) << 16);
    r->width = zrv_get16_(p + 6);
    r->height = zrv_get16_(p + 8);
    r->reserved = zrv_get16_(p + 10);
    r->flags = zrv_get16_(p + 12);
    /* run_count * 3 computed where it can't wrap: where size_t is narrower than that
       product can be, a count it can't hold can't fit in `size` either. */
#if SIZE_MAX / 3 <= UINT32_MAX
    if (r->run_count > (SIZE_MAX - ZRV_HEADER_BYTES) / 3) return ZRV_TRUNCATED;
#endif
    if ((size_t)r->run_count * 3 > size - ZRV_HEADER_BYTES) return ZRV_TRUNCATED;
    r->next = p + ZRV_HEADER_BYTES;
    r->runs_left = r->run_count;
    r->rows_left = r->width == 0 ? 0 : r->height;
    return ZRV_OK;
}

int zrv_reader_row(zrv_reader *r, uint16_t *line) {
    const uint32_t width = r->width;
    uint32_t x = 0;
    if (r->next == NULL) return ZRV_NOT_BEGUN;
    if (r->rows_left == 0) return ZRV_DONE;
    while (x < width) {
        uint32_t n;
        uint16_t v;
        if (r->run_left == 0) {
            if (r->runs_left == 0) {
                while (x < width) line[x++] = 0;  /* no run reaches these: black */
                break;
            }
            r->run_left = r->next[0];
            r->run_value = zrv_get16_(r->next + 1);
            r->next += 3;
            r->runs_left--;
            continue;
        }
        n = width - x;
        if (n > r->run_left) n = r->run_left;
        r->run_left = (uint8_t)(r->run_left - n);
        v = r->run_value;
        if (r->swap_bytes) v = (uint16_t)((v >> 8) | (v << 8));
        while (n-- != 0) line[x++] = v;
    }
    r->rows_left--;
    return ZRV_ROW;
}

#ifdef __cplusplus
}
#endif

#endif /* ZRV_DEVICE_IMPLEMENTED */
#endif /* ZRV_DEVICE_IMPLEMENTATION */
