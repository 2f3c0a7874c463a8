/*
 * Sorts argv in a single pass into file names and toolkit options, using a flag that "--" clears
 * for the rest of the line.
 */
#include "app/command_line.h"

#include <cstring>

namespace vorlix {

const char* const kUsage =
    "Usage: Vorlix [FILE...]\n"
    "\n"
    "Without FILE, opens the dialog that converts BMP pictures to ZRV and back.\n"
    "With FILEs, converts each in the direction its content asks for (a BMP file to\n"
    "ZRV, a ZRV file to BMP), beside itself under its name with the other extension,\n"
    "asks before replacing files that exist, shows one message for all of them, and\n"
    "ends: exit status 0 when every output was created (or nothing was replaced on\n"
    "request), 1 when a file failed.\n"
    "\n"
    "  -h, --help   print this text and end\n"
    "  --           every argument after it is a FILE, even one starting with '-'\n";

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    if (argc > 0) line.toolkitArgs.push_back(argv[0]);
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
                line.help = true;
            else
                line.toolkitArgs.push_back(argv[i]);
        } else {
            // A lone "-" is a file too, and so is a second "--": `Vorlix -- --help --` yields the
            // files "--help" and "--".
            line.files.push_back(arg);
        }
    }
    // An argv array ends with a null pointer, so one is added here; main subtracts it again when
    // it counts the arguments for wxEntry.
    line.toolkitArgs.push_back(nullptr);
    return line;
}

}  // namespace vorlix
