// The input layer of a build without libpng, libjpeg, giflib and libwebp (the
// Windows build): such pictures are still recognised by their first bytes, and
// refused as a format this build does not read or write.
#include "formats/gif_read.h"
#include "formats/jpeg_read.h"
#include "formats/png_read.h"
#include "formats/webp_read.h"

namespace vorlix {

bool DecodePng(RunImage*, const uint8_t*, size_t, const PictureOptions&, CodecError* why, std::string*) {
    return Fail(why, CodecError::FormatNotInBuild);
}

bool DecodeJpeg(RunImage*, const uint8_t*, size_t, const PictureOptions&, CodecError* why, std::string*) {
    return Fail(why, CodecError::FormatNotInBuild);
}

bool DecodeGif(RunImage*, const uint8_t*, size_t, const PictureOptions&, CodecError* why, std::string*) {
    return Fail(why, CodecError::FormatNotInBuild);
}

bool DecodeWebp(RunImage*, const uint8_t*, size_t, const PictureOptions&, CodecError* why, std::string*) {
    return Fail(why, CodecError::FormatNotInBuild);
}

}  // namespace vorlix
