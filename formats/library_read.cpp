// DecodePicture's readers in a build with each format's own library.
#include "formats/gif_read.h"
#include "formats/jpeg_read.h"
#include "formats/picture_read.h"
#include "formats/png_read.h"
#include "formats/webp_read.h"

namespace vorlix {

// Picks the reader by the format that DecodePicture sniffed; that reader's result, `why` and
// `detail` go back to the caller unchanged. `detail` must not be null, since the GIF and JPEG
// readers write through it unchecked.
bool DecodeFormat(PictureFormat format, RunImage* image, const uint8_t* bytes, size_t size,
                  const PictureOptions& options, CodecError* why, std::string* detail) {
    switch (format) {
        case PictureFormat::Png: return DecodePng(image, bytes, size, options, why, detail);
        case PictureFormat::Jpeg: return DecodeJpeg(image, bytes, size, options, why, detail);
        case PictureFormat::Gif: return DecodeGif(image, bytes, size, options, why, detail);
        case PictureFormat::Webp: return DecodeWebp(image, bytes, size, options, why, detail);
        case PictureFormat::Tiff:  // not sniffed in this build
        case PictureFormat::Bmp:
        case PictureFormat::Unknown: break;
    }
    // The three cases above end here, and so would a value outside the enum; `detail` is left as
    // it came.
    return Fail(why, CodecError::NotBmp);
}

}  // namespace vorlix
