// The readers of a build without libpng, libjpeg, giflib and libwebp: such pictures
// are still recognised by their first bytes, and refused as a format this build does
// not read or write.
#include "formats/picture_read.h"

namespace vorlix {

bool DecodeFormat(PictureFormat format, RunImage*, const uint8_t*, size_t, const PictureOptions&, CodecError* why,
                  std::string*) {
    const bool picture = format != PictureFormat::Bmp && format != PictureFormat::Unknown;
    return Fail(why, picture ? CodecError::FormatNotInBuild : CodecError::NotBmp);
}

}  // namespace vorlix
