// The chooser, message box, replace question and busy cursor of the conversion
// commands, on the Windows API itself (wide-character calls throughout).
#pragma once

#include <string>

#include <windows.h>

#include "commands/command_ui.h"

namespace vorlix {

class Win32CommandUi : public CommandUi {
public:
    // `owner` (the main dialog; none for conversions from the command line) owns the
    // chooser and the message boxes, which are modal to it.
    explicit Win32CommandUi(HWND owner) : owner_(owner) {}

    // GetOpenFileNameW: the chosen path comes back as UTF-16 of any length and goes to
    // the commands as UTF-8, which the file layer turns back into UTF-16.
    bool ChooseFile(const ChooserRequest& request, std::string* path) override;
    // MessageBoxW captioned with the application name. A list longer than a screen
    // shows its first lines and how many more there are (failures come first).
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    // A message box with "Replace" and "Cancel", Cancel the default (and Esc).
    bool AskToReplace(const std::string& question) override;
    // The system's wait cursor, with a nesting count; the cursor it replaced comes
    // back when the count returns to 0.
    void BeginBusyCursor() override;
    void EndBusyCursor() override;

private:
    HWND owner_;
    int busy_ = 0;
    HCURSOR savedCursor_ = nullptr;
};

// The chooser's filter in the system's notation (each description and pattern ended
// by a NUL, the list by a second NUL) from the commands' one ("BMP Files (*.BMP)|
// *.BMP||": '|' after each, "||" ending the list).
std::wstring ChooserFilter(const char* filter);

// The chooser's default extension from its pattern: "bmp" from "*.bmp".
std::wstring DefaultExtension(const char* pattern);

// The text of a message as shown: at most `maxLines` lines; a longer text keeps its
// first maxLines - 1 lines and ends with "... and N more".
std::string ShownMessageText(const std::string& text, size_t maxLines);

}  // namespace vorlix
