// The two conversions of the desktop program, and the pieces they share with the
// command-line converter. Platform-free: the chooser, the message box and the busy
// cursor come through CommandUi.
#pragma once

#include <cstdint>
#include <string>

#include "codec/codec_error.h"
#include "codec/zrv_decode.h"
#include "commands/command_ui.h"

namespace vorlix {

enum class Direction { BmpToZrv, ZrvToBmp };

struct DirectionInfo {
    ChooserRequest chooser;       // title, pattern, filter of the source chooser
    const char* targetExtension;  // ".zrv" or ".bmp"
};

const DirectionInfo& DescribeDirection(Direction direction);

// Shows the direction's chooser with `title`. True when the user confirmed an
// existing file: `sourcePath` then holds its full path. False (cancelled):
// `sourcePath` unchanged. The busy cursor is the caller's: a command begins it only
// after the question whether to replace an existing output, which it asks with the
// normal pointer.
bool ChooseSourceFile(CommandUi& ui, Direction direction, const char* title, std::string* sourcePath);

// The dialog's commands, from the chooser to the one result message.
void RunBmpToZrvCommand(CommandUi& ui);
void RunZrvToBmpCommand(CommandUi& ui);

// Converts one file with no UI, as the command-line converter and dropped files do.
// To ZRV the source may be a BMP, PNG, JPEG, GIF or WebP, told apart by content.
// `sourcePath` may be "-" (standard input) and `outputPath` "-" (standard output);
// an output that is the source file itself is refused (OutputIsSource).
// From ZRV, `coverage` (when given) tells how many pixels the runs covered: a ZRV
// file whose runs stop short decodes with the rest black, which the caller may
// want to mention.
bool ConvertFile(Direction direction, const std::string& sourcePath, const std::string& outputPath,
                 CodecError* why = nullptr, ZrvCoverage* coverage = nullptr);

// What a ZRV file whose runs stop short of its picture gave, in the words that both
// the command-line converter and the dialog use: "runs cover 60000 of 600000
// pixels; the rest is black".
std::string DescribeCoverage(const ZrvCoverage& coverage);

// What the command-line converter can choose beyond the desktop program's defaults.
struct ConvertOptions {
    uint32_t background = 0x000000;  // 0xRRGGBB that transparent pixels are laid on
    bool pngOutput = false;          // ZRV to PNG instead of BMP
    // For firmware (commands/device_output.h): the output as a C header holding the
    // bytes (to ZRV: the ZRV file's; from ZRV: the raw pixel words'), or from ZRV the
    // raw RGB565 words themselves, top row first.
    bool cArray = false;
    bool rgb565 = false;
    bool bigEndian = false;  // raw words high byte first
    std::string arrayName;   // the C array's name; empty: made from the output's file name
    // To ZRV: the cut to 5/6/5 bits dithered (codec/dither.h). A BMP with more bits
    // than that is then read row by row into runs held in memory, as other pictures.
    bool dither = false;
};

// ConvertFile with options; `detail` (when given) receives the decoding library's own
// words about a damaged picture, such as "IDAT: CRC error", or stays empty.
bool ConvertFile(Direction direction, const std::string& sourcePath, const std::string& outputPath,
                 const ConvertOptions& options, CodecError* why, std::string* detail = nullptr,
                 ZrvCoverage* coverage = nullptr);

}  // namespace vorlix
