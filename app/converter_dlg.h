// The main dialog (template IDD_MAIN): the two conversion buttons, "Close", one line
// of explanation, the application icon, and a context menu with the about box entry.
// Files dropped onto it are converted too.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/iconbndl.h>

#include "app/wx_command_ui.h"

namespace vorlix {

class CConverterDlg : public wxDialog {
public:
    // Built from the template with the application icon, centred on the screen
    // (`parent` is none for the program's own dialog).
    explicit CConverterDlg(wxWindow* parent = nullptr);

    // -1 at once when the template could not be loaded.
    int ShowModal() override;

    // The chooser, message box and busy cursor that the conversions use: the
    // dialog's own wx ones, unless `ui` replaces them (nullptr: back to its own).
    void SetCommandUi(CommandUi* ui) { ui_ = ui ? ui : &ownUi_; }

    // Converts dropped files, each in the direction its content asks for.
    void ConvertDroppedFiles(const std::vector<std::string>& paths);

    // Pops up the context menu with the about box entry at `position` (client
    // coordinates), or at the focused control for wxDefaultPosition.
    void ShowContextMenu(const wxPoint& position);

private:
    void OnSysCommand(wxCommandEvent& event);
    void OnEncodeClicked(wxCommandEvent& event);
    void OnDecodeClicked(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    wxIconBundle m_appIcon;
    WxCommandUi ownUi_{this};
    CommandUi* ui_ = &ownUi_;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vorlix
