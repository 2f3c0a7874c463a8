/*
 * Builds the about box from its template; when loading fails, the constructor returns early with
 * no native window, which ShowModal recognises by the null handle.
 */
#include "app/about_dlg.h"

#include <wx/statbmp.h>
#include <wx/xrc/xmlres.h>

#include "app/app_icon.h"
#include "app/dialog_template.h"

namespace vorlix {

CAboutDlg::CAboutDlg(wxWindow* parent) {
    if (!LoadDialogTemplate(this, parent, "IDD_ABOUTBOX")) return;
    SetIcons(LoadAppIcons());
    if (auto* picture = XRCCTRL(*this, "IDR_MAINFRAME", wxStaticBitmap)) picture->SetBitmap(LoadAboutBoxPicture());
    CentreOnParent();
}

int CAboutDlg::ShowModal() { return GetHandle() ? wxDialog::ShowModal() : -1; }

}  // namespace vorlix
