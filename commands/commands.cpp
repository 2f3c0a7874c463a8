#include "commands/commands.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "codec/bmp_dither.h"
#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/byte_source.h"
#include "codec/run_image.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_file.h"
#include "codec/zrv_header.h"
#include "commands/device_output.h"
#include "commands/output_path.h"
#include "commands/replace_question.h"
#include "commands/source_file.h"
#include "files/codec_files.h"
#include "files/file_handle.h"
#include "files/file_stream.h"
#include "files/output_file.h"
#include "files/output_sink.h"
#include "files/picture_blocks.h"
#include "formats/picture_read.h"
#include "formats/png_write.h"

namespace vorlix {

namespace {

// The second filter offers the pictures that this build reads besides BMP.
const DirectionInfo& BmpToZrv() {
    static const std::string filter = [] {
        std::string list = "BMP Files (*.BMP)|*.BMP|All pictures|*.BMP;";
        list += PicturePatterns();
        list += "||";
        return list;
    }();
    static const DirectionInfo info = {{"Source BMP To ZRV:", "*.bmp", filter.c_str()}, ".zrv"};
    return info;
}

const DirectionInfo kZrvToBmp = {
    {"Source ZRV To BMP:", "*.zrv", "ZRV Files (*.ZRV)|*.ZRV||"},
    ".bmp",
};

// What one conversion holds: from a BMP, the run image and the source's bytes, both
// picture-sized blocks. Released explicitly at the point each command chooses, and in
// any case when the holder goes away.
struct ConversionMemory {
    ConversionMemory() { image.blocks = &blocks; }
    ConversionMemory(const ConversionMemory&) = delete;
    ConversionMemory& operator=(const ConversionMemory&) = delete;

    PictureBlocks blocks;
    OwnedRunImage image;
    OwnedBlock<uint8_t> bytes{&blocks};

    void Release() {
        ClearRunImage(&image);
        bytes.Resize(0);
    }
};

// A file that nobody else sees (std::tmpfile: it goes when it is closed, and with the
// process however that ends), for bytes that must be read back in an order that
// neither the source nor the output allows.
class ScratchFile {
public:
    explicit ScratchFile(bool wanted = true) : file_(wanted ? std::tmpfile() : nullptr) {}
    std::FILE* get() const { return file_.get(); }

private:
    FileHandle file_;
};

// The runs of a ZRV from a pipe, copied into `scratch` for a decoder that reads them
// out of their order; the scratch file then stands at its start. Truncated when the
// pipe ends before the runs that the header announces.
bool SpoolRuns(ByteSource& rest, const ZrvHeader& header, std::FILE* scratch, CodecError* why) {
    OwnedBlock<uint8_t> buffer;
    constexpr size_t kPiece = size_t{1} << 20;
    if (!buffer.Resize(kPiece)) return Fail(why, CodecError::OutOfMemory);
    FileSink spool(scratch);
    for (uint64_t left = ZrvRunBytes(header.runCount); left != 0;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, left));
        const size_t got = rest.Read(buffer.get(), want);
        spool.Write(buffer.get(), got);
        if (spool.Failed()) return Fail(why, CodecError::ScratchFailed);
        if (got < want) return Fail(why, rest.ShortReadReason());
        left -= got;
    }
    if (std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0) return Fail(why, CodecError::ScratchFailed);
    return true;
}

// ZRV to BMP or PNG as a stream: the header checked before the output is opened (so
// that a refused file leaves an existing output as it was), then the runs read,
// expanded and written a band at a time, never a whole raster. The output appears
// whole or not at all. Where the rows must come out in another order than the runs
// give them (a top-down picture into a BMP that can't seek, a bottom-up one into a
// PNG) and the source is a pipe, its runs go through a scratch file first.
bool ConvertFromZrv(SourceStream* source, const std::string& outputPath, const ConvertOptions& options,
                    ZrvCoverage* coverage, CodecError* why, std::string* detail) {
    FileSource runs(source->file.get());
    ZrvHeader header;
    if (!ReadZrvHeader(runs, &header, why)) return false;
    if (options.pngOutput) {
        if (!source->stream || !ZrvBottomUp(header.flags))
            return WriteZrvAsPng(outputPath.c_str(), header, runs, kZrvHeaderBytes, coverage, why, detail);
        ScratchFile scratch;
        if (!scratch.get()) return Fail(why, CodecError::ScratchFailed);
        if (!SpoolRuns(runs, header, scratch.get(), why)) return false;
        FileSource spooled(scratch.get());
        return WriteZrvAsPng(outputPath.c_str(), header, spooled, 0, coverage, why, detail);
    }
    uint64_t bmpBytes = 0;
    if (!Bmp24FileBytes(header.width, header.height, &bmpBytes, why)) return false;
    OutputFile out;
    OutputFileSink sink(out);
    if (!out.Open(outputPath.c_str(), why)) return false;
    const PictureBlocks blocks;
    bool decoded;
    if (source->stream && !ZrvBottomUp(header.flags) && !out.CanSeek()) {
        ScratchFile scratch;
        if (!scratch.get()) return Fail(why, CodecError::ScratchFailed);
        if (!SpoolRuns(runs, header, scratch.get(), why)) return false;
        FileSource spooled(scratch.get());
        decoded = DecodeZrvRuns(header, spooled, 0, sink, coverage, why, &blocks);
    } else {
        decoded = DecodeZrvRuns(header, runs, kZrvHeaderBytes, sink, coverage, why, &blocks);
    }
    if (!decoded) return WriterFailed(sink, why);  // a write's own reason
    return out.Commit(why);
}

