// The about box (template IDD_ABOUTBOX): the icon, "Vorlix Version 1.0", a notice and
// "OK". A new one is built for every opening, modal to the main dialog.
#pragma once

#include <wx/dialog.h>

namespace vorlix {

class CAboutDlg : public wxDialog {
public:
    // Built from the template, with the application icon, centred on `parent`.
    explicit CAboutDlg(wxWindow* parent);

    // -1 at once when the template could not be loaded.
    int ShowModal() override;
};

}  // namespace vorlix
