// `zrv info`: what a ZRV file holds, and how it compares with the same picture as a
// 24-bit BMP.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "codec/codec_error.h"
#include "codec/zrv_header.h"

namespace vorlix {

// The figures that `zrv info` prints for one file: its header's, and what its runs
// and the picture's size give.
struct ZrvSummary {
    ZrvHeader header;
    uint64_t coveredPixels = 0;  // sum of all run counts
    uint64_t fileBytes = 0;      // size of the ZRV file on disk
    uint64_t bmpBytes = 0;       // size of the same picture as a 24-bit BMP (0: no pixels)
};

// Reads the ZRV file at `path` ("-": standard input; a named pipe is read like it)
// as a stream, holding one piece of it at a time. False with `*why` set when it
// can't be read.
bool SummarizeZrvFile(const std::string& path, ZrvSummary* summary, CodecError* why);

// Prints the summary as a block of "name: value" lines headed by the path.
void PrintZrvSummary(std::ostream& out, const std::string& path, const ZrvSummary& summary);

}  // namespace vorlix
