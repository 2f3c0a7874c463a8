// Vorlix.exe: the desktop program on Windows. Without arguments it runs the main
// dialog until it is closed. Files named on the command line (as Explorer passes them
// for "Open with", or a shortcut's target) are converted as if dropped on the dialog,
// with one message for all of them; the program then ends, with exit status 1 when a
// file failed.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "files/wide_path.h"
#include "commands/dropped_files.h"
#include "win32/converter_dlg.h"
#include "win32/win32_command_ui.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // A drive that is not ready, or a file that is missing, is a failed call for the
    // program to report, not a system message box.
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> files;
    for (int i = 1; arguments && i < count; ++i) files.push_back(vorlix::Utf8FromWide(arguments[i]));
    if (arguments) LocalFree(arguments);

    if (!files.empty()) {
        vorlix::Win32CommandUi ui(nullptr);
        return vorlix::ConvertDroppedFiles(ui, files) == vorlix::DropOutcome::SomeFailed ? 1 : 0;
    }
    vorlix::RunMainDialog(instance);
    return 0;
}
