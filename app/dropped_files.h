// Files dropped onto the main dialog: each is converted in the direction that its
// content asks for ("BM" to ZRV, "MP" to BMP), beside itself like the commands'
// outputs, and one message reports them all.
#pragma once

#include <string>
#include <vector>

#include "commands/command_ui.h"

// Converts every file of `paths` under one busy cursor, then shows one message with
// a line per file: the output followed by " created...", or "ERROR creating " and
// the output with the reason. The message has the error icon when any file failed.
// A file that can't be read, or is neither a BMP nor a ZRV file, is named with its
// own path. An output
// that would replace one of the dropped files, or the output of an earlier file of
// the same drop, is not written: such a file is reported as failed. A path dropped
// twice counts once. Nothing is shown for an empty list.
void ConvertDroppedFiles(CommandUi& ui, const std::vector<std::string>& paths);
