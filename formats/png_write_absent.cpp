// PNG output in a build without libpng (Windows): refused as a format that this
// build does not write.
#include "formats/png_write.h"

namespace vorlix {

PngWriteStructs::~PngWriteStructs() = default;

bool PngRowWriter::Open(const char*, uint16_t, uint16_t, CodecError* why) {
    return Fail(why, CodecError::FormatNotInBuild);
}

bool PngRowWriter::WriteRow(const uint16_t*, CodecError* why) { return Fail(why, CodecError::FormatNotInBuild); }

bool PngRowWriter::Commit(CodecError* why) { return Fail(why, CodecError::FormatNotInBuild); }

bool WriteZrvAsPng(const char*, const ZrvHeader&, ByteSource&, uint64_t, ZrvCoverage*, CodecError* why) {
    return Fail(why, CodecError::FormatNotInBuild);
}

}  // namespace vorlix
