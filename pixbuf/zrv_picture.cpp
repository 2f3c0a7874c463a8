#include "pixbuf/zrv_picture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/pixels.h"
#include "codec/run_image.h"

namespace vorlix {

namespace {

// Picture rows (or columns) 0 .. full - 1 fall on raster rows 0 .. out - 1: picture
// row y on raster row y * out / full. With out <= full every raster row gets at
// least one picture row. Computed in 64 bits: both sides are at most 65535.
inline uint32_t BandOf(uint32_t y, uint32_t full, uint32_t out) {
    return static_cast<uint32_t>(uint64_t{y} * out / full);
}

// The first picture row of raster row o: the smallest y with y * out / full >= o.
inline uint32_t BandStart(uint32_t o, uint32_t full, uint32_t out) {
    return static_cast<uint32_t>((uint64_t{o} * full + out - 1) / out);
}

inline uint32_t BandRows(uint32_t o, uint32_t full, uint32_t out) {
    return BandStart(o + 1, full, out) - BandStart(o, full, out);
}

}  // namespace

const char* DescribePictureError(PictureError error) {
    switch (error) {
        case PictureError::None: return "no error";
        case PictureError::NotZrv: return "not a ZRV file";
        case PictureError::Truncated: return "file is truncated";
        case PictureError::NoPixels: return "picture has no pixels (width or height is 0)";
        case PictureError::TooLarge: return "picture too large to load at full size";
        case PictureError::OutOfMemory: return "not enough memory";
        case PictureError::NoSize: return "a size of 0 was asked for";
    }
    return "unknown error";
}

ZrvPictureLoader::ZrvPictureLoader(PictureTarget* target) : target_(target) {}

ZrvPictureLoader::~ZrvPictureLoader() = default;

bool ZrvPictureLoader::Stop(PictureError error, PictureError* why) {
    if (failed_ == PictureError::None) failed_ = error;
    if (why) *why = failed_;
    return false;
}

// The header is complete: choose the raster's size and set up the expansion.
bool ZrvPictureLoader::Start(PictureError* why) {
    ParseZrvHeader(headerBuffer_, sizeof headerBuffer_, &header_);
    const uint32_t fullWidth = header_.width;
    const uint32_t fullHeight = header_.height;
    if (fullWidth == 0 || fullHeight == 0) return Stop(PictureError::NoPixels, why);
    bottomFirst_ = ZrvBottomUp(header_.flags);

    uint32_t width = fullWidth;
    uint32_t height = fullHeight;
    target_->ChooseSize(fullWidth, fullHeight, &width, &height);
    if (width == 0 || height == 0) return Stop(PictureError::NoSize, why);
    if (width > fullWidth || height > fullHeight) {
        // Larger than the picture: the caller scales the full-size raster itself.
        width = fullWidth;
        height = fullHeight;
    }
    askedWidth_ = width;
    askedHeight_ = height;
    const uint64_t stride = RasterStride(width);
    if (stride * height > kMaxRasterBytes || stride * height > SIZE_MAX) return Stop(PictureError::TooLarge, why);
    outWidth_ = width;
    outHeight_ = height;
    stride_ = static_cast<size_t>(stride);
    scaled_ = width != fullWidth || height != fullHeight;

    if (scaled_) {
        if (!columnStart_.Resize(size_t{width} + 1) || !sums_.Resize(size_t{width} * 3))
            return Stop(PictureError::OutOfMemory, why);
        for (uint32_t c = 0; c <= width; ++c) columnStart_[c] = BandStart(c, fullWidth, width);
        std::fill_n(sums_.get(), size_t{width} * 3, uint64_t{0});
    }
    expander_.reset(new (std::nothrow) RunRowExpander(header_, this));
    if (!expander_ || !expander_->Begin()) return Stop(PictureError::OutOfMemory, why);
    raster_ = target_->MakeRaster(width, height, stride_);
    if (!raster_) return Stop(PictureError::OutOfMemory, why);
    return true;
}

bool ZrvPictureLoader::Feed(const uint8_t* bytes, size_t size, PictureError* why) {
    if (failed_ != PictureError::None) return Stop(failed_, why);
    while (headerBytes_ < sizeof headerBuffer_ && size != 0) {
        headerBuffer_[headerBytes_++] = *bytes++;
        --size;
        if (headerBytes_ == sizeof kZrvMagic && !IsZrvMagic(headerBuffer_))
            return Stop(PictureError::NotZrv, why);
        if (headerBytes_ == sizeof headerBuffer_ && !Start(why)) return false;
    }
    if (size != 0) expander_->Feed(bytes, size);
    return true;
}

bool ZrvPictureLoader::Finish(PictureError* why) {
    if (failed_ != PictureError::None) return Stop(failed_, why);
    if (headerBytes_ < sizeof kZrvMagic) return Stop(PictureError::NotZrv, why);
    if (!HasHeader() || expander_->RunBytesLeft() != 0) return Stop(PictureError::Truncated, why);
    // The runs are all there. Finish hands over the row they left incomplete; the
    // sink stops it after that one, and the rows behind it, black, are completed here
    // without expanding them pixel by pixel.
    finishing_ = true;
    if (!expander_->Finish()) BlackRowsToEnd();
    return true;
}

bool ZrvPictureLoader::TakeRow(uint32_t index, const uint16_t* pixels) {
    const uint32_t fullWidth = header_.width;
    const uint32_t fullHeight = header_.height;
    const uint32_t y = TopFirstRow(index, fullHeight, bottomFirst_);
    if (!scaled_) {
        uint8_t* out = raster_ + size_t{y} * stride_;
        for (uint32_t x = 0; x < fullWidth; ++x, out += 3) {
            const uint16_t v = pixels[x];
            out[0] = PixelRed(v);
            out[1] = PixelGreen(v);
            out[2] = PixelBlue(v);
        }
        target_->RowsReady(y, 1);
    } else {
        // Rows arrive in one direction, so one raster row is gathered at a time.
        band_ = BandOf(y, fullHeight, outHeight_);
        // Each raster column's picture columns are summed in registers first: adding
        // every pixel to the sums in memory would wait on the previous add each time.
        uint64_t* sum = sums_.get();
        for (uint32_t c = 0; c < outWidth_; ++c, sum += 3) {
            uint32_t red = 0, green = 0, blue = 0;  // at most 65535 x 252: fits
            for (uint32_t x = columnStart_[c]; x < columnStart_[c + 1]; ++x) {
                const uint16_t v = pixels[x];
                red += PixelRed(v);
                green += PixelGreen(v);
                blue += PixelBlue(v);
            }
            sum[0] += red;
            sum[1] += green;
            sum[2] += blue;
        }
        if (++bandRowsSeen_ == BandRows(band_, fullHeight, outHeight_)) FlushBand(band_);
    }
    return !finishing_;
}

// Writes raster row `band` as the means of its sums, and starts the next band.
void ZrvPictureLoader::FlushBand(uint32_t band) {
    const uint64_t rows = BandRows(band, header_.height, outHeight_);
    uint8_t* out = raster_ + size_t{band} * stride_;
    for (uint32_t c = 0; c < outWidth_; ++c) {
        const uint64_t n = rows * (columnStart_[c + 1] - columnStart_[c]);
        for (int k = 0; k < 3; ++k) out[3 * c + k] = static_cast<uint8_t>((sums_[3 * c + k] + n / 2) / n);
    }
    std::fill_n(sums_.get(), size_t{outWidth_} * 3, uint64_t{0});
    bandRowsSeen_ = 0;
    target_->RowsReady(band, 1);
}

// The runs ended before the rows did: the picture rows not yet handed over are
// black, and so are the raster rows that only they fall on (the raster starts out
// black). Costs the raster's rows, not the picture's pixels.
void ZrvPictureLoader::BlackRowsToEnd() {
    const uint32_t fullHeight = header_.height;
    const uint32_t done = expander_->RowsDone();
    if (done >= fullHeight) return;
    // Remaining picture rows, done .. fullHeight - 1 in the order of the runs, as the
    // top-based rows first .. last.
    const uint32_t one = TopFirstRow(done, fullHeight, bottomFirst_);
    const uint32_t other = TopFirstRow(fullHeight - 1, fullHeight, bottomFirst_);
    const uint32_t first = std::min(one, other);
    const uint32_t last = std::max(one, other);
    if (!scaled_) {
        target_->RowsReady(first, last - first + 1);
        return;
    }
    if (bandRowsSeen_ != 0) FlushBand(band_);
    const uint32_t firstBand = BandOf(first, fullHeight, outHeight_);
    const uint32_t lastBand = BandOf(last, fullHeight, outHeight_);
    target_->RowsReady(firstBand, lastBand - firstBand + 1);
}

}  // namespace vorlix
