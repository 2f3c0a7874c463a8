/*
 * Builds BMP pictures in memory from fixed seeds, and works out by plain per-pixel code what a
 * conversion of them should give. The makers take a zeroed buffer with headers from NewBmp and
 * fill in only palette and pixels; the flat picture is first drawn as palette indices, then
 * written at 8 or 24 bits. The reference functions read size and depth back from the header, so
 * they need a buffer laid out as NewBmp does it. Rows stay in stored order throughout, and random
 * draws are consumed in a fixed order, so an added or moved draw changes what follows it.
 */
#include "pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

// 14 bytes of file header and 40 of info header; the palette, if there is one, starts right behind
// them.
constexpr size_t kHeaderBytes = 54;

// A small fixed-sequence generator (SplitMix64): the same numbers on every machine.
class Sequence {
public:
    explicit Sequence(uint64_t start) : state_(start) {}
    uint64_t Next() {
        // Unsigned addition wraps modulo 2^64 by definition, and the odd step takes the state
        // through all 2^64 values before it repeats. The lines below only mix a copy, so the state
        // itself stays a plain counter.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    int Between(int low, int high) { return low + static_cast<int>(Next() % static_cast<uint64_t>(high - low + 1)); }

private:
    // Advanced by each draw, so a Sequence must be passed by reference: a copy would hand out the
    // same numbers again.
    uint64_t state_;
};

// Writes low byte first whatever the machine's byte order, and needs no alignment, which matters
// because the BMP fields at 2, 10 and so on are not 4-byte aligned. Bits above 16 are dropped.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
    Put16(at, v);
    Put16(at + 2, v >> 16);
}

uint32_t Get16(const uint8_t* at) { return at[0] | (at[1] << 8); }

// Bytes per stored row, rounded up to a multiple of 4 as BMP requires. Width 5 at 24 bits: (120 +
// 31) / 32 * 4 = 16 for 15 bytes of pixels; at 8 bits: (40 + 31) / 32 * 4 = 8.
size_t Stride(uint16_t width, int bits) { return (size_t{width} * bits + 31) / 32 * 4; }

// A full table of 256 at 8 bits, so that an index byte of whatever value stays inside it.
size_t PaletteEntries(int bits) { return bits == 8 ? 256 : 0; }

// 54 at 24 bits, 54 + 256 * 4 = 1078 at 8 bits.
size_t RowsStart(int bits) { return kHeaderBytes + PaletteEntries(bits) * 4; }

int BmpBits(const Bytes& bmp) { return static_cast<int>(Get16(bmp.data() + 28)); }

// Headers as the codec's BMP writer makes them, so that a converted 24-bit picture
// can be compared with its source byte for byte.
Bytes NewBmp(uint16_t width, uint16_t height, int bits) {
    const size_t imageSize = Stride(width, bits) * height;
    // The zero fill does part of the work: the reserved and compression fields, unused palette
    // entries and the padding at row ends are not written later, and must be 0 for byte-for-byte
    // comparison.
    Bytes bmp(RowsStart(bits) + imageSize, 0);
    uint8_t* h = bmp.data();
    h[0] = 0x42;
    h[1] = 0x4D;
    Put32(h + 2, static_cast<uint32_t>(bmp.size()));
    Put32(h + 10, static_cast<uint32_t>(RowsStart(bits)));
    Put32(h + 14, 40);
    Put32(h + 18, width);
    // A positive height means bottom-up storage in BMP: the first stored row is the lowest one on
    // screen.
    Put32(h + 22, height);
    Put16(h + 26, 1);
    Put16(h + 28, static_cast<uint32_t>(bits));
    Put32(h + 34, static_cast<uint32_t>(imageSize));
    return bmp;
}

// Saturates, because a plain cast would wrap: 260 would become 4 and leave a dark dot in a bright
// area.
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Red goes to the top 5 bits, green to the middle 6, blue to the low 5. The desktop colour, red
// 0x3B, green 0x6D, blue 0xA7, gives 7, 27 and 20, together 0x3B74.
uint16_t Cut565(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}

