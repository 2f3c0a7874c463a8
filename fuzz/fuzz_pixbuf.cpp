// Arbitrary bytes through the picture loader of the GdkPixbuf module, as GdkPixbuf
// feeds it: in pieces, perhaps asking for a smaller size. The last three input bytes
// also choose the piece size and the width and height asked for (0: full size); bytes
// behind the runs mean nothing to the loader, so a ZRV file with three more bytes is
// a good starting input.
//
// Checked: rows reported lie in the raster; a finished load reported every row; the
// same bytes in one piece give the same outcome and pixels; at full size the pixels
// are those of an expansion written out here, one pixel at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_temp.h"
#include "pixbuf/zrv_picture.h"

using namespace vorlix;

namespace {

// Rasters above 32 KiB are refused like failed allocations: that keeps each input
// within a millisecond or so, far below the 64 MiB malloc limit of the fuzz run, and
// reaches the refusal path.
constexpr size_t kRasterLimit = 1u << 15;

// A picture asked for at a smaller size is read whole to make its raster: the loader
// expands every row of it, however small the raster. Such pictures are left out above
// this much work, a row costing its pixels and a fixed part (a 14-byte file may
// declare 65535 x 65535 pixels); either side alone may still reach 65535.
constexpr uint64_t kMaxScaledWork = uint64_t{1} << 18;
constexpr uint64_t kRowWork = 64;

struct Target : PictureTarget {
    uint32_t askWidth = 0, askHeight = 0;
    uint32_t width = 0, height = 0;
    size_t stride = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> ready;

    void ChooseSize(uint32_t, uint32_t, uint32_t* w, uint32_t* h) override {
        if (askWidth) *w = askWidth;
        if (askHeight) *h = askHeight;
    }
    uint8_t* MakeRaster(uint32_t w, uint32_t h, size_t s) override {
        FUZZ_CHECK(w != 0 && h != 0 && s >= size_t{w} * 3 && s % 4 == 0);
        if (s * h > kRasterLimit) return nullptr;
        width = w, height = h, stride = s;
        pixels.assign(s * h, 0);
        ready.assign(h, 0);
        return pixels.data();
    }
    void RowsReady(uint32_t first, uint32_t count) override {
        FUZZ_CHECK(count != 0 && uint64_t{first} + count <= height);
        std::fill_n(ready.begin() + first, count, 1);
    }
};

bool Load(const uint8_t* data, size_t size, size_t piece, Target* target, PictureError* why) {
    ZrvPictureLoader loader(target);
    for (size_t at = 0; at < size; at += piece)
        if (!loader.Feed(data + at, std::min(piece, size - at), why)) return false;
    return loader.Finish(why);
}

// The pixels of a fully loaded picture at full size, top row first, 3 bytes each.
std::vector<uint8_t> Reference(const uint8_t* data, size_t size) {
    const uint32_t runCount = data[2] | data[3] << 8 | data[4] << 16 | uint32_t{data[5]} << 24;
    const uint32_t width = data[6] | data[7] << 8, height = data[8] | data[9] << 8;
    const bool bottomFirst = data[12] & 1;
    std::vector<uint16_t> values(size_t{width} * height, 0);
    size_t at = 0;
    for (uint64_t i = 0; i < runCount && 14 + 3 * i + 3 <= size; ++i) {
        const uint8_t* run = data + 14 + 3 * i;
        for (int k = 0; k < run[0] && at < values.size(); ++k) values[at++] = static_cast<uint16_t>(run[1] | run[2] << 8);
    }
    std::vector<uint8_t> rgb;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t v = values[size_t{bottomFirst ? height - 1 - y : y} * width + x];
            rgb.insert(rgb.end(), {static_cast<uint8_t>(v >> 11 << 3), static_cast<uint8_t>((v >> 5 & 0x3F) << 2),
                                   static_cast<uint8_t>((v & 0x1F) << 3)});
        }
    return rgb;
}

std::vector<uint8_t> Rgb(const Target& t) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < t.height; ++y)
        out.insert(out.end(), t.pixels.begin() + y * t.stride, t.pixels.begin() + y * t.stride + t.width * 3);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t piece = size;
    Target pieces;
    if (size >= 3) {
        piece = data[size - 3] == 0 ? size : data[size - 3];
        pieces.askWidth = data[size - 2];
        pieces.askHeight = data[size - 1];
    }
    if ((pieces.askWidth || pieces.askHeight) && size >= 10) {
        const uint32_t declaredWidth = data[6] | data[7] << 8, declaredHeight = data[8] | data[9] << 8;
        if (uint64_t{declaredHeight} * (declaredWidth + kRowWork) > kMaxScaledWork) return 0;
    }
    PictureError why = PictureError::None;
    const bool ok = Load(data, size, std::max<size_t>(piece, 1), &pieces, &why);

    Target whole;
    whole.askWidth = pieces.askWidth;
    whole.askHeight = pieces.askHeight;
    PictureError wholeWhy = PictureError::None;
    FUZZ_CHECK(Load(data, size, size == 0 ? 1 : size, &whole, &wholeWhy) == ok && wholeWhy == why);
    FUZZ_CHECK(whole.width == pieces.width && whole.height == pieces.height && whole.pixels == pieces.pixels);
    if (!ok) return 0;

    FUZZ_CHECK(std::all_of(pieces.ready.begin(), pieces.ready.end(), [](uint8_t r) { return r != 0; }));
    const uint32_t width = data[6] | data[7] << 8, height = data[8] | data[9] << 8;
    if (pieces.width == width && pieces.height == height && uint64_t{width} * height <= (1u << 18))
        FUZZ_CHECK(Rgb(pieces) == Reference(data, size));
    return 0;
}
