// Run image to PNG: 8-bit RGB, not interlaced, rows top row first, with exactly the
// pixels of the 24-bit BMP that WriteBitmap24 makes of the same image (each channel's
// kept bits at the top of its byte, the low bits 0; white is 248, 252, 248). An sBIT
// chunk says so: 5, 6 and 5 significant bits.
//
// With libpng (png_write.cpp), or on Windows with the system's PNG encoder, the
// Windows Imaging Component (wic_png_write.cpp), which is handed a band of about
// 1 MiB of rows at a time. The pixels are the same; the bytes are not (another
// deflate, and WIC writes no sBIT chunk).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codec/codec_error.h"
#include "codec/run_image.h"
#include "codec/zrv_decode.h"
#include "files/output_file.h"

#ifndef _WIN32
// libpng's own types (png_structp, png_infop), without its header.
struct png_struct_def;
struct png_info_def;
#endif

namespace vorlix {

#ifndef _WIN32
// libpng's write structures, destroyed together with their owner.
class PngWriteStructs {
public:
    PngWriteStructs() = default;
    PngWriteStructs(const PngWriteStructs&) = delete;
    PngWriteStructs& operator=(const PngWriteStructs&) = delete;
    ~PngWriteStructs();

    png_struct_def* png = nullptr;
    png_info_def* info = nullptr;
};
#endif

// A PNG written a row at a time through OutputFile: it appears whole or not at all.
class PngRowWriter {
public:
    PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;
    ~PngRowWriter();

    // Creates the temporary output and writes the header chunks. Where the PNG encoder
    // can't be had (its library missing), `*detail` (when given) says why.
    bool Open(const char* path, uint16_t width, uint16_t height, CodecError* why, std::string* detail = nullptr);
    // The next row, top row first: `width` pixel values.
    bool WriteRow(const uint16_t* pixels, CodecError* why);
    // After the last row: ends the image and puts the file in place.
    bool Commit(CodecError* why);

private:
    OutputFile out_;
#ifdef _WIN32
    struct Wic;  // the Windows Imaging Component's encoder and a band of rows for it
    std::unique_ptr<Wic> wic_;
#else
    PngWriteStructs png_;
    OwnedBlock<uint8_t> row_;
#endif
    uint16_t width_ = 0;
};

// The ZRV picture whose header was read from `source`, which stands at its first run
// (at offset `runsAt`), as a PNG at `path`: rows expanded a band at a time
// (DecodeZrvRowsTopFirst), black where no run reaches, as the BMP output has them. A
// bottom-up file needs a source that can seek (else NotRegularFile). `*detail` as for
// PngRowWriter::Open.
bool WriteZrvAsPng(const char* path, const ZrvHeader& header, ByteSource& source, uint64_t runsAt,
                   ZrvCoverage* coverage = nullptr, CodecError* why = nullptr, std::string* detail = nullptr);

}  // namespace vorlix
