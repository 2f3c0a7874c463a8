// The main dialog (template IDD_MAIN) and the about box (IDD_ABOUTBOX), each served by
// one dialog procedure.
#pragma once

#include <windows.h>

namespace vorlix {

// Runs the main dialog modally, with no owner; returns its end code (IDOK for "Close",
// IDCANCEL for Esc, the close box, Alt+F4 and the window menu's Close), or -1 when the
// template can't be loaded.
INT_PTR RunMainDialog(HINSTANCE instance);

// Runs the about box modally over `owner`, which is disabled meanwhile.
INT_PTR RunAboutBox(HINSTANCE instance, HWND owner);

}  // namespace vorlix
