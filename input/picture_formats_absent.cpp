// The input layer of a build without libpng, libjpeg, giflib and libwebp (the
// Windows build): such pictures are still recognised by their first bytes, and
// refused as a format this build does not read or write.
#include "input/gif_read.h"
#include "input/jpeg_read.h"
#include "input/png_read.h"
#include "input/png_write.h"
#include "input/webp_read.h"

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

PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::Open(const char*, uint16_t, uint16_t, CodecError* why) {
    return Fail(why, CodecError::FormatNotInBuild);
}

bool PngRowWriter::WriteRow(const uint16_t*, CodecError* why) { return Fail(why, CodecError::FormatNotInBuild); }

bool PngRowWriter::Commit(CodecError* why) { return Fail(why, CodecError::FormatNotInBuild); }

bool WriteZrvAsPng(const char*, const ZrvHeader&, ByteSource&, uint64_t, ZrvCoverage*, CodecError* why) {
    return Fail(why, CodecError::FormatNotInBuild);
}

}  // namespace vorlix
