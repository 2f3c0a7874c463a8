// The ZRV file's header, and the file's byte layout.
//
// All multi-byte fields little-endian; no padding, no version, no checksum.
//
//     offset  size            field
//     0       2               magic "MP" (0x4D 0x50)
//     2       4   u32         runCount
//     6       2   u16         width
//     8       2   u16         height
//     10      2   u16         reserved   (carried, never interpreted)
//     12      2   u16         flags      (bit 0: rows bottom-up; all bits carried)
//     14      runCount * 3    the runs: count (u8), value (u16 RGB565), back to back
//
// Note that runCount comes right behind the magic, before width, although it follows
// flags in the record. A reader requires the magic, the 12 header bytes and all
// runCount * 3 bytes of runs; anything behind the runs is ignored. Nothing but the
// magic is validated: every header value is accepted and carried unchanged.
//
// Example: width 2, height 1, reserved 0, flags 7, runs (1, 0xF800) and (1, 0x001F):
//     4D 50 | 02 00 00 00 | 02 00 | 01 00 | 00 00 | 07 00 | 01 00 F8 | 01 1F 00
//
// The runs themselves, and the flags that the encoder writes, are described in
// codec/run_image.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_error.h"
#include "codec/run_image.h"

namespace vorlix {

constexpr uint8_t kZrvMagic[2] = {0x4D, 0x50};  // "MP"
constexpr size_t kZrvHeaderBytes = 14;
constexpr size_t kZrvRunCountAt = 2;  // where runCount stands: a writer may place it last
constexpr size_t kZrvRunBytes = 3;  // count, then the value's two bytes
static_assert(kZrvRunBytes == sizeof(PixelRun), "a run in memory has the file's layout");

// The widest and tallest picture a header can describe: its sides are u16 fields.
constexpr uint32_t kZrvMaxSide = 65535;

// The 14 header bytes of a ZRV file, as fields.
struct ZrvHeader {
    uint32_t runCount = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t reserved = 0;
    uint16_t flags = 0;
};

// Whether the two bytes at `bytes` are the magic.
constexpr bool IsZrvMagic(const uint8_t* bytes) { return bytes[0] == kZrvMagic[0] && bytes[1] == kZrvMagic[1]; }

// Reads the header at the start of `bytes`. False with NotZrv when the first two bytes
// are not "MP" (also when fewer than two are given), with Truncated when the magic is
// there but the 12 bytes behind it are not.
bool ParseZrvHeader(const uint8_t* bytes, size_t size, ZrvHeader* header, CodecError* why = nullptr);

// Writes the 14 header bytes to `out`.
void PutZrvHeader(uint8_t* out, const ZrvHeader& header);

// Bytes of `runCount` runs. Exact: at most 3 * (2^32 - 1).
constexpr uint64_t ZrvRunBytes(uint64_t runCount) { return runCount * kZrvRunBytes; }

// Bytes of a ZRV file of `runCount` runs, the header and the runs; also where the run
// after the first `runCount` ones starts in a file.
constexpr uint64_t ZrvFileBytes(uint64_t runCount) { return kZrvHeaderBytes + ZrvRunBytes(runCount); }

// Whether a picture of width x height can be a ZRV file: each side at most kZrvMaxSide.
constexpr bool FitsZrv(uint64_t width, uint64_t height) { return width <= kZrvMaxSide && height <= kZrvMaxSide; }

// The order of the rows, flags bit 0: true when the runs describe the bottom row first
// (the order of a bottom-up BMP), false when they begin with the top row.
constexpr bool ZrvBottomUp(uint16_t flags) { return (flags & kFlagBottomUp) != 0; }

// Row `index` in the order of the runs (0: the first row they describe), counted from
// the top of a picture of `height` rows. Its own inverse: a row counted from the top
// gives its index in the order of the runs.
constexpr uint32_t TopFirstRow(uint32_t index, uint32_t height, bool bottomUp) {
    return bottomUp ? height - 1 - index : index;
}

// The same row counted from the bottom: where a (bottom-up) BMP file stores it.
constexpr uint32_t BottomFirstRow(uint32_t index, uint32_t height, bool bottomUp) {
    return bottomUp ? index : height - 1 - index;
}

}  // namespace vorlix
