// PNG through libpng's row interface: png_read_row, row after row as they inflate;
// interlaced pictures through png_set_interlace_handling into one picture buffer,
// since only their last pass completes the rows.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "input/row_feeder.h"

namespace {

// The largest chunk libpng may allocate for (text, ICC profiles and the like) and the
// most ancillary chunks it keeps: generous for real files, small next to a picture.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kMaxCachedChunks = 256;
constexpr uint64_t kDeflateMaxRatio = 1032;

struct PngSource {
    const uint8_t* bytes;
    size_t size;
    size_t at;
};

struct PngJob {
    RunImage* image = nullptr;
    PictureOptions options;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source{};
    RowFeeder feeder;
    uint8_t* picture = nullptr;  // interlaced pictures only
    std::string* detail = nullptr;

    ~PngJob() {
        png_destroy_read_struct(&png, &info, nullptr);
        ResizeBuffer(&picture, 0);
    }
};

void ReadBytes(png_structp png, png_bytep to, size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->at) png_error(png, "the file ends early");
    std::memcpy(to, source->bytes + source->at, count);
    source->at += count;
}

void OnError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job->detail->empty()) *job->detail = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The library part. libpng reports errors by a longjmp back into this frame, so no
// object here needs a destructor; what lives across the jump is in `job`.
bool ReadPng(PngJob* job, CodecError* why) {
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return Fail(why, CodecError::DamagedPng);

    png_set_read_fn(png, &job->source, ReadBytes);
    png_set_user_limits(png, 65535, 65535);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) ||
                       png_get_valid(png, info, PNG_INFO_tRNS);

    // A deflate stream unfolds to at most 1032 times its size, so a file too short
    // for its picture can be known before a picture buffer is made for it.
    const uint64_t packedBytes = uint64_t{png_get_rowbytes(png, info)} * height;
    const uint64_t left = job->source.size - job->source.at;
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE && packedBytes / 2 > kDeflateMaxRatio * left)
        png_error(png, "the file is too short for its picture");

    // To 8-bit B, G, R (and A): palette and grey expanded, tRNS made alpha, 16-bit
    // channels cut to their top byte.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    RowFeeder& feeder = job->feeder;
    if (!feeder.Begin(job->image, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                      alpha ? RowLayout::Bgra : RowLayout::Bgr, job->options, why))
        return false;
    if (png_get_rowbytes(png, info) != feeder.RowBytes()) png_error(png, "unexpected row layout");

    if (passes == 1) {
        for (png_uint_32 y = 0; y < height; ++y) {
            uint8_t* row = feeder.Row();
            png_read_row(png, row, nullptr);
            if (!feeder.Push(row, why)) return false;
        }
    } else {
        size_t bytes = 0;
        if (!PictureBufferBytes(feeder.RowBytes(), height, job->options, &bytes, why)) return false;
        if (!ResizeBuffer(&job->picture, bytes)) return Fail(why, CodecError::OutOfMemory);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, job->picture + y * feeder.RowBytes(), nullptr);
        for (png_uint_32 y = 0; y < height; ++y)
            if (!feeder.Push(job->picture + y * feeder.RowBytes(), why)) return false;
    }
    return feeder.Finish(why);
}

}  // namespace

bool DecodePng(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& options, CodecError* why,
               std::string* detail) {
    // The size from IHDR, where every valid file has it, before libpng is involved:
    // pictures a ZRV header can't describe are refused with that reason.
    constexpr size_t kIhdrEnd = 8 + 8 + 8;
    if (size >= kIhdrEnd && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
        const png_uint_32 width = png_get_uint_32(bytes + 16);
        const png_uint_32 height = png_get_uint_32(bytes + 20);
        if (width > 65535 || height > 65535) return Fail(why, CodecError::PictureTooLarge);
    }

    PngJob job;
    job.image = image;
    job.options = options;
    job.source = {bytes, size, 0};
    job.detail = detail;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning);
    if (!job.png) return Fail(why, CodecError::OutOfMemory);
    job.info = png_create_info_struct(job.png);
    if (!job.info) return Fail(why, CodecError::OutOfMemory);
    return ReadPng(&job, why);
}
