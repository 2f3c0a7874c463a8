// F1: the program's HTML help page, named after the application (Vorlix.html for
// Vorlix.exe) and installed beside the executable, opened with the program that
// Windows opens .html files with.
#pragma once

#include <string>

#include <windows.h>

namespace vorlix {

// The page's path beside `executablePath` for the application `appName`.
std::wstring HelpPagePath(const std::wstring& executablePath, const std::wstring& appName);

// Opens the page; when that fails, a message owned by `owner` says why: "Failed to
// launch help." then "The help page Vorlix.html was not found in FOLDER." or "No
// program could open PAGE."
void ShowHelp(HWND owner);

}  // namespace vorlix
