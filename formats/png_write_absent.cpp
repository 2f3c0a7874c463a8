// PNG output in a build without the picture formats: refused as a format that this
// build does not write.
#include "formats/png_write.h"

namespace vorlix {

#ifdef _WIN32
struct PngRowWriter::Wic {};
#else
PngWriteStructs::~PngWriteStructs() = default;
#endif

PngRowWriter::PngRowWriter() = default;
PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::Open(const char*, uint16_t, uint16_t, CodecError* why, std::string*) {
    return Fail(why, CodecError::FormatNotInBuild);
}

bool PngRowWriter::WriteRow(const uint16_t*, CodecError* why) { return Fail(why, CodecError::FormatNotInBuild); }

bool PngRowWriter::Commit(CodecError* why) { return Fail(why, CodecError::FormatNotInBuild); }

bool WriteZrvAsPng(const char*, const ZrvHeader&, ByteSource&, uint64_t, ZrvCoverage*, CodecError* why, std::string*) {
    return Fail(why, CodecError::FormatNotInBuild);
}

}  // namespace vorlix
