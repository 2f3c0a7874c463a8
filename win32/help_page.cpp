/*
 * Finds the help page beside the running executable and has the shell open it. Each step that
 * fails leaves its reason in one string; if that is still empty at the end, the page was started
 * and no message appears.
 */
#include "win32/help_page.h"

#include <shellapi.h>

#include "win32/win32_app.h"

namespace vorlix {

// The folder keeps its trailing separator: "C:\Apps\Vorlix.exe" with "Vorlix" gives
// "C:\Apps\Vorlix.html". Without a separator the result is a bare file name.
std::wstring HelpPagePath(const std::wstring& executablePath, const std::wstring& appName) {
    const size_t slash = executablePath.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : executablePath.substr(0, slash + 1);
    return folder + appName + L".html";
}

void ShowHelp(HWND owner) {
    const std::wstring appName = ApplicationName();
    const std::wstring page = HelpPagePath(ExecutablePath(), appName);
    std::wstring failure;
    {
        const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        const DWORD attributes = GetFileAttributesW(page.c_str());
        // A directory of that name has valid attributes too, so it is ruled out separately.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const size_t slash = page.find_last_of(L"\\/");
            failure = L"The help page " + appName + L".html was not found in " +
                      (slash == std::wstring::npos ? page : page.substr(0, slash)) + L".";
        } else {
            // Above 32 means the program was started.
            const INT_PTR started = reinterpret_cast<INT_PTR>(
                ShellExecuteW(owner, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
            if (started <= 32) failure = L"No program could open " + page + L".";
        }
        // Restored before the message box, so the wait cursor covers only the lookup and the
        // start.
        SetCursor(previous);
    }
    if (failure.empty()) return;
    const std::wstring text = L"Failed to launch help.\n" + failure;
    MessageBoxW(owner, text.c_str(), appName.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace vorlix
