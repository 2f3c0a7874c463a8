#include "commands/commands.h"

#include <cstdio>
#include <utility>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/run_image.h"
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

// What one conversion holds: the run image and, from a BMP, the source's bytes.
// Released explicitly at the point each command chooses, and in any case when the
// holder goes away.
struct ConversionMemory {
    RunImage image{};
    uint8_t* bytes = nullptr;

    ConversionMemory() = default;
    ConversionMemory(const ConversionMemory&) = delete;
    ConversionMemory& operator=(const ConversionMemory&) = delete;
    ~ConversionMemory() { Release(); }

    void Release() {
        ClearRunImage(&image);
        ResizeBuffer(&bytes, 0);
    }
};

// Reads and converts the source, then writes the output, leaving what it used in
// `memory`. The source is read whole and closed before the output is opened, and
// the output is opened only when reading and converting succeeded, so a failure
// before the write leaves an existing output as it was. An output that is the source
// itself (the same path, a link to it, another hard link) is refused before anything
// is read: its conversion would take the source's place.
bool Convert(Direction direction, const std::string& sourcePath, const std::string& outputPath,
             ConversionMemory* memory, CodecError* why) {
    SourceStream source;
    if (!OpenSource(sourcePath.c_str(), &source, why)) return false;
    if (OutputWouldReplace(outputPath.c_str(), source.identity)) {
        CloseSource(&source);
        return Fail(why, CodecError::OutputIsSource);
    }
    if (direction == Direction::BmpToZrv) {
        const uint64_t size = LoadSource(&source, &memory->bytes, why);
        CloseSource(&source);
        if (size == 0) return false;
        // LoadSource never returns more than a size_t can hold.
        if (!EncodeBitmap(&memory->image, memory->bytes, static_cast<size_t>(size), why)) return false;
        return WriteZrvFile(outputPath.c_str(), &memory->image, why);
    }
    const bool read = ReadZrvStream(&memory->image, source.file, why);
    CloseSource(&source);
    if (!read) return false;
    return WriteBitmap24(outputPath.c_str(), &memory->image, why);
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
    const bool converted = Convert(direction, sourcePath, outputPath, &memory, nullptr);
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
                 CodecError* why) {
    ConversionMemory memory;
    return Convert(direction, sourcePath, outputPath, &memory, why);
}
