// What the whole Windows program shares: its module, its name, the text conversions
// between the commands' UTF-8 and the system's UTF-16, and where a dialog is placed.
#pragma once

#include <string>

#include <windows.h>

namespace vorlix {

// The executable's full path, however long.
std::wstring ExecutablePath();

// The executable's file name without its extension ("Vorlix" for Vorlix.exe): the
// caption of every message box. Renaming the program renames it.
std::wstring ApplicationName();

// Text for the screen from the commands' UTF-8 (which holds paths). Bytes that are not
// UTF-8 show as U+FFFD; the text is never dropped.
std::wstring TextFromUtf8(const std::string& utf8);

// Centres a dialog: on its owner's window when it has one, on the work area of the
// primary monitor when not; then moves it, if need be, into the work area of the
// monitor it is on.
void CentreDialog(HWND dialog, HWND owner);

}  // namespace vorlix
