// ZRV file: a run image on disk.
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
#pragma once

#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/codec_error.h"
#include "codec/run_image.h"
#include "codec/zrv_stream.h"

namespace vorlix {

constexpr size_t kZrvHeaderBytes = 14;

// The header fields of the ZRV file that holds `image`.
inline ZrvHeader ZrvHeaderOf(const RunImage* image) {
    ZrvHeader header;
    header.runCount = image->runCount;
    header.width = image->width;
    header.height = image->height;
    header.reserved = image->reserved;
    header.flags = image->flags;
    return header;
}

// Writes `image` as a ZRV file into `sink`: the header, then the block of runs.
// False when the sink failed.
bool WriteZrv(ByteSink& sink, const RunImage* image, CodecError* why = nullptr);

// Fills `image` from the ZRV file in `source` (ReadZrvHeader's checks, then the runs).
// A block that `image->runs` already holds is reused. On false the image is empty.
bool ReadZrv(ByteSource& source, RunImage* image, CodecError* why = nullptr);

}  // namespace vorlix
