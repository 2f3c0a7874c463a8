// Files dropped onto the main dialog, or named on the desktop program's command line:
// each is converted in the direction that its content asks for ("BM" to ZRV, "MP" to
// BMP), beside itself like the commands' outputs, and one message reports them all.
#pragma once

#include <string>
#include <vector>

#include "commands/command_ui.h"

namespace vorlix {

enum class DropOutcome {
    NothingDropped,  // an empty list: nothing shown
    Cancelled,       // the user kept the existing outputs: nothing written, nothing shown
    AllCreated,      // every output was created
    SomeFailed,      // at least one file failed (the others may have been converted)
};

// Converts every file of `paths` under one busy cursor, then shows one message.
//
// For one file the message is the one a conversion button shows: the output
// followed by " created...", or "ERROR creating " and the output with the reason on
// a second line. For more files, a summary line ("58 created, 2 failed") comes
// first, then a line per file, the failures before the successes: "ERROR creating
// OUTPUT (reason)", or " created..." as above. A file that can't be read, or is no
// picture Vorlix reads, is named with its own path. The message has the error icon when any file failed.
//
// An output that would replace one of the dropped files, or the output of an earlier
// file of the same drop, is not written: such a file is reported as failed. A path
// dropped twice counts once. The files are taken, and listed, in natural order
// ("beach 2" before "beach 10"). When outputs that are to be written exist already,
// each is asked about before anything is converted: Replace, Skip (listed and counted
// as skipped: "3 created, 1 skipped"), or Cancel, which ends the drop there; an
// "apply to all" answer stands for the rest. A single dropped file is asked about as
// a button's conversion asks: Replace or Cancel.
DropOutcome ConvertDroppedFiles(CommandUi& ui, const std::vector<std::string>& paths);

}  // namespace vorlix
