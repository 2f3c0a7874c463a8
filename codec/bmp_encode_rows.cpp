/*
 * Builds the tables that turn masked words into pixel values, and rewrites finished runs in place
 * to give them colours or the opposite row order. The tables are filled once per layout, so a
 * pixel costs three lookups.
 */
#include "codec/bmp_encode_rows.h"

namespace vorlix {

namespace {

template <typename Cut>
void Prepare(MaskedPixels::Channel* c, BmpChannel channel, Cut cut) {
    if (channel.bits == 0) return;  // an absent channel: mask 0, part[0] 0
    const bool narrow = channel.bits <= 8;
    // A channel wider than 8 bits keeps its top 8: 10 bits at shift 20 are read at shift 22 with
    // mask 0xFF.
    c->shift = static_cast<uint8_t>(narrow ? channel.shift : channel.shift + channel.bits - 8);
    c->mask = narrow ? (1u << channel.bits) - 1 : 0xFF;
    for (uint32_t v = 0; v <= c->mask; ++v)
        c->part[v] =
            static_cast<uint16_t>(cut(narrow ? WidenChannel(v, BmpChannel{0, channel.bits}) : static_cast<uint8_t>(v)));
}

}  // namespace

MaskedPixels::MaskedPixels(const BmpLayout& layout) {
    Prepare(&red, layout.red, [](uint8_t v) { return (v & 0xF8) << 8; });
    Prepare(&green, layout.green, [](uint8_t v) { return (v & 0xFC) << 3; });
    Prepare(&blue, layout.blue, [](uint8_t v) { return v >> 3; });
}

void MapIndexRuns(PixelRun* runs, uint64_t count, const uint16_t (&colours)[256]) {
    for (uint64_t i = 0; i < count; ++i) {
        PixelRun& run = runs[i];
        SetRun(run, run.count, colours[RunValue(run) & 0xFF]);
    }
}

void ReverseRows(PixelRun* runs, uint64_t count, uint32_t width) {
    std::reverse(runs, runs + count);
    uint64_t start = 0;
    uint32_t pixels = 0;
    for (uint64_t i = 0; i < count; ++i) {
        pixels += runs[i].count;
        // Runs never cross rows, so the sum meets the width exactly at a row's end. At width 300,
        // a row stored as 255, 45 stands as 45, 255 after the full reversal and is turned back
        // here.
        if (pixels == width) {
            std::reverse(runs + start, runs + i + 1);
            start = i + 1;
            pixels = 0;
        }
    }
}

}  // namespace vorlix