// ---- flat graphics ----------------------------------------------------------------

struct Colour {
    // In the byte order of a BMP pixel and palette entry.
    uint8_t blue, green, red;
};

// Desktop, border, title, window, panel, two text colours, chart colours. Low bits are
// set on purpose: the cut to 5/6/5 has to drop them.
constexpr std::array<Colour, 16> kFlatPalette = {{
    {0xA7, 0x6D, 0x3B},  // 0 desktop
    {0x45, 0x43, 0x41},  // 1 border
    {0xC9, 0x7B, 0x2E},  // 2 title bar
    {0xF7, 0xF5, 0xF3},  // 3 window body, title text
    {0xE1, 0xDF, 0xDB},  // 4 panel
    {0x19, 0x17, 0x13},  // 5 text
    {0x23, 0x29, 0xC5},  // 6 red text
    {0x3D, 0xA9, 0x4F},  // 7 chart green
    {0x2B, 0x8F, 0xE9},  // 8 chart orange
    {0xB3, 0x5B, 0x95},  // 9 chart violet
    {0xD5, 0xC3, 0x27},  // 10 chart cyan
    {0x51, 0xD7, 0xF1},  // 11 chart yellow
    {0x6F, 0x6B, 0x67},  // 12 chart grey
    {0x8B, 0x1F, 0x1B},  // 13 chart dark blue
    {0x15, 0x61, 0x17},  // 14 chart dark green
    {0x1D, 0x1B, 0x97},  // 15 chart line
}};

// A raster of palette indices, row 0 first.
class IndexCanvas {
public:
    // Starts out filled with index 0, so what no window covers is desktop.
    IndexCanvas(int width, int height) : width_(width), height_(height), at_(size_t(width) * height, 0) {}
    int width() const { return width_; }
    int height() const { return height_; }
    const uint8_t* Row(int y) const { return at_.data() + size_t(y) * width_; }

    void Fill(int x0, int y0, int x1, int y1, uint8_t colour) {  // [x0, x1) x [y0, y1), clipped
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, width_), y1 = std::min(y1, height_);
        // A rectangle wholly to one side of the canvas has x0 >= x1 after clipping; without the
        // test, std::fill would get a reversed range.
        for (int y = y0; y < y1; ++y)
            if (x0 < x1) std::fill(at_.begin() + Index(x0, y), at_.begin() + Index(x1, y), colour);
    }
    // Drops points outside the canvas, so text and charts may run over the edge in small pictures.
    void Dot(int x, int y, uint8_t colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) at_[Index(x, y)] = colour;
    }

private:
    // Widens y before multiplying, since the product can pass the range of int in large pictures.
    size_t Index(int x, int y) const { return size_t(y) * width_ + x; }
    int width_, height_;
    std::vector<uint8_t> at_;
};

// 64 glyphs of 7 x 11 pixels built from 1-pixel strokes, like a small sans-serif font.
using Glyph = std::array<uint8_t, 11>;  // one byte a glyph row, bit 6 = leftmost pixel

// Uses its own generator, so the glyphs do not depend on the picture's size or on draws made for
// the windows. The strokes are ORed together, so drawing the same one twice just leaves a simpler
// glyph.
std::array<Glyph, 64> MakeFont() {
    std::array<Glyph, 64> font{};
    Sequence pick(0xF047u);
    for (Glyph& g : font) {
        const int strokes = pick.Between(2, 4);
        for (int s = 0; s < strokes; ++s) {
            switch (pick.Between(0, 6)) {
                case 0: for (int y = 0; y < 11; ++y) g[y] |= 0x40; break;              // left stem
                case 1: for (int y = 0; y < 11; ++y) g[y] |= 0x01; break;              // right stem
                case 2: for (int y = 0; y < 11; ++y) g[y] |= 0x08; break;              // middle stem
                case 3: g[0] |= 0x7F; break;                                           // top bar
                case 4: g[5] |= 0x7F; break;                                           // middle bar
                case 5: g[10] |= 0x7F; break;                                          // base line
                // The shift grows from 0 in row 0 to 3 in row 5 and 6 in row 10, from the leftmost
                // pixel to the rightmost.
                default: for (int y = 0; y < 11; ++y) g[y] |= 0x40 >> (y * 6 / 10);    // diagonal
            }
        }
    }
    return font;
}