enum class StreamOutcome { Done, Failed, WholeFile };

StreamOutcome Failed(CodecError* why, CodecError error) {
    Fail(why, error);
    return StreamOutcome::Failed;
}

// Copies the scratch file, from its start, into the output.
bool CopyScratch(std::FILE* scratch, OutputFile& out, CodecError* why) {
    if (std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0) return Fail(why, CodecError::ScratchFailed);
    OwnedBlock<uint8_t> buffer;
    constexpr size_t kPiece = size_t{1} << 20;
    if (!buffer.Resize(kPiece)) return Fail(why, CodecError::OutOfMemory);
    OutputFileSink sink(out);
    size_t got;
    while ((got = std::fread(buffer.get(), 1, kPiece, scratch)) != 0 && !sink.Failed()) sink.Write(buffer.get(), got);
    if (std::ferror(scratch)) return Fail(why, CodecError::ScratchFailed);
    return SinkOutcome(sink, why);
}

// Writes the ZRV file of the planned BMP in `source` into the output. The run count
// goes into the header last, so an output that can't seek (standard output, a pipe)
// from a source that can't either takes the file through a scratch file first, and
// so does top-down RLE data, whose rows are placed by offset; from a source that
// seeks, plain rows are counted in a first pass (EncodeBitmapRows).
StreamOutcome EncodePlanned(ByteSource& source, bool sourceSeeks, const BitmapStart& start,
                            const std::string& outputPath, CodecError* why) {
    OutputFile out;
    if (!out.Open(outputPath.c_str(), why)) return StreamOutcome::Failed;
    ReplaySource replay(source, start.bytes.get(), start.size);
    const PictureBlocks blocks;
    ScratchFile scratch(!out.CanSeek() && (!sourceSeeks || RleRowsPlaced(start.layout)));
    if (scratch.get()) {
        FileSink held(scratch.get());
        if (!EncodeBitmapRows(replay, start.layout, held, why, &blocks))
            return held.Failed() ? Failed(why, CodecError::ScratchFailed) : StreamOutcome::Failed;
        if (!CopyScratch(scratch.get(), out, why)) return StreamOutcome::Failed;
        return out.Commit(why) ? StreamOutcome::Done : StreamOutcome::Failed;
    }
    // Also where no scratch file could be had: EncodeBitmapRows then holds the ZRV file
    // in memory (it grows with the runs, never with a header field) and writes it whole.
    OutputFileSink sink(out);
    if (!EncodeBitmapRows(replay, start.layout, sink, why, &blocks)) {
        WriterFailed(sink, why);  // a write's own reason
        return StreamOutcome::Failed;
    }
    return out.Commit(why) ? StreamOutcome::Done : StreamOutcome::Failed;
}

// A BMP whose rows are stored top row first, from a pipe: the stream goes into the
// scratch file (the bytes held, then the rest), which is then read band by band from
// its end like any such file.
StreamOutcome EncodeThroughScratch(std::FILE* scratch, ByteSource& rest, const BitmapStart& start,
                                   const std::string& outputPath, CodecError* why) {
    FileSink spool(scratch);
    spool.Write(start.bytes.get(), start.size);
    OwnedBlock<uint8_t> buffer;
    constexpr size_t kPiece = size_t{1} << 20;
    if (!buffer.Resize(kPiece)) return Failed(why, CodecError::OutOfMemory);
    size_t got;
    while (!spool.Failed() && (got = rest.Read(buffer.get(), kPiece)) != 0) spool.Write(buffer.get(), got);
    if (rest.Failed()) return Failed(why, CodecError::ReadFailed);
    if (spool.Failed() || std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0)
        return Failed(why, CodecError::ScratchFailed);
    FileSource spooled(scratch);
    BitmapStart again;
    if (!ReadBitmapStart(spooled, &again, why) || !PlanBitmap(spooled, &again, why)) return StreamOutcome::Failed;
    if (!again.stream) return Failed(why, CodecError::ReadFailed);  // the same bytes as a file always stream
    return EncodePlanned(spooled, true, again, outputPath, why);
}

