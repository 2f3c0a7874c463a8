// A ZRV picture loaded into an 8-bit RGB raster while its bytes arrive: the core of
// the GdkPixbuf loader, free of GLib types so that tests and the fuzzer drive it
// directly.
//
// The raster holds the pixel bytes that `zrv decode` writes into its BMP, top row
// first: each channel's bits at the top of its byte, the low bits 0 (white is
// 248, 252, 248). Whoever shows the picture may ask for a smaller raster; then the
// rows are averaged down as they arrive (each raster pixel is the rounded mean of
// the block of picture pixels that falls on it), and no full-size raster is ever
// made, so a thumbnail of a 65535 x 65535 picture costs a few MiB.
//
// Memory: one picture row of pixel values, for a smaller raster one row of sums
// and a column table, and the raster itself, which is refused above
// kMaxRasterBytes. Nothing is allocated from a header field before its product
// has been checked.
//
// Runs behave as in the codec: pixels that the runs leave uncovered are black,
// pixels and runs beyond width x height are ignored. A file that ends before the
// header's runs do is truncated: Finish says so, and the rows that arrived stay in
// the raster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/heap_block.h"
#include "codec/zrv_header.h"
#include "codec/zrv_stream.h"

namespace vorlix {

// Why loading stopped.
enum class PictureError {
    None = 0,
    NotZrv,       // no "MP" magic
    Truncated,    // the bytes end inside the header or the runs
    NoPixels,     // width or height is 0
    TooLarge,     // the raster would exceed kMaxRasterBytes (or what a size_t holds)
    OutOfMemory,  // a buffer can't be had
    NoSize,       // the one who shows the picture asked for a size of 0: nothing to do
};

// A short English phrase, such as "file ends inside the runs".
const char* DescribePictureError(PictureError error);

// The largest raster loaded: 1 GiB, a 18918 x 18918 picture at 3 bytes a pixel.
// A ZRV header may promise 65535 x 65535 pixels (12 GiB) in a file of 14 bytes;
// thumbnailers and viewers open downloaded files on their own, and must not be made
// to reserve gigabytes by one. Larger pictures load at a smaller size.
constexpr uint64_t kMaxRasterBytes = uint64_t{1} << 30;

// Bytes per raster row: 3 a pixel, rounded up to a multiple of 4 (GdkPixbuf's own
// alignment for RGB rows).
inline uint64_t RasterStride(uint32_t width) { return (uint64_t{width} * 3 + 3) / 4 * 4; }

// What the loader needs from the one who shows the picture.
class PictureTarget {
public:
    virtual ~PictureTarget() = default;

    // The picture is fullWidth x fullHeight. *width and *height come in as the full
    // size; lowering them asks for a smaller raster, 0 stops loading. A size larger
    // than the picture on either side gets the full-size raster.
    virtual void ChooseSize(uint32_t fullWidth, uint32_t fullHeight, uint32_t* width, uint32_t* height) {
        (void)fullWidth, (void)fullHeight, (void)width, (void)height;
    }

    // A raster of width x height pixels, rows `stride` bytes apart, top row first,
    // every byte 0 (black). Null when it can't be had.
    virtual uint8_t* MakeRaster(uint32_t width, uint32_t height, size_t stride) = 0;

    // Raster rows first .. first + count - 1 hold their final pixels.
    virtual void RowsReady(uint32_t first, uint32_t count) { (void)first, (void)count; }
};

class ZrvPictureLoader : private PixelRowSink {
public:
    explicit ZrvPictureLoader(PictureTarget* target);
    ~ZrvPictureLoader() override;
    ZrvPictureLoader(const ZrvPictureLoader&) = delete;
    ZrvPictureLoader& operator=(const ZrvPictureLoader&) = delete;

    // Takes the next `size` bytes of the file. False, with the reason, once loading
    // has failed; every later call then fails with the same reason.
    bool Feed(const uint8_t* bytes, size_t size, PictureError* why = nullptr);

    // The file has no more bytes: completes the rows that the runs left short
    // (black) and reports a file cut short.
    bool Finish(PictureError* why = nullptr);

    // The header's fields, once its 14 bytes have arrived.
    bool HasHeader() const { return headerBytes_ == kZrvHeaderBytes; }
    const ZrvHeader& Header() const { return header_; }

    // Bytes of runs that the header announces and that have not arrived.
    uint64_t RunBytesMissing() const { return expander_ ? expander_->RunBytesLeft() : ZrvRunBytes(header_.runCount); }

    // The raster size asked for (ChooseSize, no larger than the picture), 0 x 0
    // before it was asked.
    uint32_t AskedWidth() const { return askedWidth_; }
    uint32_t AskedHeight() const { return askedHeight_; }

    // The raster's size, 0 x 0 before it exists.
    uint32_t RasterWidth() const { return outWidth_; }
    uint32_t RasterHeight() const { return outHeight_; }

private:
    bool TakeRow(uint32_t index, const uint16_t* pixels) override;
    bool Start(PictureError* why);
    bool Stop(PictureError error, PictureError* why);
    void FlushBand(uint32_t band);
    void BlackRowsToEnd();

    PictureTarget* target_;
    PictureError failed_ = PictureError::None;
    uint8_t headerBuffer_[kZrvHeaderBytes] = {};
    uint32_t headerBytes_ = 0;
    ZrvHeader header_;
    std::unique_ptr<RunRowExpander> expander_;
    bool bottomFirst_ = false;
    bool finishing_ = false;

    uint8_t* raster_ = nullptr;  // owned by the target
    size_t stride_ = 0;
    uint32_t outWidth_ = 0;
    uint32_t outHeight_ = 0;
    bool scaled_ = false;
    uint32_t askedWidth_ = 0;
    uint32_t askedHeight_ = 0;

    // For a smaller raster: the first picture column of each raster column (and
    // the picture's width behind the last), and the channel sums of the band of
    // picture rows that falls on the raster row being gathered.
    OwnedBlock<uint32_t> columnStart_;
    OwnedBlock<uint64_t> sums_;
    uint32_t band_ = 0;          // the raster row being gathered
    uint32_t bandRowsSeen_ = 0;  // picture rows of it summed so far
};

}  // namespace vorlix
