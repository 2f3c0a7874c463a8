#include "cli/platform.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// CommandLineToArgvW
#include <shellapi.h>

#include "codec/wide_path.h"

namespace vorlix {

namespace {

UINT g_savedOutputCodePage = 0;

void RestoreOutputCodePage() { SetConsoleOutputCP(g_savedOutputCodePage); }

// The identity of the regular disk file open as `handle`: volume serial number and
// file index, Windows' device and inode.
bool IdentityOfHandle(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *identity = {info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow, true};
    return true;
}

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

bool IdentityOf(const std::string& path, FileIdentity* identity) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool ok = IdentityOfHandle(handle, identity);
    CloseHandle(handle);
    return ok;
}

bool GoesToStandardOutput(const std::string& output) {
    if (output == "-") return true;
    FileIdentity out, target;
    return IdentityOfHandle(GetStdHandle(STD_OUTPUT_HANDLE), &out) && IdentityOf(output, &target) &&
           out.device == target.device && out.inode == target.inode;
}

}  // namespace vorlix