// BMP to ZRV as a stream (see EncodeBitmapRows and BitmapStart): the first bytes
// sniffed and the header checked before the output is opened, then the rows (or the
// RLE data) read a band at a time, from a regular file or a pipe, into any output.
// What can't be streamed is read whole (WholeFile): PNG, JPEG, GIF and WebP. A regular
// file is then read again from its start; from a stream, the bytes read so far are
// handed over in `memory->bytes` (`*held` of them).
// A BMP to be dithered, its layout planned: its rows read front to back (from a pipe
// too), their runs held until the output is written whole.
StreamOutcome EncodeDithered(ByteSource& source, const BitmapStart& start, const std::string& outputPath,
                             ConversionMemory* memory, CodecError* why) {
    ReplaySource replay(source, start.bytes.get(), start.size);
    if (!DitherBitmapRows(replay, start.layout, &memory->image, kMaxRunBytes, why)) return StreamOutcome::Failed;
    return WriteZrvFile(outputPath.c_str(), &memory->image, why) ? StreamOutcome::Done : StreamOutcome::Failed;
}

StreamOutcome ConvertBmpStream(SourceStream* source, const std::string& outputPath, bool dither,
                               ConversionMemory* memory, uint64_t* held, CodecError* why) {
    *held = 0;
    FileSource file(source->file.get());
    BitmapStart start;
    if (!ReadBitmapStart(file, &start, why)) return StreamOutcome::Failed;
    const PictureFormat format = SniffPictureFormat(start.bytes.get(), start.size);
    const bool bmp = start.size != 0 && (format == PictureFormat::Bmp || format == PictureFormat::Unknown);
    if (bmp && !PlanBitmap(file, &start, why)) return StreamOutcome::Failed;
    if (bmp && dither && DithersBitmap(start.layout)) return EncodeDithered(file, start, outputPath, memory, why);
    if (bmp && !start.stream && source->stream && CanStreamBitmap(start.layout, true)) {
        ScratchFile scratch;
        if (scratch.get()) return EncodeThroughScratch(scratch.get(), file, start, outputPath, why);
        // Without a scratch file (none can be made in the temporary folder), read whole.
    }
    if (!bmp || !start.stream) {
        if (!source->stream)
            return file.Seek(0) ? StreamOutcome::WholeFile : Failed(why, CodecError::ReadFailed);
        std::swap(*memory->bytes.slot(), *start.bytes.slot());
        *held = start.size;
        return StreamOutcome::WholeFile;
    }
    return EncodePlanned(file, !source->stream, start, outputPath, why);
}

// Reads and converts the source, then writes the output, leaving what it used in
// `memory`. The output is opened only when the source was read far enough (a BMP
// streamed: its header checked; another picture, or a BMP that can't be streamed: read
// whole and converted; a ZRV: its header checked), so a failure before the write
// leaves an existing output as it was. An output that is the source
// itself (the same path, a link to it, another hard link) is refused before anything
// is read: its conversion would take the source's place.
bool Convert(Direction direction, const std::string& sourcePath, const std::string& outputPath,
             const ConvertOptions& options, ConversionMemory* memory, ZrvCoverage* coverage, CodecError* why,
             std::string* detail) {
    SourceStream source;
    if (!OpenSource(sourcePath.c_str(), &source, why)) return false;
    if (OutputWouldReplace(outputPath.c_str(), source.identity)) return Fail(why, CodecError::OutputIsSource);
    // One reason for a file without bytes, whichever way it is read.
    if (!source.stream && source.size == 0) return Fail(why, CodecError::EmptyFile);
    if (direction == Direction::ZrvToBmp) return ConvertFromZrv(&source, outputPath, options, coverage, why, detail);
    uint64_t held = 0;
    const StreamOutcome streamed = ConvertBmpStream(&source, outputPath, options.dither, memory, &held, why);
    if (streamed != StreamOutcome::WholeFile) return streamed == StreamOutcome::Done;
    const uint64_t size = LoadSource(&source, &memory->bytes, why, held);
    source.file.reset();  // read whole: not held open while the picture is converted and written
    if (size == 0) return false;
    // LoadSource never returns more than a size_t can hold.
    const size_t count = static_cast<size_t>(size);
    // By content: PNG, JPEG, GIF and WebP through their libraries; anything else is
    // read as a BMP, which names what is wrong with it.
    const PictureFormat format = SniffPictureFormat(memory->bytes.get(), count);
    if (format == PictureFormat::Bmp || format == PictureFormat::Unknown) {
        const bool encoded = options.dither ? DitherBitmap(&memory->image, memory->bytes.get(), count, kMaxRunBytes, why)
                                            : EncodeBitmap(&memory->image, memory->bytes.get(), count, why);
        if (!encoded) return false;
    } else {
        PictureOptions picture;
        picture.background = {static_cast<uint8_t>(options.background >> 16),
                              static_cast<uint8_t>(options.background >> 8), static_cast<uint8_t>(options.background)};
        picture.dither = options.dither;
        const bool decoded = DecodePicture(&memory->image, memory->bytes.get(), count, picture, why, detail);
        memory->bytes.Resize(0);  // the runs are all that is needed from here on
        if (!decoded) return false;
    }
    return WriteZrvFile(outputPath.c_str(), &memory->image, why);
}

