#include "cli/platform.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// CommandLineToArgvW
#include <shellapi.h>

#include "files/wide_path.h"

namespace vorlix {

namespace {

UINT g_savedOutputCodePage = 0;

void RestoreOutputCodePage() { SetConsoleOutputCP(g_savedOutputCodePage); }

}  // namespace

void PrepareProcess(int* argc, char*** argv) {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);

    // The console keeps its code page after the process ends: the old one comes back
    // at exit.
    g_savedOutputCodePage = GetConsoleOutputCP();
    if (g_savedOutputCodePage != 0 && g_savedOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreOutputCodePage);

    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return;  // keep the narrow arguments
    // Lives as long as the process: argv points into it.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    arguments.clear();
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    *argc = count;
    *argv = pointers.data();
}

bool GoesToStandardOutput(const std::string& output) {
    if (output == "-") return true;
    FileIdentity out, target;
    return IdentityOfStandardOutput(&out) && IdentityOfPath(output.c_str(), &target) &&
           out.device == target.device && out.inode == target.inode;
}

// A console, not _isatty: that is true for the NUL device as well.
bool CanAskOnTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

}  // namespace vorlix
