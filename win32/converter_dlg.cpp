/*
 * Runs the two modal dialogs and turns their messages into calls on the conversion commands. The
 * main dialog's state lives on the stack of the function that opens it; its address travels
 * through the dialog's creation parameter into the window's DWLP_USER slot, where later messages
 * find it. Button clicks and dropped files go through the same command UI, which gets its owner
 * window during WM_INITDIALOG. The about box keeps no state.
 */
#include "win32/converter_dlg.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "files/wide_path.h"
#include "commands/commands.h"
#include "commands/dropped_files.h"
#include "win32/help_page.h"
#include "win32/resource.h"
#include "win32/win32_app.h"
#include "win32/win32_command_ui.h"

namespace vorlix {

namespace {

// What the main dialog holds while it runs: its icon and the commands' UI.
struct MainDialog {
    HINSTANCE instance;
    HICON appIcon;
    // Built without an owner, because the window doesn't exist yet; WM_INITDIALOG replaces it.
    Win32CommandUi ui;
};

// Null until WM_INITDIALOG has stored the pointer. Messages such as WM_SETFONT arrive before that,
// so code outside the cases must not dereference it.
MainDialog* DialogOf(HWND window) { return reinterpret_cast<MainDialog*>(GetWindowLongPtrW(window, DWLP_USER)); }

// F1 asks for help only without Shift, Ctrl and Alt.
bool HelpKeyAlone() {
    // GetKeyState returns a negative value while a key is down; the toggle state in the lowest bit
    // doesn't make it negative.
    return GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
}

// The window menu gets a separator and "&Info über Vorlix..." after the system's own
// items, when it exists and the string does.
void AddAboutEntry(HWND window, HINSTANCE instance) {
    const HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) return;
    const wchar_t* text = nullptr;
    // With a length of 0, LoadStringW hands out the resource's own text, unterminated.
    const int length = LoadStringW(instance, IDS_ABOUTBOX, reinterpret_cast<wchar_t*>(&text), 0);
    if (length <= 0 || !text) return;
    // The copy takes exactly `length` characters and adds the terminator that AppendMenuW needs.
    const std::wstring entry(text, static_cast<size_t>(length));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, entry.c_str());
}

// The minimised dialog draws its icon in the middle of its client area.
void PaintIcon(HWND window, HICON icon) {
    PAINTSTRUCT paint;
    // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
    const HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(window, &client);
    // The + 1 rounds an odd gap up: a client width of 37 and an icon of 32 give (5 + 1) / 2 = 3.
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    if (icon) DrawIcon(dc, x, y, icon);
    EndPaint(window, &paint);
}

// Index 0xFFFFFFFF asks for the number of files. Names that can't be read, or whose conversion
// comes back empty, are skipped, so the result may be shorter than the drop. The caller still has
// to release `drop`.
std::vector<std::string> DroppedPaths(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        // The length leaves out the terminator, which the call writes too: "C:\a.bmp" has length 8
        // and needs 9 characters, then is cut back to 8.
        std::wstring name(length + 1, L'\0');
        if (DragQueryFileW(drop, i, name.data(), length + 1) != length) continue;
        name.resize(length);
        std::string path = Utf8FromWide(name);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            CentreDialog(window, GetWindow(window, GW_OWNER));
            return TRUE;
        case WM_COMMAND:
            // The dialog manager sends IDCANCEL for Esc and the close box, so both identifiers
            // must end the dialog.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_HELP:
            if (!HelpKeyAlone()) return FALSE;
            ShowHelp(window);  // the main dialog is disabled while the about box is up
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MainDialog* dialog = DialogOf(window);
    switch (message) {
        case WM_INITDIALOG: {
            dialog = reinterpret_cast<MainDialog*>(lParam);
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            dialog->ui = Win32CommandUi(window);
            AddAboutEntry(window, dialog->instance);
            // The small icon is the large one too, scaled by the system.
            SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(dialog->appIcon));
            SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(dialog->appIcon));
            DragAcceptFiles(window, TRUE);
            CentreDialog(window, nullptr);
            return TRUE;  // the focus goes to the first tab stop, "Close"
        }
        case WM_SYSCOMMAND:
            // The mask clears the low four bits, so 0x0012 matches as 0x0010. Other commands, such
            // as SC_CLOSE, return FALSE and keep the system's handling.
            if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
                RunAboutBox(dialog->instance, window);
                // TRUE only says that the message was handled; its actual result is read from
                // DWLP_MSGRESULT.
                SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
                return TRUE;
            }
            return FALSE;
        case WM_PAINT:
            if (!IsIconic(window)) return FALSE;
            PaintIcon(window, dialog->appIcon);
            return TRUE;
        case WM_QUERYDRAGICON:
            // One of the few messages whose result a dialog procedure returns directly.
            return reinterpret_cast<INT_PTR>(dialog->appIcon);
        case WM_COMMAND:
            // BN_CLICKED is 0, as is the high word of the IDCANCEL sent for Esc, so that passes
            // too.
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            switch (LOWORD(wParam)) {
                case IDC_ENCODE: RunBmpToZrvCommand(dialog->ui); return TRUE;
                case IDC_DECODE: RunZrvToBmpCommand(dialog->ui); return TRUE;
                case IDOK:
                case IDCANCEL: EndDialog(window, LOWORD(wParam)); return TRUE;
                default: return FALSE;
            }
        case WM_DROPFILES: {
            const HDROP drop = reinterpret_cast<HDROP>(wParam);
            const std::vector<std::string> paths = DroppedPaths(drop);
            // `paths` holds its own copies, so the drop's memory can go before the conversion
            // starts.
            DragFinish(drop);
            SetForegroundWindow(window);
            ConvertDroppedFiles(dialog->ui, paths);
            return TRUE;
        }
        case WM_HELP:
            if (!HelpKeyAlone()) return FALSE;
            ShowHelp(window);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

INT_PTR RunMainDialog(HINSTANCE instance) {
    // DialogBoxParamW returns only once the dialog is gone, so the pointer kept in the window
    // doesn't outlive this variable. LoadIconW gives a shared icon, which must not be destroyed.
    MainDialog dialog = {instance, LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME)), Win32CommandUi(nullptr)};
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainProc,
                           reinterpret_cast<LPARAM>(&dialog));
}

INT_PTR RunAboutBox(HINSTANCE instance, HWND owner) {
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, AboutProc, 0);
}

}  // namespace vorlix
