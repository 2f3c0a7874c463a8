#include "cli/zrv_info.h"

#include <cstdint>
#include <cstdio>

#include "codec/bmp_format.h"
#include "codec/byte_order.h"
#include "codec/byte_source.h"
#include "codec/run_image.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_file.h"
#include "codec/zrv_header.h"
#include "commands/source_file.h"
#include "files/file_stream.h"

namespace vorlix {

namespace {

// Bytes of a 24-bit BMP of this picture: both headers, then rows of 3 bytes a pixel
// padded to a multiple of 4. At most 54 + 196608 * 65535 bytes, so uint64_t holds it.
uint64_t Bmp24Bytes(uint16_t width, uint16_t height) {
    if (width == 0 || height == 0) return 0;
    const uint64_t stride = BmpStride(24, width);
    return kBmpHeaderBytes + stride * height;
}

std::string Percent(uint64_t part, uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

}  // namespace

bool SummarizeZrvFile(const std::string& path, ZrvSummary* summary, CodecError* why) {
    // The same checks as decoding (ReadZrvHeader), so that both accept the same
    // files; the runs are then read a chunk at a time and only their counts summed.
    // Standard input ("-") and named pipes too: only the counts are kept, so memory
    // stays one chunk whatever the runs take.
    SourceStream stream;
    if (!OpenSource(path.c_str(), &stream, why)) return false;
    FileSource source(stream.file.get());
    ZrvHeader header;
    bool ok = ReadZrvHeader(source, &header, why);
    uint64_t covered = 0;
    if (ok) {
        constexpr size_t kChunkBytes = size_t{64} * 1024 * 3;
        OwnedBlock<uint8_t> chunk;
        ok = chunk.Resize(kChunkBytes) || Fail(why, CodecError::OutOfMemory);
        for (uint64_t left = ZrvRunBytes(header.runCount); ok && left != 0;) {
            const size_t want = left < kChunkBytes ? static_cast<size_t>(left) : kChunkBytes;
            const size_t got = source.Read(chunk.get(), want);
            for (size_t k = 0; k + 3 <= got; k += 3) covered += chunk.get()[k];
            left -= got;
            if (got < want) ok = Fail(why, source.Failed() ? CodecError::ReadFailed : CodecError::Truncated);
        }
    }
    if (!ok) return false;

    ZrvSummary s;
    s.header = header;
    s.coveredPixels = covered;
    // A pipe has no size: count the bytes that the picture takes in it.
    s.fileBytes = stream.stream ? ZrvFileBytes(header.runCount) : stream.size;
    s.bmpBytes = Bmp24Bytes(header.width, header.height);
    *summary = s;
    return true;
}

void PrintZrvSummary(std::ostream& out, const std::string& path, const ZrvSummary& s) {
    const ZrvHeader& h = s.header;
    const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%04X", static_cast<unsigned>(h.flags));

    out << path << "\n";
    out << "  width: " << h.width << "\n";
    out << "  height: " << h.height << "\n";
    out << "  flags: " << flags
        << (ZrvBottomUp(h.flags) ? " (first row is the bottom row)" : " (first row is the top row)") << "\n";
    out << "  runs: " << h.runCount << "\n";
    out << "  pixels covered: " << s.coveredPixels << " of " << pixels << " (" << h.width << " x " << h.height << ")";
    if (s.coveredPixels < pixels)
        out << ", " << pixels - s.coveredPixels << " not covered (decoded as black)";
    else if (s.coveredPixels > pixels)
        out << ", " << s.coveredPixels - pixels << " beyond the picture (ignored)";
    out << "\n";
    out << "  file size: " << s.fileBytes << " bytes\n";
    if (s.bmpBytes == 0) {
        out << "  as 24-bit BMP: none (the picture has no pixels)\n";
    } else {
        out << "  as 24-bit BMP: " << s.bmpBytes << " bytes (this file is " << Percent(s.fileBytes, s.bmpBytes)
            << " of it)";
        if (s.bmpBytes > UINT32_MAX) out << ", too large for a BMP file";
        out << "\n";
    }
}

}  // namespace vorlix
