/*
 * Builds a device-ready output whole in memory, then writes it in one go. ConvertForDevice turns
 * the source into a run image, through EncodeSource for a picture or ReadZrvStream for a ZRV, and
 * serialises that image into a MemorySink as a ZRV file or as RGB565 words. WriteWhole then sends
 * those bytes out, raw or as C array text. Since the output is opened last, a source that can't be
 * read or converted leaves an existing output untouched.
 */
#include "commands/device_output.h"

#include "codec/bmp_dither.h"
#include "codec/bmp_encode.h"
#include "codec/byte_sink.h"
#include "codec/c_array.h"
#include "files/output_file.h"
#include "files/output_sink.h"
#include "files/picture_blocks.h"
#include "codec/rgb565_write.h"
#include "codec/run_image.h"
#include "codec/zrv_file.h"
#include "files/codec_files.h"
#include "commands/source_file.h"
#include "formats/picture_read.h"

namespace vorlix {

namespace {

// Cuts at the last separator of either kind, so "out/a\b.h" gives "b.h"; a path without one comes
// back unchanged, and one that ends in a separator gives an empty string.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Picks the decoder by content, not by file name. Only the DecodePicture branch can fill `detail`;
// a BMP failure is told by `why` alone.
bool EncodeSource(SourceStream* source, const ConvertOptions& options, RunImage* image, CodecError* why,
                  std::string* detail) {
    OwnedBlock<uint8_t> bytes(image->blocks);
    const uint64_t size = LoadSource(source, &bytes, why);
    if (size == 0) return false;
    const size_t count = static_cast<size_t>(size);  // LoadSource never returns more
    const PictureFormat format = SniffPictureFormat(bytes.get(), count);
    if (format == PictureFormat::Bmp || format == PictureFormat::Unknown)
        return options.dither ? DitherBitmap(image, bytes.get(), count, kMaxRunBytes, why)
                              : EncodeBitmap(image, bytes.get(), count, why);
    PictureOptions picture;
    // Each cast keeps the low byte of the shifted value: 0xFF8000 becomes 255, 128, 0.
    picture.background = {static_cast<uint8_t>(options.background >> 16),
                          static_cast<uint8_t>(options.background >> 8), static_cast<uint8_t>(options.background)};
    picture.dither = options.dither;
    return DecodePicture(image, bytes.get(), count, picture, why, detail);
}

// A null `info` means the bytes go out as they are. Commit comes only after the sink reports no
// failed write.
bool WriteWhole(const std::string& outputPath, const uint8_t* bytes, size_t size, const CArrayInfo* info,
                CodecError* why) {
    OutputFile out;
    if (!out.Open(outputPath.c_str(), why)) return false;
    OutputFileSink sink(out);
    if (info)
        WriteCArray(sink, *info, bytes, size);
    else
        sink.Write(bytes, size);
    if (!SinkOutcome(sink, why)) return false;
    return out.Commit(why);
}

}  // namespace

bool ConvertForDevice(Direction direction, const std::string& sourcePath, const std::string& outputPath,
                      const ConvertOptions& options, CodecError* why, std::string* detail) {
    SourceStream source;
    if (!OpenSource(sourcePath.c_str(), &source, why)) return false;
    if (OutputWouldReplace(outputPath.c_str(), source.identity)) return Fail(why, CodecError::OutputIsSource);
    // Declared before `image`, which keeps a pointer to it, and so destroyed after it.
    PictureBlocks blocks;
    OwnedRunImage image;
    image.blocks = &blocks;
    const bool read = direction == Direction::BmpToZrv ? EncodeSource(&source, options, &image, why, detail)
                                                        : ReadZrvStream(&image, source.file.get(), why);
    source.file.reset();  // read whole: not held open while the output is written
    if (!read) return false;

    MemorySink bytes;
    const bool made = direction == Direction::BmpToZrv ? WriteZrv(bytes, &image, why)
                                                        : WriteRgb565(bytes, &image, options.bigEndian, why);
    // A sink that failed here ran out of memory, which replaces any reason the writer gave.
    if (!made) return bytes.Failed() ? Fail(why, CodecError::OutOfMemory) : false;
    if (!options.cArray) return WriteWhole(outputPath, bytes.data(), bytes.size(), nullptr, why);

    CArrayInfo info;
    const bool toStandardOutput = outputPath == "-";
    // With standard output there is no file name to derive from, so the source path serves
    // instead.
    info.name = !options.arrayName.empty() ? options.arrayName
                                           : CIdentifierFrom(toStandardOutput ? sourcePath : outputPath);
    info.fileName = toStandardOutput ? info.name + ".h" : BaseName(outputPath);
    info.sourceName = sourcePath == "-" ? "standard input" : BaseName(sourcePath);
    info.what = direction == Direction::BmpToZrv ? "a ZRV file"
                : options.bigEndian                ? "RGB565 words, top row first, high byte first"
                                                   : "RGB565 words, top row first, low byte first";
    info.width = image.width;
    info.height = image.height;
    return WriteWhole(outputPath, bytes.data(), bytes.size(), &info, why);
}

}  // namespace vorlix
