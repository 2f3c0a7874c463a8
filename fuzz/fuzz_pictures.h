// What the targets that decode whole pictures share: the small budget they decode
// within, and the check that a run image covers its picture exactly, row by row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/run_image.h"
#include "formats/picture_read.h"
#include "fuzz_check.h"

// Ceilings far below the converter's, so that an input of a few KiB reaches them, and
// a picture that declares millions of pixels is refused within a millisecond or so:
// the fuzzer then runs thousands of inputs a second through the same paths as the
// converter's larger budget. The blocks stay below the sizes that the sanitizer's
// allocator maps afresh on each allocation, which would cost more than the decoding.
inline vorlix::PictureOptions SmallPictureBudget(vorlix::Background background) {
    vorlix::PictureOptions options;
    options.background = background;
    options.maxRunBytes = size_t{64} << 10;
    options.maxPictureBufferBytes = size_t{64} << 10;
    options.maxWork = uint64_t{1} << 18;
    return options;
}

// The runs of an encoded picture: flags 7, at least one run a row, none crossing into
// the next row, and exactly `height` rows; no runs at all for a picture without pixels.
inline void CheckRows(const vorlix::RunImage& image) {
    FUZZ_CHECK(image.flags == vorlix::kEncodedFlags && image.reserved == 0);
    const uint64_t pixels = uint64_t{image.width} * image.height;
    if (pixels == 0) {
        FUZZ_CHECK(image.runCount == 0 && image.runs == nullptr);
        return;
    }
    FUZZ_CHECK(image.runCount >= image.height && image.runCount <= pixels);
    uint32_t column = 0;
    uint32_t rows = 0;
    for (uint32_t i = 0; i < image.runCount; ++i) {
        const uint32_t count = image.runs[i].count;
        FUZZ_CHECK(count >= 1);
        column += count;
        FUZZ_CHECK(column <= image.width);  // no run crosses into the next row
        if (column == image.width) {
            column = 0;
            ++rows;
        }
    }
    FUZZ_CHECK(column == 0 && rows == image.height);
}
