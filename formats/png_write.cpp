#include "formats/png_write.h"


#include <csetjmp>
#include <cstdlib>

#include "codec/pixels.h"
#include "codec/run_image.h"
#include "formats/png_library.h"

namespace vorlix {

namespace {

// libpng's functions: PngRowWriter::Open opens the library before any step that
// calls them.
const PngFunctions& Libpng() { return *OpenLibpng(nullptr); }

void WriteBytes(png_structp png, png_bytep data, size_t size) {
    static_cast<OutputFile*>(Libpng().png_get_io_ptr(png))->Write(data, size);
}

void FlushNothing(png_structp) {}

[[noreturn]] void OnError(png_structp png, png_const_charp) {
    Libpng().png_longjmp(png, 1);
    std::abort();  // png_longjmp does not return (it aborts itself where it can't jump)
}

void OnWarning(png_structp, png_const_charp) {}

// libpng's steps, each in a frame with nothing to destroy: its errors longjmp here.
bool WriteHeader(png_structp png, png_infop info, OutputFile* out, uint16_t width, uint16_t height) {
    if (setjmp(VORLIX_PNG_JMPBUF(Libpng(), png))) return false;
    Libpng().png_set_write_fn(png, out, WriteBytes, FlushNothing);
    // Speed over size: zlib level 1 and the Sub and Up filters take half the processor
    // time of libpng's defaults (level 6, all five filters): for 4096 x 4096 pixels
    // 1.6 s against 3.5 s on a photo-like picture, 0.17 s against 0.36 s on a flat one,
    // whose file grows from 89 KB to 315 KB.
    Libpng().png_set_compression_level(png, 1);
    Libpng().png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    Libpng().png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_8 significant{};
    significant.red = 5;
    significant.green = 6;
    significant.blue = 5;
    Libpng().png_set_sBIT(png, info, &significant);
    Libpng().png_write_info(png, info);
    return true;
}

bool WriteOneRow(png_structp png, png_bytep row) {
    if (setjmp(VORLIX_PNG_JMPBUF(Libpng(), png))) return false;
    Libpng().png_write_row(png, row);
    return true;
}

bool WriteEnd(png_structp png, png_infop info) {
    if (setjmp(VORLIX_PNG_JMPBUF(Libpng(), png))) return false;
    Libpng().png_write_end(png, info);
    return true;
}

}  // namespace

PngRowWriter::PngRowWriter() = default;
PngRowWriter::~PngRowWriter() = default;

PngWriteStructs::~PngWriteStructs() {
    if (png) Libpng().png_destroy_write_struct(&png, &info);
}

bool PngRowWriter::Open(const char* path, uint16_t width, uint16_t height, CodecError* why, std::string* detail) {
    if (width == 0 || height == 0) return Fail(why, CodecError::NoPixels);
    width_ = width;
    if (!OpenLibpng(detail)) return Fail(why, CodecError::FormatLibraryMissing);
    png_.png = Libpng().png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png_.png) return Fail(why, CodecError::OutOfMemory);
    png_.info = Libpng().png_create_info_struct(png_.png);
    if (!png_.info || !row_.Resize(size_t{width} * 3)) return Fail(why, CodecError::OutOfMemory);
    if (!out_.Open(path, why)) return false;
    if (!WriteHeader(png_.png, png_.info, &out_, width, height)) return Fail(why, CodecError::WriteFailed);
    return true;
}

bool PngRowWriter::WriteRow(const uint16_t* pixels, CodecError* why) {
    uint8_t* to = row_.get();
    for (uint32_t x = 0; x < width_; ++x, to += 3) {
        to[0] = PixelRed(pixels[x]);
        to[1] = PixelGreen(pixels[x]);
        to[2] = PixelBlue(pixels[x]);
    }
    if (!WriteOneRow(png_.png, row_.get())) return Fail(why, out_.WriteFailure());
    return true;
}

bool PngRowWriter::Commit(CodecError* why) {
    if (!WriteEnd(png_.png, png_.info)) return Fail(why, out_.WriteFailure());
    return out_.Commit(why);
}

}  // namespace vorlix
