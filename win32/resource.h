// Identifiers of Vorlix.exe's resources, shared by the resource script and the code.
// Plain #defines: windres reads this file too.
#pragma once

// Dialog templates. The dialog's help section is chosen by these numbers too.
#define IDD_ABOUTBOX 100
#define IDD_MAIN 102

// The text of the window-menu entry that opens the about box.
#define IDS_ABOUTBOX 101

// The application icon: 48, 32 and 16 pixels at 4, 8 and 24 bits (app/icon/vorlix.ico).
#define IDR_MAINFRAME 128

// The main dialog's conversion buttons; "Close" and "OK" are the standard IDOK.
#define IDC_ENCODE 1000
#define IDC_DECODE 1001

// A control that is never addressed.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// The window-menu command that opens the about box. Window-menu commands below 0xF000
// are the program's own; the system uses the low four bits, which are ignored: 0x0010
// to 0x001F all open it.
#define IDM_ABOUTBOX 0x0010
