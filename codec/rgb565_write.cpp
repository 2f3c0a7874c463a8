/*
 * Checks that the runs cover the picture, expands them into a full raster, and sends that to the
 * sink row by row through one reused buffer.
 */
#include "codec/rgb565_write.h"

#include "codec/bmp_write.h"

namespace vorlix {

bool WriteRgb565(ByteSink& out, const RunImage* image, bool bigEndian, CodecError* why) {
    const uint32_t width = image->width;
    const uint32_t height = image->height;
    if (width == 0 || height == 0) return Fail(why, CodecError::NoPixels);
    uint64_t covered = 0;
    for (uint32_t i = 0; i < image->runCount; ++i) covered += image->runs[i].count;
    if (covered < uint64_t{width} * height) return Fail(why, CodecError::Truncated);

    const OwnedBlock<uint16_t> raster = ExpandRuns(image);  // row 0 is the bottom row
    OwnedBlock<uint8_t> row;
    if (!raster.get() || !row.Resize(size_t{width} * 2)) return Fail(why, CodecError::OutOfMemory);
    // Place of the high byte in each pair: 0xF800 goes out as F8 00 when big-endian, else 00 F8.
    const int high = bigEndian ? 0 : 1;
    // Counting down from height - 1 puts the top row first; a failed sink ends the loop early.
    for (uint32_t y = height; y-- > 0 && !out.Failed();) {
        const uint16_t* pixels = raster.get() + size_t{y} * width;
        uint8_t* to = row.get();
        for (uint32_t x = 0; x < width; ++x, to += 2) {
            to[high] = static_cast<uint8_t>(pixels[x] >> 8);
            to[1 - high] = static_cast<uint8_t>(pixels[x]);
        }
        out.Write(row.get(), size_t{width} * 2);
    }
    return SinkOutcome(out, why);
}

}  // namespace vorlix
