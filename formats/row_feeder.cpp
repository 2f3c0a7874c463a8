#include "formats/row_feeder.h"

#include <algorithm>
#include <cstring>

#include "codec/run_image.h"

namespace vorlix {

bool RowFeeder::Begin(RunImage* image, uint16_t width, uint16_t height, RowLayout layout,
                      const PictureOptions& options, CodecError* why) {
    layout_ = layout;
    background_ = options.background;
    rowBytes_ = size_t{width} * (layout == RowLayout::Bgra ? 4 : 3);
    BeginRowRuns(&runs_, image, width, height, options.maxRunBytes);
    // At least one byte each, so that a picture of width 0 still has row buffers.
    const size_t bytes = rowBytes_ + 1;
    if (!rows_[0].Resize(bytes) || !rows_[1].Resize(bytes) || !blended_.Resize(size_t{width} * 3 + 1))
        return Fail(why, CodecError::OutOfMemory);
    dithering_ = options.dither;
    if (dithering_) {
        if (!dither_.Begin(width, DitherMethod::Diffusion, why)) return false;
        if (!words_.Resize(size_t{width} * 2 + 1)) return Fail(why, CodecError::OutOfMemory);
    }
    return true;
}

bool RowFeeder::Repeat(CodecError* why) {
    // A row the dither changed would not come out the same below its twin: the error
    // carried into it differs.
    if (dithering_ && ditheredRow_ && !ditheredExact_) return AddDithered(ditheredRow_, why);
    return RepeatRow(&runs_, why);
}

bool RowFeeder::AddDithered(const uint8_t* bgr, CodecError* why) {
    if (runs_.rowsAdded >= runs_.image->height) return Fail(why, CodecError::Truncated);
    ditheredRow_ = bgr;
    ditheredExact_ = dither_.Row(bgr, runs_.rowsAdded, words_.get());
    return AddRow565(&runs_, words_.get(), why);
}

bool RowFeeder::Push(const uint8_t* row, CodecError* why) {
    if (previous_ && std::memcmp(row, previous_, rowBytes_) == 0) {
        previous_ = row;
        // The same pixels, in the buffer that stays unchanged until the next row.
        if (layout_ == RowLayout::Bgr) ditheredRow_ = row;
        return Repeat(why);
    }
    previous_ = row;
    if (layout_ == RowLayout::Bgr) return dithering_ ? AddDithered(row, why) : AddRow24(&runs_, row, why);

    const uint32_t back[3] = {background_.blue, background_.green, background_.red};
    const uint8_t* from = row;
    uint8_t* to = blended_.get();
    for (size_t x = 0, width = rowBytes_ / 4; x < width; ++x, from += 4, to += 3) {
        const uint32_t alpha = from[3];
        if (alpha == 255) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        } else {
            for (int c = 0; c < 3; ++c)
                to[c] = static_cast<uint8_t>((from[c] * alpha + back[c] * (255 - alpha) + 127) / 255);
        }
    }
    return dithering_ ? AddDithered(blended_.get(), why) : AddRow24(&runs_, blended_.get(), why);
}

bool PictureBufferBytes(uint64_t rowBytes, uint64_t rows, PictureOptions* options, size_t* bytes,
                        CodecError* why) {
    // rowBytes is at most 4 * 65535 and rows at most 65535: the product fits 64 bits.
    const uint64_t total = rowBytes * rows;
    if (total > options->maxPictureBufferBytes) return Fail(why, CodecError::OverMemoryLimit);
    options->maxRunBytes -= static_cast<size_t>(std::min<uint64_t>(total, options->maxRunBytes));
    *bytes = static_cast<size_t>(total) + 1;
    return true;
}

}  // namespace vorlix
