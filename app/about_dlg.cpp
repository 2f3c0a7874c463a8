#include "app/about_dlg.h"

#include <wx/statbmp.h>

#include "app/app_icon.h"
#include "app/dialog_template.h"

CAboutDlg::CAboutDlg(wxWindow* parent) {
    if (!LoadDialogTemplate(this, parent, "IDD_ABOUTBOX")) return;
    SetIcons(LoadAppIcons());
    for (wxWindow* child : GetChildren()) {
        if (auto* picture = wxDynamicCast(child, wxStaticBitmap)) {
            picture->SetBitmap(LoadAppBitmap(32));
            break;
        }
    }
    CentreOnParent();
}

int CAboutDlg::ShowModal() { return GetHandle() ? wxDialog::ShowModal() : -1; }
