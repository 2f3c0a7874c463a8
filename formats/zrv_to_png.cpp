// A ZRV picture as a PNG, a row at a time: the same on every system, whichever encoder
// PngRowWriter has (libpng, or WIC on Windows).
#include "formats/png_write.h"

namespace vorlix {

namespace {

// Rows, top row first, into the PNG.
class PngRows : public PixelRowSink {
public:
    PngRows(PngRowWriter* writer, CodecError* why) : writer_(writer), why_(why) {}
    bool TakeRow(uint32_t, const uint16_t* pixels) override { return writer_->WriteRow(pixels, why_); }

private:
    PngRowWriter* writer_;
    CodecError* why_;
};

}  // namespace

bool WriteZrvAsPng(const char* path, const ZrvHeader& header, ByteSource& source, uint64_t runsAt,
                   ZrvCoverage* coverage, CodecError* why, std::string* detail) {
    if (header.width == 0 || header.height == 0) return Fail(why, CodecError::NoPixels);
    PngRowWriter writer;
    if (!writer.Open(path, header.width, header.height, why, detail)) return false;
    CodecError rowFailure = CodecError::None;
    PngRows rows(&writer, &rowFailure);
    if (!DecodeZrvRowsTopFirst(header, source, runsAt, rows, coverage, why))
        return rowFailure != CodecError::None ? Fail(why, rowFailure) : false;
    return writer.Commit(why);
}

}  // namespace vorlix
