// For the tests under Wine: prints what a visible top-level window of another
// process shows, as UTF-8 lines, so that a shell script can check it.
//
//   window_text.exe TITLE
//   window_text.exe --rect TITLE   the window's rectangle and the work area of its
//                                  monitor: "LEFT TOP RIGHT BOTTOM IN L T R B"
//   window_text.exe --syscommand ID TITLE
//                                  posts the window-menu command ID to the window, as
//                                  a click on that menu item would (where no keys
//                                  reach it: Wine's virtual desktop on a bare X server)
//
//   window: enabled|disabled
//   ID CLASS TEXT          (one line per child, in z order, which is the tab order)
//
// Exit status 1 when no visible window has exactly that title.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

std::wstring TextOf(HWND window) {
    wchar_t buffer[4096] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buffer;
}

struct Search {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (IsWindowVisible(window) && TextOf(window) == search->title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM parent) {
    if (GetParent(child) != reinterpret_cast<HWND>(parent)) return TRUE;  // direct children only
    wchar_t className[256] = {};
    GetClassNameW(child, className, 256);
    std::string text = Utf8(TextOf(child));
    for (char& c : text)
        if (c == '\r') c = ' ';
    std::printf("%d %s %s\n", GetDlgCtrlID(child), Utf8(className).c_str(), text.c_str());
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool rect = argc == 3 && std::wstring(argv[1]) == L"--rect";
    const bool command = argc == 4 && std::wstring(argv[1]) == L"--syscommand";
    if (argc != 2 && !rect && !command) {
        std::fprintf(stderr, "usage: window_text [--rect | --syscommand ID] TITLE\n");
        return 2;
    }
    Search search = {argv[argc - 1], nullptr};
    EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 1;
    if (command) return PostMessageW(search.found, WM_SYSCOMMAND, std::wcstoul(argv[2], nullptr, 0), 0) ? 0 : 1;
    if (rect) {
        RECT window;
        GetWindowRect(search.found, &window);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(search.found, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& work = monitor.rcWork;
        std::printf("%ld %ld %ld %ld IN %ld %ld %ld %ld\n", window.left, window.top, window.right, window.bottom,
                    work.left, work.top, work.right, work.bottom);
        return 0;
    }
    std::printf("window: %s\n", IsWindowEnabled(search.found) ? "enabled" : "disabled");
    EnumChildWindows(search.found, PrintChild, reinterpret_cast<LPARAM>(search.found));
    return 0;
}
