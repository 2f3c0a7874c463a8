#include "app/converter_dlg.h"

#include <wx/dnd.h>
#include <wx/log.h>
#include <wx/menu.h>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/dialog_template.h"
#include "app/resource.h"
#include "commands/commands.h"
#include "commands/dropped_files.h"

namespace vorlix {

namespace {

// Hands dropped files to the dialog once the drop itself has ended, so that the
// conversions and their message box don't run inside the drag-and-drop exchange.
class DroppedFilesTarget : public wxFileDropTarget {
public:
    explicit DroppedFilesTarget(CConverterDlg* dialog) : dialog_(dialog) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> paths;
        for (const wxString& name : names) {
            std::string path;
            if (ToFileSystem(name, &path)) paths.push_back(path);
        }
        dialog_->CallAfter([dialog = dialog_, paths] { dialog->ConvertDroppedFiles(paths); });
        return true;
    }

private:
    CConverterDlg* dialog_;
};

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CConverterDlg, wxDialog)
    EVT_MENU(wxID_ANY, CConverterDlg::OnSysCommand)
    EVT_BUTTON(IDC_ENCODE, CConverterDlg::OnEncodeClicked)
    EVT_BUTTON(IDC_DECODE, CConverterDlg::OnDecodeClicked)
    EVT_CONTEXT_MENU(CConverterDlg::OnContextMenu)
wxEND_EVENT_TABLE()
// clang-format on

CConverterDlg::CConverterDlg(wxWindow* parent) : m_appIcon(LoadAppIcons()) {
    if (!LoadDialogTemplate(this, parent, "IDD_MAIN")) return;
    SetIcons(m_appIcon);
    SetDropTarget(new DroppedFilesTarget(this));
    Centre();
}

int CConverterDlg::ShowModal() { return GetHandle() ? wxDialog::ShowModal() : -1; }

// Menu commands: IDM_ABOUTBOX with any low four bits opens a new about box, modal to
// this dialog and centred on it; anything else goes on to the default handling.
void CConverterDlg::OnSysCommand(wxCommandEvent& event) {
    if ((event.GetId() & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.ShowModal();
    } else {
        event.Skip();
    }
}

// After the command (its message, or a cancelled chooser) the focus goes to the
// button that started it, as a dialog manager gives it back to the control that had
// it: not to "Close", where one Enter too many would end the program. A mnemonic
// (Alt+B) clicks the button without focusing it, so this is done in either case.
void CConverterDlg::OnEncodeClicked(wxCommandEvent&) {
    {
        wxLogNull quiet;  // the command's one message box is all that the user sees
        RunBmpToZrvCommand(*ui_);
    }
    if (wxWindow* button = FindWindow(IDC_ENCODE)) button->SetFocus();
}

void CConverterDlg::OnDecodeClicked(wxCommandEvent&) {
    {
        wxLogNull quiet;
        RunZrvToBmpCommand(*ui_);
    }
    if (wxWindow* button = FindWindow(IDC_DECODE)) button->SetFocus();
}

void CConverterDlg::ConvertDroppedFiles(const std::vector<std::string>& paths) {
    wxLogNull quiet;
    vorlix::ConvertDroppedFiles(*ui_, paths);
}

// Right click anywhere on the dialog (a click on a control reaches the dialog too),
// Shift+F10 or the Menu key.
void CConverterDlg::OnContextMenu(wxContextMenuEvent& event) {
    const wxPoint at = event.GetPosition();
    ShowContextMenu(at == wxDefaultPosition ? at : ScreenToClient(at));
}

void CConverterDlg::ShowContextMenu(const wxPoint& position) {
    wxPoint at = position;
    if (at == wxDefaultPosition) {
        // From the keyboard: at the lower left of the focused control.
        wxWindow* focus = FindFocus();
        at = wxPoint(0, 0);
        if (focus && focus != this && wxGetTopLevelParent(focus) == this)
            at = ScreenToClient(focus->GetScreenRect().GetBottomLeft());
    }
    const wxString entry = LoadResourceString(IDS_ABOUTBOX);
    if (entry.empty()) return;
    wxMenu menu;
    menu.Append(IDM_ABOUTBOX, entry);
    PopupMenu(&menu, at);
}

}  // namespace vorlix
