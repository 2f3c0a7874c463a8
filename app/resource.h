// Identifiers of the desktop program's resources: the two dialog templates of
// resources.xrc, the one string, the icon, and the controls and commands.
#pragma once

#include <wx/string.h>

namespace vorlix {

// Dialog templates: the XRC objects of these names. They are also the dialogs'
// window ids, from which F1 picks the section of the help page.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN = 102;
// The question before files are replaced is built in code, not from a template; its
// window id picks its section of the help page all the same.
constexpr int IDD_REPLACE = 103;

// The text of the about box's menu entry.
constexpr int IDS_ABOUTBOX = 101;

// The application icon (app/icon: vorlix.ico, and the PNGs compiled into the program).
constexpr int IDR_MAINFRAME = 128;

// The conversion buttons of the main dialog. "Close" and "OK" are the standard wxID_OK.
constexpr int IDC_ENCODE = 1000;
constexpr int IDC_DECODE = 1001;

// The menu command that opens the about box. Its low four bits are ignored: commands
// 0x0010 to 0x001F all open it.
constexpr int IDM_ABOUTBOX = 0x0010;

// A string resource by id; empty for an unknown id.
wxString LoadResourceString(int id);

// Makes the dialog templates available, with the ids above bound to their XRC names.
// Called once at start-up, before the first dialog is built; later calls do nothing.
void LoadDialogResources();

}  // namespace vorlix
