// The desktop program's command line: `Vorlix [FILE...]`, `Vorlix --help`. Files are
// converted as a drop onto the dialog would convert them, then the program ends.
// Read before wx starts, from the bytes the program was given, so that every file
// name reaches the conversion unchanged whatever its encoding.
#pragma once

#include <string>
#include <vector>

namespace vorlix {

struct CommandLine {
    bool help = false;                // --help or -h: print the usage and end
    std::vector<std::string> files;   // as given, the file system's bytes
    std::vector<char*> toolkitArgs;   // argv[0] and the options left for GTK and wx
};

// Arguments that start with '-' are options: --help and -h ask for the usage; the
// others (such as --display=:1) are left to GTK. "--" ends the options: everything
// after it is a file. Every other argument is a file.
CommandLine ParseCommandLine(int argc, char** argv);

// The text that --help prints on stdout.
extern const char* const kUsage;

}  // namespace vorlix