void DrawText(IndexCanvas& canvas, const std::array<Glyph, 64>& font, Sequence& pick, int x0, int y0, int x1,
              int y1, uint8_t colour) {
    // Only whole lines are drawn: 11 rows of glyph at a pitch of 18. A title bar passes a height
    // of 18 and so gets exactly one line.
    for (int line = y0; line + 11 <= y1; line += 18) {
        int x = x0;
        // Ragged right edge at 40 to 100 percent of the width. The draw is made even if the line
        // then has no room for a letter.
        const int end = x0 + (x1 - x0) * pick.Between(40, 100) / 100;
        while (x + 8 <= end) {
            const int letters = pick.Between(2, 9);
            // Each letter takes a cell of 8 pixels, 7 of glyph and 1 of gap; a word that reaches
            // the end of the line is cut off there.
            for (int l = 0; l < letters && x + 8 <= end; ++l, x += 8) {
                const Glyph& g = font[pick.Next() & 63];
                for (int y = 0; y < 11; ++y)
                    for (int b = 0; b < 7; ++b)
                        if (g[y] & (0x40 >> b)) canvas.Dot(x + b, line + y, colour);
            }
            x += 8;  // a space between words
        }
    }
}

void DrawChart(IndexCanvas& canvas, Sequence& pick, int x0, int y0, int x1, int y1) {
    // A circle split into four coloured quarters.
    const int r = std::min(x1 - x0, y1 - y0) / 4;
    // The centre lies so that the circle keeps 20 pixels from the left and first-row edges. In an
    // area too small for a chart r can be negative, and the loops below then do nothing.
    const int cx = x0 + r + 20, cy = y0 + r + 20;
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const int dx = x - cx, dy = y - cy;
            // Gives palette entries 7 to 10: 7 where neither offset is negative, 8 for negative
            // dx, 9 for negative dy, 10 for both.
            if (dx * dx + dy * dy <= r * r) canvas.Dot(x, y, static_cast<uint8_t>(7 + (dx < 0) + 2 * (dy < 0)));
        }
    // Bars.
    const int barsLeft = cx + r + 40, base = y1 - 20;
    // Bars are 24 wide with gaps of 12, and stop 20 pixels before the right edge.
    for (int bx = barsLeft, k = 0; bx + 24 <= x1 - 20; bx += 36, ++k) {
        // The inner max keeps the range valid: in a chart 70 rows high the upper bound would be
        // 10, below the lower bound of 20, and Between needs low <= high.
        const int top = base - pick.Between(20, std::max(21, (y1 - y0) - 60));
        // Cycles through palette entries 11 to 14.
        canvas.Fill(bx, top, bx + 24, base, static_cast<uint8_t>(11 + k % 4));
    }
    canvas.Fill(barsLeft - 10, base, x1 - 10, base + 2, 1);  // axis
    // A thick diagonal line across the chart.
    for (int x = x0 + 10; x < x1 - 10; ++x) {
        // Runs linearly from y1 - 30 at x0 towards y0 + 30 at x1.
        const int y = y1 - 30 - (x - x0) * (y1 - y0 - 60) / std::max(1, x1 - x0);
        for (int t = 0; t < 3; ++t) canvas.Dot(x, y + t, 15);
    }
}

