#include "win32/win32_command_ui.h"

#include <commdlg.h>

#include <vector>

#include "files/wide_path.h"
#include "win32/win32_app.h"

namespace vorlix {

namespace {

// What fits on a screen of 768 pixels in the system's message font, with room to spare.
constexpr size_t kMaxMessageLines = 30;

// The replace question is a message box whose OK button is renamed before it shows:
// a hook on this thread sees the box activated, renames the button and removes itself.
HHOOK g_renameHook = nullptr;

LRESULT CALLBACK RenameOkButton(int code, WPARAM wParam, LPARAM lParam) {
    const HHOOK hook = g_renameHook;
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        SetDlgItemTextW(box, IDOK, L"&Replace");
        UnhookWindowsHookEx(hook);
        g_renameHook = nullptr;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

std::wstring ChooserFilter(const char* filter) {
    std::wstring wide = TextFromUtf8(filter);
    for (wchar_t& c : wide)
        if (c == L'|') c = L'\0';
    // "||" at the end already gives the two NULs; the string's own NUL is a spare.
    return wide;
}

std::wstring DefaultExtension(const char* pattern) {
    std::wstring wide = TextFromUtf8(pattern);
    const size_t dot = wide.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : wide.substr(dot + 1);
}

std::string ShownMessageText(const std::string& text, size_t maxLines) {
    size_t lines = 1, at = 0, cut = std::string::npos;
    while ((at = text.find('\n', at)) != std::string::npos) {
        if (lines == maxLines - 1) cut = at;
        ++lines;
        ++at;
    }
    if (lines <= maxLines || maxLines < 2) return text;
    return text.substr(0, cut) + "\n... and " + std::to_string(lines - (maxLines - 1)) + " more";
}

bool Win32CommandUi::ChooseFile(const ChooserRequest& request, std::string* path) {
    const std::wstring filter = ChooserFilter(request.filter);
    const std::wstring title = TextFromUtf8(request.title);
    const std::wstring extension = DefaultExtension(request.pattern);
    // Room for the longest path Windows has (32767 characters and the NUL).
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring pattern = TextFromUtf8(request.pattern);
    pattern.copy(name.data(), name.size() - 1);

    OPENFILENAMEW chooser = {};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = owner_;
    chooser.lpstrFilter = filter.c_str();
    chooser.nFilterIndex = 1;
    chooser.lpstrFile = name.data();
    chooser.nMaxFile = static_cast<DWORD>(name.size());
    chooser.lpstrTitle = title.c_str();
    chooser.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // The read-only box stays (its state is not used); the current folder is left
    // alone, so that a conversion never depends on where the chooser was.
    chooser.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&chooser)) return false;
    std::string chosen = Utf8FromWide(name.data());
    if (chosen.empty()) return false;
    *path = std::move(chosen);
    return true;
}

void Win32CommandUi::ShowMessage(const std::string& text, MessageIcon icon) {
    const std::wstring shown = TextFromUtf8(ShownMessageText(text, kMaxMessageLines));
    const std::wstring caption = ApplicationName();
    MessageBoxW(owner_, shown.c_str(), caption.c_str(),
                MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

bool Win32CommandUi::AskToReplace(const std::string& question) {
    const std::wstring shown = TextFromUtf8(ShownMessageText(question, kMaxMessageLines));
    const std::wstring caption = ApplicationName();
    g_renameHook = SetWindowsHookExW(WH_CBT, RenameOkButton, nullptr, GetCurrentThreadId());
    const int answer =
        MessageBoxW(owner_, shown.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    if (g_renameHook) {  // the box never showed
        UnhookWindowsHookEx(g_renameHook);
        g_renameHook = nullptr;
    }
    return answer == IDOK;
}

void Win32CommandUi::BeginBusyCursor() {
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    if (busy_++ == 0) savedCursor_ = previous;
}

void Win32CommandUi::EndBusyCursor() {
    if (busy_ == 0) return;
    if (--busy_ == 0) SetCursor(savedCursor_);
}

}  // namespace vorlix
