// WebP through libwebp's WebPDecode, straight to B, G, R (or B, G, R, A) in one
// picture buffer of ours: libwebp writes its output by position, so it needs the
// whole picture's room; WebP's own limit of 16383 x 16383 and kMaxPictureBufferBytes
// bound it.
#include <webp/decode.h>

#include "codec/zrv_header.h"
#include "formats/row_feeder.h"
#include "formats/shared_library.h"
#include "formats/webp_read.h"

// WebPInitDecoderConfig and WebPGetFeatures are inline in the header, around these.
#define VORLIX_WEBP_FUNCTIONS(X) \
    X(WebPInitDecoderConfigInternal) X(WebPGetFeaturesInternal) X(WebPDecode) X(WebPFreeDecBuffer)

namespace vorlix {

namespace {

// The list drives both this table and its lookups, so a name added there gets a member and is
// searched for; one name not found refuses the whole table.
struct WebpFunctions {
    VORLIX_WEBP_FUNCTIONS(VORLIX_LIBRARY_MEMBER)
};

// libwebp's functions, the library opened on the first call (formats/shared_library.h).
const WebpFunctions* OpenLibwebp(std::string* detail) {
    // The lambda has a type of its own and OpenLibraryOnce keeps a static table per type, so going
    // through this one function fills the table once.
    return OpenLibraryOnce<WebpFunctions>(VORLIX_LIBWEBP_SONAME, VORLIX_LIBRARY_FILL(VORLIX_WEBP_FUNCTIONS), detail);
}

// The same in DecodeWebp, once it has opened it.
const WebpFunctions& Libwebp() { return *OpenLibwebp(nullptr); }

const char* StatusWords(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK: return "ok";
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_SUSPENDED: return "suspended";
        case VP8_STATUS_USER_ABORT: return "aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends early";
    }
    // Reached by a status that the header's enum doesn't name.
    return "unknown error";
}

// Owns the buffer, so that each return after its declaration in DecodeWebp gives it back.
struct WebpJob {
    uint8_t* picture = nullptr;
    ~WebpJob() { ResizeBuffer(&picture, 0); }
};

}  // namespace

// `detail` must not be null: libwebp's failures are written through it unchecked. Animation, size
// and memory are settled from the features, before any pixel is decoded.
bool DecodeWebp(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& options, CodecError* why,
                std::string* detail) {
    if (!OpenLibwebp(detail)) return Fail(why, CodecError::FormatLibraryMissing);
    WebPDecoderConfig config;
    // Must come before the features are read, as it clears the whole config, `input` included. It
    // returns 0 when the loaded library's ABI doesn't match the header's.
    if (!Libwebp().WebPInitDecoderConfigInternal(&config, WEBP_DECODER_ABI_VERSION)) return Fail(why, CodecError::DamagedWebp);
    VP8StatusCode status = Libwebp().WebPGetFeaturesInternal(bytes, size, &config.input, WEBP_DECODER_ABI_VERSION);
    if (status != VP8_STATUS_OK) {
        *detail = StatusWords(status);
        return Fail(why, status == VP8_STATUS_OUT_OF_MEMORY ? CodecError::OutOfMemory : CodecError::DamagedWebp);
    }
    const WebPBitstreamFeatures& features = config.input;
    if (features.has_animation) return Fail(why, CodecError::AnimatedWebp);
    // The sign is tested first because a negative int would turn into a huge uint64_t; the casts
    // to 16 bits below rely on this check.
    if (features.width <= 0 || features.height <= 0 ||
        !FitsZrv(static_cast<uint64_t>(features.width), static_cast<uint64_t>(features.height)))
        return Fail(why, CodecError::TooLargeForZrv);
    const uint16_t width = static_cast<uint16_t>(features.width);
    const uint16_t height = static_cast<uint16_t>(features.height);
    const bool alpha = features.has_alpha != 0;

    // A copy, since PictureBufferBytes takes it by pointer; the feeder is begun with the same
    // copy, so it sees any change made there.
    PictureOptions budget = options;
    WebpJob job;
    size_t bytesNeeded = 0;
    if (!PictureBufferBytes(uint64_t{width} * (alpha ? 4 : 3), height, &budget, &bytesNeeded, why)) return false;
    if (!ResizeBuffer(&job.picture, bytesNeeded)) return Fail(why, CodecError::OutOfMemory);
    RowFeeder feeder;
    if (!feeder.Begin(image, width, height, alpha ? RowLayout::Bgra : RowLayout::Bgr, budget, why)) return false;

    // Colour order and stride must match the feeder's layout, as Push takes these rows
    // unconverted: a row 100 pixels wide has 300 bytes of pixels, or 400 with alpha.
    config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = job.picture;
    config.output.u.RGBA.stride = static_cast<int>(feeder.RowBytes());
    config.output.u.RGBA.size = bytesNeeded;
    status = Libwebp().WebPDecode(bytes, size, &config);
    // Called before the status is looked at, so it covers failure too. External memory is not
    // libwebp's to free: the picture stays valid for the loop below.
    Libwebp().WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        *detail = StatusWords(status);
        return Fail(why, status == VP8_STATUS_OUT_OF_MEMORY ? CodecError::OutOfMemory : CodecError::DamagedWebp);
    }
    // Rows go on only after the whole decode succeeded, so a file cut short gives none of its
    // rows.
    for (uint32_t y = 0; y < height; ++y)
        if (!feeder.Push(job.picture + size_t{y} * feeder.RowBytes(), why)) return false;
    return feeder.Finish(why);
}

}  // namespace vorlix