// Windows are painted in order, later ones over earlier ones. Text and charts draw from the same
// generator as the window positions, so a change in how one window is filled moves the windows
// after it.
IndexCanvas MakeFlatIndices(uint16_t width, uint16_t height) {
    IndexCanvas canvas(width, height);
    const auto font = MakeFont();
    Sequence pick(0xF1A7u);
    // About one window per 700 x 700 pixels: 4096 x 4096 gives 34. The minimum of 4 ensures that
    // small pictures also reach n = 3, the first window with a chart.
    const int windows = std::max(4, int(width) * int(height) / (700 * 700));
    for (int n = 0; n < windows; ++n) {
        // Cutting the size to the picture's keeps the range for the position below from going
        // negative.
        const int w = std::min<int>(width, pick.Between(width / 8 + 40, width / 2 + 40));
        const int h = std::min<int>(height, pick.Between(height / 8 + 60, height / 2 + 60));
        const int x0 = pick.Between(0, std::max(0, width - w)), y0 = pick.Between(0, std::max(0, height - h));
        const int x1 = x0 + w, y1 = y0 + h;
        canvas.Fill(x0, y0, x1, y1, 1);                         // border
        canvas.Fill(x0 + 2, y0 + 2, x1 - 2, y0 + 30, 2);        // title bar
        DrawText(canvas, font, pick, x0 + 10, y0 + 10, x1 - 40, y0 + 28, 3);
        const uint8_t body = (n % 3 == 2) ? 4 : 3;
        canvas.Fill(x0 + 2, y0 + 30, x1 - 2, y1 - 2, body);
        // The chart takes precedence: n = 4 has red text, but n = 19, which also meets the test
        // for red, gets a chart.
        if (n % 4 == 3)
            DrawChart(canvas, pick, x0 + 2, y0 + 30, x1 - 2, y1 - 2);
        else
            DrawText(canvas, font, pick, x0 + 14, y0 + 40, x1 - 14, y1 - 10, (n % 5 == 4) ? 6 : 5);
    }
    return canvas;
}

}  // namespace

// Noise in each pixel makes equal neighbours rare, so this picture has few long runs.
Bytes MakePhotoBmp(uint16_t width, uint16_t height) {
    Bytes bmp = NewBmp(width, height, 24);
    const size_t stride = Stride(width, 24);
    Sequence noise(0x9107u);
    // A broad highlight, as from a light source, over three crossing gradients.
    const int64_t cx = width * 3 / 5, cy = height * 2 / 5;
    // The square of half the longer side, where the highlight fades to 0. The + 1 keeps the
    // divisor above 0 for a picture of one pixel.
    const int64_t reach = int64_t(std::max(width, height)) * std::max(width, height) / 4 + 1;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bmp.data() + kHeaderBytes + y * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            const int64_t dx = x - cx, dy = y - cy;
            // 70 at the centre, falling with the squared distance; the max stops it from turning
            // negative farther out.
            const int light = static_cast<int>(70 * std::max<int64_t>(0, reach - dx * dx - dy * dy) / reach);
            // One draw serves all three channels, each taking 5 bits of its own, which give -16 to
            // 15.
            const uint64_t n = noise.Next();
            // Fine noise: each channel moves by up to 15 levels either way.
            const int nr = int(n & 31) - 16, ng = int((n >> 8) & 31) - 16, nb = int((n >> 16) & 31) - 16;
            // At the centre of a 100 x 100 picture, x = 60 and y = 40, red is 30 + 90 + 70 = 190
            // and blue 190 - 60 + 35 = 165 before noise.
            p[2] = Clamp(30 + x * 150 / width + light + nr);
            p[1] = Clamp(40 + y * 140 / height + light + ng);
            p[0] = Clamp(190 - (x + y) * 120 / (width + height) + light / 2 + nb);
        }
    }
    return bmp;
}

