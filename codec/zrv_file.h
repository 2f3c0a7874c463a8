// ZRV file: a run image on disk, written and read whole. The byte layout of the file
// is written out in codec/zrv_header.h.
#pragma once

#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/codec_error.h"
#include "codec/run_image.h"
#include "codec/zrv_header.h"
#include "codec/zrv_stream.h"

namespace vorlix {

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
