#include "commands/commands.h"

#include <cstdio>
#include <utility>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/byte_source.h"
#include "codec/output_file.h"
#include "codec/output_sink.h"
#include "codec/run_image.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_file.h"
#include "commands/source_file.h"

namespace {

const DirectionInfo kBmpToZrv = {
    {"Source BMP To ZRV:", "*.bmp", "BMP Files (*.BMP)|*.BMP||"},
    ".zrv",
};

const DirectionInfo kZrvToBmp = {
    {"Source ZRV To BMP:", "*.zrv", "ZRV Files (*.ZRV)|*.ZRV||"},
    ".bmp",
};

// What one conversion holds: from a BMP, the run image and the source's bytes.
// Released explicitly at the point each command chooses, and in any case when the
// holder goes away.
struct ConversionMemory {
    OwnedRunImage image;
    OwnedBlock<uint8_t> bytes;

    void Release() {
        ClearRunImage(&image);
        bytes.Resize(0);
    }
};

// ZRV to BMP as a stream: the source opened once, its header checked before the
// output is opened (so that a refused file leaves an existing output as it was),
// then the runs read, expanded and written a band at a time, never a whole raster.
// The output appears whole or not at all; an output path equal to the source path
// is harmless, as the source stays open until the output replaces it.
bool ConvertZrvToBmp(const std::string& sourcePath, const std::string& outputPath, ZrvCoverage* coverage,
                     CodecError* why) {
    uint64_t size = 0;
    std::FILE* file = OpenSourceFile(sourcePath.c_str(), &size, why);
    if (!file) return false;
    FileSource source(file);
    ZrvHeader header;
    uint64_t bmpBytes = 0;
    bool ok = ReadZrvHeader(source, &header, why) && Bmp24FileBytes(header.width, header.height, &bmpBytes, why);
    if (ok) {
        OutputFile out;
        OutputFileSink sink(out);
        ok = out.Open(outputPath.c_str(), why) && DecodeZrvRuns(header, source, kZrvHeaderBytes, sink, coverage, why) &&
             out.Commit(why);
    }
    std::fclose(file);
    return ok;
}

// Reads and converts the source, then writes the output, leaving what it used in
// `memory`. From a BMP, the source is read whole and closed before the output is
// opened, and the output is opened only when reading and converting succeeded, so a
// failure before the write leaves an existing output as it was, and an output path
// equal to the source path is harmless.
bool Convert(Direction direction, const std::string& sourcePath, const std::string& outputPath,
             ConversionMemory* memory, ZrvCoverage* coverage, CodecError* why) {
    if (direction == Direction::ZrvToBmp) return ConvertZrvToBmp(sourcePath, outputPath, coverage, why);
    const uint64_t size = LoadWholeFile(memory->bytes.slot(), sourcePath.c_str(), why);
    if (size == 0) return false;
    // LoadWholeFile never returns more than a size_t can hold.
    if (!EncodeBitmap(&memory->image, memory->bytes.get(), static_cast<size_t>(size), why)) return false;
    return WriteZrvFile(outputPath.c_str(), &memory->image, why);
}

// Ends the busy cursor once, when asked or at the latest when it goes away.
class BusyCursorScope {
public:
    explicit BusyCursorScope(CommandUi& ui) : ui_(ui) {}
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;
    ~BusyCursorScope() { End(); }

    void End() {
        if (active_) {
            active_ = false;
            ui_.EndBusyCursor();
        }
    }

private:
    CommandUi& ui_;
    bool active_ = true;
};

// One command from the chooser to its one message. The success message is shown
// while the memory is still held, and the memory released after it; on failure the
// memory is released first. The message never says which step failed.
void RunCommand(CommandUi& ui, Direction direction) {
    const DirectionInfo& info = DescribeDirection(direction);
    std::string sourcePath;
    if (!ChooseSourceFile(ui, direction, info.chooser.title, &sourcePath)) return;
    BusyCursorScope busy(ui);  // begun by ChooseSourceFile on confirmation

    std::string outputPath = MakeOutputPath(sourcePath, info.targetExtension);
    ConversionMemory memory;
    const bool converted = Convert(direction, sourcePath, outputPath, &memory, nullptr, nullptr);
    busy.End();
    if (converted) {
        ui.ShowMessage(outputPath + " created...", MessageIcon::Information);
        memory.Release();
    } else {
        memory.Release();
        ui.ShowMessage("ERROR creating " + outputPath, MessageIcon::Error);
    }
}

}  // namespace

const DirectionInfo& DescribeDirection(Direction direction) {
    return direction == Direction::BmpToZrv ? kBmpToZrv : kZrvToBmp;
}

bool ChooseSourceFile(CommandUi& ui, Direction direction, const char* title, std::string* sourcePath) {
    ChooserRequest request = DescribeDirection(direction).chooser;
    request.title = title;
    std::string chosen;
    if (!ui.ChooseFile(request, &chosen)) return false;
    ui.BeginBusyCursor();
    *sourcePath = std::move(chosen);
    return true;
}

void RunBmpToZrvCommand(CommandUi& ui) { RunCommand(ui, Direction::BmpToZrv); }

void RunZrvToBmpCommand(CommandUi& ui) { RunCommand(ui, Direction::ZrvToBmp); }

bool ConvertFile(Direction direction, const std::string& sourcePath, const std::string& outputPath,
                 CodecError* why, ZrvCoverage* coverage) {
    ConversionMemory memory;
    return Convert(direction, sourcePath, outputPath, &memory, coverage, why);
}
