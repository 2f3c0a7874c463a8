// The program's entry: the command line is read first (--help needs no display);
// then wx constructs the one CConverterApp and runs it, with any files to convert.
#include <cstdio>

#include "app/command_line.h"
#include "app/converter_app.h"

using namespace vorlix;

wxIMPLEMENT_APP_NO_MAIN(CConverterApp);

int main(int argc, char** argv) {
    CommandLine line = ParseCommandLine(argc, argv);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    SetCommandLineFiles(line.files);
    int toolkitArgc = static_cast<int>(line.toolkitArgs.size()) - 1;
    return wxEntry(toolkitArgc, line.toolkitArgs.data());
}
