#include "cli/zrv_info.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "codec/byte_order.h"
#include "codec/zrv_file.h"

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

}  // namespace

bool SummarizeZrvFile(const std::string& path, ZrvSummary* summary, CodecError* why) {
    RunImage image{};
    if (!ReadZrvFile(&image, path.c_str(), why)) return false;
    ZrvSummary s;
    s.width = image.width;
    s.height = image.height;
    s.flags = image.flags;
    s.runCount = image.runCount;
    for (uint32_t i = 0; i < image.runCount; ++i) s.coveredPixels += image.runs[i].count;
    s.bmpBytes = Bmp24Bytes(image.width, image.height);
    ClearRunImage(&image);

    std::error_code error;
    const uintmax_t fileBytes = std::filesystem::file_size(path, error);
    // A pipe has no size: count the bytes that the picture takes in it.
    s.fileBytes = error ? kZrvHeaderBytes + uint64_t{3} * s.runCount : fileBytes;
    *summary = s;
    return true;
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