Bytes MakePlasmaBmp(uint16_t width, uint16_t height) {
    // Per channel, octaves of value noise: random levels on grids of 512, 128, 32 and
    // 8 pixels, each blended between its grid points, the finer ones weaker; then a
    // fine noise of a level or two on top.
    struct Octave {
        int cell, amplitude;
    };
    constexpr Octave kOctaves[] = {{512, 200}, {128, 90}, {32, 40}, {8, 16}};
    Bytes bmp = NewBmp(width, height, 24);
    const size_t stride = Stride(width, 24);
    Sequence levels(0x9A5Au);
    // Grid levels in -amplitude..amplitude, per octave and channel, one row of grid
    // points more than the picture covers.
    std::vector<std::vector<int>> grids;
    std::vector<int> columns;
    for (const Octave& o : kOctaves) {
        // The + 2 covers the grid point right of and below the last pixel, which the blend reads.
        // At width 4096 and cell 512 there are 10 columns, and x = 4095 reads columns 7 and 8; a
        // picture smaller than one cell still has the two it needs.
        const int cols = width / o.cell + 2, rows = height / o.cell + 2;
        columns.push_back(cols);
        for (int c = 0; c < 3; ++c) {
            std::vector<int> grid(size_t(cols) * rows);
            for (int& level : grid) level = levels.Between(-o.amplitude, o.amplitude);
            // Pushed octave by octave with three channels each; the lookup by 3 * k + c below
            // relies on this order.
            grids.push_back(std::move(grid));
        }
    }
    Sequence noise(0x51A5u);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bmp.data() + kHeaderBytes + y * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            const uint64_t n = noise.Next();
            for (int c = 0; c < 3; ++c) {
                // The base level plus 0 to 11 of noise, from a separate byte of the draw for each
                // channel.
                int v = 123 + int(((n >> (8 * c)) & 0xFF) % 12);
                for (size_t k = 0; k < std::size(kOctaves); ++k) {
                    const int cell = kOctaves[k].cell, cols = columns[k];
                    const std::vector<int>& grid = grids[3 * k + size_t(c)];
                    const int gx = x / cell, gy = y / cell, fx = x % cell, fy = y % cell;
                    const int* g = grid.data() + size_t(gy) * cols + gx;
                    // Blends along x in two grid rows, then along y. The weights add up to cell *
                    // cell, divided out only at the end to keep precision. With cell 8, fx 2, fy 0
                    // and levels 16 and -16: top = 16 * 6 - 16 * 2 = 64, and 64 * 8 / 64 = 8.
                    const int top = g[0] * (cell - fx) + g[1] * fx, bottom = g[cols] * (cell - fx) + g[cols + 1] * fx;
                    v += (top * (cell - fy) + bottom * fy) / (cell * cell);
                }
                // Needed here, since the amplitudes add up to 346, far more than the distance from
                // the base level to 0 or 255.
                p[c] = Clamp(v);
            }
        }
    }
    return bmp;
}

// Both depths come from the same canvas, so they show the same picture. Anything but 8 is written
// as three bytes a pixel, so bits must be 8 or 24.
Bytes MakeFlatBmp(uint16_t width, uint16_t height, int bits) {
    const IndexCanvas canvas = MakeFlatIndices(width, height);
    Bytes bmp = NewBmp(width, height, bits);
    const size_t stride = Stride(width, bits);
    if (bits == 8) {
        // Sets the 16 entries the canvas uses; the fourth byte of each and the other 240 entries
        // stay 0.
        for (size_t k = 0; k < kFlatPalette.size(); ++k) {
            uint8_t* e = bmp.data() + kHeaderBytes + 4 * k;
            e[0] = kFlatPalette[k].blue, e[1] = kFlatPalette[k].green, e[2] = kFlatPalette[k].red;
        }
        for (int y = 0; y < height; ++y)
            std::copy_n(canvas.Row(y), width, bmp.data() + RowsStart(8) + y * stride);
    } else {
        for (int y = 0; y < height; ++y) {
            uint8_t* p = bmp.data() + kHeaderBytes + y * stride;
            const uint8_t* index = canvas.Row(y);
            for (int x = 0; x < width; ++x, p += 3) {
                const Colour& c = kFlatPalette[index[x]];
                p[0] = c.blue, p[1] = c.green, p[2] = c.red;
            }
        }
    }
    return bmp;
}

// The field has 32 bits, but NewBmp takes 16-bit sizes, so the low half holds the whole value.
uint16_t BmpWidth(const Bytes& bmp) { return static_cast<uint16_t>(Get16(bmp.data() + 18)); }
uint16_t BmpHeight(const Bytes& bmp) { return static_cast<uint16_t>(Get16(bmp.data() + 22)); }

