// The two conversions of the desktop program, and the pieces they share with the
// command-line converter. Platform-free: the chooser, the message box and the busy
// cursor come through CommandUi.
#pragma once

#include <cstdint>
#include <string>

#include "codec/codec_error.h"
#include "codec/zrv_decode.h"
#include "commands/command_ui.h"

enum class Direction { BmpToZrv, ZrvToBmp };

struct DirectionInfo {
    ChooserRequest chooser;       // title, pattern, filter of the source chooser
    const char* targetExtension;  // ".zrv" or ".bmp"
};

const DirectionInfo& DescribeDirection(Direction direction);

// Shows the direction's chooser with `title`. True when the user confirmed an
// existing file: `sourcePath` holds its full path and the busy cursor has been begun.
// False (cancelled): `sourcePath` unchanged, no busy cursor.
bool ChooseSourceFile(CommandUi& ui, Direction direction, const char* title, std::string* sourcePath);

// The source path with the extension of its file name replaced by `targetExtension`
// (appended when the file name has no '.'). Only the last '/' (also '\\' on Windows)
// separates folders; a dot in a folder name never counts. Byte-safe for UTF-8.
std::string MakeOutputPath(const std::string& sourcePath, const char* targetExtension);

// Reads the whole file at `path` into the owned buffer `*bytes` (through
// ResizeBuffer) and returns its size; 0 means failure: can't open, not a regular
// file (a folder, or a pipe or device whose size isn't known), empty, more bytes than
// a size_t can count, no memory, or a short read. The size is taken as 64 bits and
// never cut down. After a failure `*bytes` may still hold a block, which the caller
// releases with ResizeBuffer(bytes, 0).
uint64_t LoadWholeFile(uint8_t** bytes, const char* path, CodecError* why = nullptr);

// The dialog's commands, from the chooser to the one result message.
void RunBmpToZrvCommand(CommandUi& ui);
void RunZrvToBmpCommand(CommandUi& ui);

// Converts one file with no UI, as the command-line converter and dropped files do.
// From ZRV, `coverage` (when given) tells how many pixels the runs covered: a ZRV
// file whose runs stop short decodes with the rest black, which the caller may
// want to mention.
bool ConvertFile(Direction direction, const std::string& sourcePath, const std::string& outputPath,
                 CodecError* why = nullptr, ZrvCoverage* coverage = nullptr);

// The direction that a file's first bytes ask for: "BM" to ZRV, "MP" to BMP.
// False when the file can't be read or starts with neither.
bool DirectionFromContent(const std::string& path, Direction* direction);
