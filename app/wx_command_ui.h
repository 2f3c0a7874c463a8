// The chooser, message box and busy cursor of the conversion commands, on wxWidgets.
#pragma once

#include <string>

#include <wx/string.h>
#include <wx/window.h>

#include "commands/command_ui.h"

class WxCommandUi : public CommandUi {
public:
    // `owner` (the main dialog) owns the chooser and the message boxes, which are
    // modal to it.
    explicit WxCommandUi(wxWindow* owner) : owner_(owner) {}

    bool ChooseFile(const ChooserRequest& request, std::string* path) override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void BeginBusyCursor() override;
    void EndBusyCursor() override;

private:
    wxWindow* owner_;
};

// A modal message box with an OK button, captioned with the application name and
// showing the icon that `iconStyle` names (wxICON_INFORMATION, wxICON_ERROR,
// wxICON_EXCLAMATION). It is wx's own box, not GTK's, since GTK's draws no icon.
void ShowMessageBox(wxWindow* owner, const wxString& text, long iconStyle);

// The chooser's wildcard for a filter in the commands' notation, "BMP Files
// (*.BMP)|*.BMP||": description and pattern separated by '|', the list ended by "||".
// Each pattern is made to match whatever the case of its letters ("*.[bB][mM][pP]"),
// since GTK's file chooser compares names case-sensitively and a "*.BMP" alone
// would hide photo.bmp.
wxString ChooserWildcard(const char* filter);
wxString CaseInsensitivePattern(const wxString& pattern);

// Paths between wx's strings and the bytes that the file functions take.
// ToFileSystem gives false for a name that the file-name encoding can't represent.
bool ToFileSystem(const wxString& path, std::string* bytes);
wxString FromFileSystem(const std::string& bytes);
