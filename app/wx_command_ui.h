// The chooser, message box, replace question and busy cursor of the conversion
// commands, on wxWidgets and the GTK beneath it.
#pragma once

#include <string>

#include <wx/string.h>
#include <wx/window.h>

#include "commands/command_ui.h"

namespace vorlix {

class WxCommandUi : public CommandUi {
public:
    // `owner` (the main dialog; none for conversions from the command line) owns the
    // chooser and the message boxes, which are modal to it.
    explicit WxCommandUi(wxWindow* owner) : owner_(owner) {}

    // GTK's file chooser, through wxFileDialog. The chosen path is taken from GTK as
    // the file system's bytes, and the filter matches those bytes, so that a name
    // that is not valid UTF-8 is listed and chosen like any other. The chooser starts
    // in the folder of the file chosen last, for as long as this object lives.
    bool ChooseFile(const ChooserRequest& request, std::string* path) override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    bool AskToReplace(const std::string& question) override;
    ReplaceChoice AskToReplaceOneOf(const std::string& question, size_t remaining) override;
    void BeginBusyCursor() override;
    void EndBusyCursor() override;

    // The folder the next chooser starts in (file system bytes); empty at first,
    // which leaves GTK's own choice, the current folder.
    const std::string& ChooserFolder() const { return chooserFolder_; }

private:
    wxWindow* owner_;
    std::string chooserFolder_;
};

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
// For showing: GLib's display form of file-system bytes (g_filename_display_name),
// in which bytes that are not valid in the file-name encoding still show, as U+FFFD.
wxString FromFileSystem(const std::string& bytes);

}  // namespace vorlix
