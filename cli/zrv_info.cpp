#include "cli/zrv_info.h"

#include <cstdint>
#include <cstdio>

#include "codec/byte_order.h"
#include "codec/zrv_file.h"
#include "commands/source_file.h"

namespace {

// Bytes of a 24-bit BMP of this picture: both headers, then rows of 3 bytes a pixel
// padded to a multiple of 4. At most 54 + 196608 * 65535 bytes, so uint64_t holds it.
uint64_t Bmp24Bytes(uint16_t width, uint16_t height) {
    if (width == 0 || height == 0) return 0;
    const uint64_t stride = (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
    return kBmpHeaderBytes + stride * height;
}

std::string Percent(uint64_t part, uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// Reads the header, then the runs a piece at a time, adding up their pixel counts:
// the memory taken is one piece, however many runs the file holds or announces.
bool SummarizeZrvStream(SourceStream* source, ZrvSummary* summary, CodecError* why) {
    uint8_t header[kZrvHeaderBytes];
    const size_t got = std::fread(header, 1, sizeof header, source->file);
    if (got < 2 || header[0] != 0x4D || header[1] != 0x50) return Fail(why, CodecError::NotZrv);
    if (got < sizeof header) return Fail(why, CodecError::Truncated);
    ZrvSummary s;
    s.runCount = GetU32(header + 2);
    s.width = GetU16(header + 6);
    s.height = GetU16(header + 8);
    s.flags = GetU16(header + 12);
    const uint64_t runBytes = uint64_t{3} * s.runCount;
    if (!source->stream && source->size - kZrvHeaderBytes < runBytes) return Fail(why, CodecError::Truncated);

    uint8_t piece[1 << 16];
    uint64_t done = 0;
    while (done < runBytes) {
        const uint64_t left = runBytes - done;
        const size_t want = left < sizeof piece ? static_cast<size_t>(left) : sizeof piece;
        const size_t n = std::fread(piece, 1, want, source->file);
        if (n == 0) return Fail(why, CodecError::Truncated);
        // The count is the first byte of each 3-byte run, wherever the piece begins.
        for (size_t i = static_cast<size_t>((3 - done % 3) % 3); i < n; i += 3) s.coveredPixels += piece[i];
        done += n;
    }
    s.bmpBytes = Bmp24Bytes(s.width, s.height);
    // A pipe has no size: count the bytes that the picture takes in it.
    s.fileBytes = source->stream ? kZrvHeaderBytes + runBytes : source->size;
    *summary = s;
    return true;
}

}  // namespace

bool SummarizeZrvFile(const std::string& path, ZrvSummary* summary, CodecError* why) {
    SourceStream source;
    if (!OpenSource(path.c_str(), &source, why)) return false;
    const bool ok = SummarizeZrvStream(&source, summary, why);
    CloseSource(&source);
    return ok;
}

void PrintZrvSummary(std::ostream& out, const std::string& path, const ZrvSummary& s) {
    const uint64_t pixels = static_cast<uint64_t>(s.width) * s.height;
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%04X", static_cast<unsigned>(s.flags));

    out << path << "\n";
    out << "  width: " << s.width << "\n";
    out << "  height: " << s.height << "\n";
    out << "  flags: " << flags
        << ((s.flags & kFlagBottomUp) ? " (first row is the bottom row)" : " (first row is the top row)") << "\n";
    out << "  runs: " << s.runCount << "\n";
    out << "  pixels covered: " << s.coveredPixels << " of " << pixels << " (" << s.width << " x " << s.height << ")";
    if (s.coveredPixels < pixels)
        out << ", " << pixels - s.coveredPixels << " not covered (incomplete: decoding refuses it)";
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
