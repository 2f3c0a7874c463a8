/*
 * Helpers that keep no state between calls: they find the executable's path, derive the
 * application name from it, convert text and place dialogs. The text functions report failure as
 * an empty string.
 */
#include "win32/win32_app.h"

#include <climits>

namespace vorlix {

std::wstring ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A buffer that is too small is filled and its own size returned, so only a smaller length
        // proves the path complete. The size doubles from 260; the last try is with 33280.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return std::wstring();  // longer than any Windows path
        path.resize(path.size() * 2);
    }
}

std::wstring ApplicationName() {
    std::wstring name = ExecutablePath();
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind(L'.');
    // Only the last extension goes: "a.b.exe" becomes "a.b". A name whose only dot comes first
    // stays whole.
    if (dot != std::wstring::npos && dot != 0) name.erase(dot);
    return name;
}

std::wstring TextFromUtf8(const std::string& utf8) {
    // The API takes the size as an int and treats 0 as an error, so neither case reaches it.
    if (utf8.empty() || utf8.size() > INT_MAX) return std::wstring();
    const int size = static_cast<int>(utf8.size());
    // Without MB_ERR_INVALID_CHARS, invalid bytes become U+FFFD.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

void CentreDialog(HWND dialog, HWND owner) {
    RECT window;
    if (!GetWindowRect(dialog, &window)) return;
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;

    RECT area;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    RECT around;
    // `around` is the rectangle to centre on, `area` the limits to stay within; without a usable
    // owner they are the same.
    if (owner && GetWindowRect(owner, &around)) {
        GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
        area = monitor.rcWork;
    } else {
        const POINT origin = {0, 0};
        GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
        around = area;
    }
    LONG left = around.left + (around.right - around.left - width) / 2;
    LONG top = around.top + (around.bottom - around.top - height) / 2;
    // With an owner from 1500 to 1900, a dialog 600 wide starts at 1400 and would end at 2000; on
    // a work area ending at 1920 it moves to 1320.
    if (left + width > area.right) left = area.right - width;
    if (top + height > area.bottom) top = area.bottom - height;
    // Left and top are checked last, so a dialog larger than the work area keeps its top left
    // corner visible.
    if (left < area.left) left = area.left;
    if (top < area.top) top = area.top;
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vorlix