// Brings both depths to one form, without row padding and with red first, so the reference
// functions built on it need not tell palette from direct colour.
Bytes PixelsRgb(const Bytes& bmp) {
    const uint16_t width = BmpWidth(bmp), height = BmpHeight(bmp);
    const int bits = BmpBits(bmp);
    const size_t stride = Stride(width, bits);
    Bytes rgb(size_t{width} * height * 3);
    uint8_t* to = rgb.data();
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = bmp.data() + RowsStart(bits) + y * stride;
        for (size_t x = 0; x < width; ++x, to += 3) {
            // At 8 bits the pixel byte selects a 4-byte palette entry; both cases end up pointing
            // at blue, green, red.
            const uint8_t* bgr = bits == 8 ? bmp.data() + kHeaderBytes + 4 * row[x] : row + 3 * x;
            to[0] = bgr[2], to[1] = bgr[1], to[2] = bgr[0];
        }
    }
    return rgb;
}

std::vector<uint16_t> ReferenceRaster(const Bytes& bmp) {
    const Bytes rgb = PixelsRgb(bmp);
    std::vector<uint16_t> raster(rgb.size() / 3);
    for (size_t i = 0; i < raster.size(); ++i) raster[i] = Cut565(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return raster;
}

// Each run is three bytes: the count, then the 16-bit pixel value, low byte first. A run ends at
// the row's end and at 255 pixels, so a row of 600 equal pixels gives counts of 255, 255 and 90.
Bytes ReferenceRuns(const Bytes& bmp) {
    const uint16_t width = BmpWidth(bmp), height = BmpHeight(bmp);
    const int bits = BmpBits(bmp);
    const size_t stride = Stride(width, bits);
    const std::vector<uint16_t> colours = ReferenceRaster(bmp);
    Bytes runs;
    // Room for the worst case of one run per pixel.
    runs.reserve(colours.size() * 3);
    for (size_t y = 0; y < height; ++y) {
        // Comparing indices means that two palette entries end a run between them even if their
        // colours cut to the same pixel value.
        const uint8_t* indices = bmp.data() + RowsStart(bits) + y * stride;
        // What the run rule compares: palette indices at 8 bits, pixel values at 24.
        auto key = [&](size_t x) -> uint32_t { return bits == 8 ? indices[x] : colours[y * width + x]; };
        size_t count = 0;
        for (size_t x = 0; x < width; ++x) {
            // The test of x comes first: it starts a new run in each row and keeps x - 1 from
            // wrapping below 0.
            const bool extend = x > 0 && key(x) == key(x - 1) && count < 255;
            if (!extend) {
                runs.insert(runs.end(), {0, static_cast<uint8_t>(colours[y * width + x]),
                                         static_cast<uint8_t>(colours[y * width + x] >> 8)});
                count = 0;
            }
            // The count is stored again after every pixel, so the last run of a row is complete
            // without a closing step. It stays within a byte because a run at 255 is not extended.
            runs[runs.size() - 3] = static_cast<uint8_t>(++count);
        }
    }
    return runs;
}

// The source put through 5/6/5 and back, with zeros in the lost low bits: the desktop bytes A7 6D
// 3B become A0 6C 38. The result has 24 bits even for an 8-bit source.
Bytes ReferenceBmp24(const Bytes& bmp) {
    const uint16_t width = BmpWidth(bmp), height = BmpHeight(bmp);
    const Bytes rgb = PixelsRgb(bmp);
    Bytes out = NewBmp(width, height, 24);
    const size_t stride = Stride(width, 24);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* p = out.data() + kHeaderBytes + y * stride;
        const uint8_t* from = rgb.data() + y * width * 3;
        for (size_t x = 0; x < width; ++x, p += 3, from += 3) {
            // Swaps red and blue back into BMP order while masking; green keeps 6 bits, the others
            // 5.
            p[0] = from[2] & 0xF8;
            p[1] = from[1] & 0xFC;
            p[2] = from[0] & 0xF8;
        }
    }
    return out;
}