// One command from the chooser to its one message. When the output exists already,
// the user is asked first whether to replace it; Cancel ends the command there, with
// no message and no file touched. The busy cursor runs from the confirmed choice (and
// answer) to the message. The success message is shown while the memory is still
// held, and the memory released after it; on failure the memory is released first.
// A failure's message names the output on its first line and the reason on a second,
// in the command-line converter's words.
void RunCommand(CommandUi& ui, Direction direction) {
    const DirectionInfo& info = DescribeDirection(direction);
    std::string sourcePath;
    if (!ChooseSourceFile(ui, direction, info.chooser.title, &sourcePath)) return;

    std::string outputPath = MakeOutputPath(sourcePath, info.targetExtension);
    if (OutputExists(outputPath) && !ui.AskToReplace(ReplaceQuestion({outputPath}))) return;

    BusyCursorScope busy(ui);
    ConversionMemory memory;
    CodecError why = CodecError::None;
    std::string detail;
    ZrvCoverage coverage;
    const bool converted = Convert(direction, sourcePath, outputPath, ConvertOptions{}, &memory, &coverage, &why, &detail);
    busy.End();
    if (converted) {
        // A damaged ZRV file still converts, but the user is told what is missing.
        if (coverage.Complete())
            ui.ShowMessage(outputPath + " created...", MessageIcon::Information);
        else
            ui.ShowMessage(outputPath + " created...\n" + DescribeCoverage(coverage), MessageIcon::Warning);
        memory.Release();
    } else {
        memory.Release();
        std::string reason = DescribeCodecError(why);
        if (!detail.empty()) reason += " (" + detail + ")";
        ui.ShowMessage("ERROR creating " + outputPath + "\n" + reason, MessageIcon::Error);
    }
}

}  // namespace

const DirectionInfo& DescribeDirection(Direction direction) {
    return direction == Direction::BmpToZrv ? BmpToZrv() : kZrvToBmp;
}

bool ChooseSourceFile(CommandUi& ui, Direction direction, const char* title, std::string* sourcePath) {
    ChooserRequest request = DescribeDirection(direction).chooser;
    request.title = title;
    std::string chosen;
    if (!ui.ChooseFile(request, &chosen)) return false;
    *sourcePath = std::move(chosen);
    return true;
}

std::string DescribeCoverage(const ZrvCoverage& coverage) {
    return "runs cover " + std::to_string(coverage.covered) + " of " + std::to_string(coverage.pixels) +
           " pixels; the rest is black";
}

void RunBmpToZrvCommand(CommandUi& ui) { RunCommand(ui, Direction::BmpToZrv); }

void RunZrvToBmpCommand(CommandUi& ui) { RunCommand(ui, Direction::ZrvToBmp); }

bool ConvertFile(Direction direction, const std::string& sourcePath, const std::string& outputPath,
                 CodecError* why, ZrvCoverage* coverage) {
    return ConvertFile(direction, sourcePath, outputPath, ConvertOptions{}, why, nullptr, coverage);
}

bool ConvertFile(Direction direction, const std::string& sourcePath, const std::string& outputPath,
                 const ConvertOptions& options, CodecError* why, std::string* detail, ZrvCoverage* coverage) {
    if (detail) detail->clear();
    if (options.cArray || options.rgb565) return ConvertForDevice(direction, sourcePath, outputPath, options, why, detail);
    ConversionMemory memory;
    return Convert(direction, sourcePath, outputPath, options, &memory, coverage, why, detail);
}

}  // namespace vorlix
