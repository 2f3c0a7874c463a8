// The program's message box: an icon, the text, and OK (or Replace and Cancel for the
// question before files are replaced), captioned with the application name. Unlike
// GTK's and wx's own boxes, its text can be selected and copied, a long path wraps
// instead of widening the box, and a long list scrolls: the box never grows past
// two thirds of the work area of its screen.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace vorlix {

class CMessageDlg : public wxDialog {
public:
    // `text`: the first line is the message, shown as its heading; the lines after it
    // are its details (a reason, or a list of files), shown below in a read-only text
    // field that scrolls when it is long. `iconStyle`: wxICON_INFORMATION,
    // wxICON_ERROR, wxICON_EXCLAMATION or wxICON_QUESTION. `question`: buttons
    // Replace (wxID_YES) and Cancel (wxID_CANCEL, the default and Esc) instead of OK.
    // `remaining` (questions only): 0 or more for one file of several, which adds Skip
    // (wxID_NO) between Replace and Cancel, and, above 0, the check box "apply to
    // all" for the `remaining` files still to be asked about.
    CMessageDlg(wxWindow* owner, const wxString& text, long iconStyle, bool question = false, int remaining = -1);

    // Whether "apply to all" is ticked (false where there is none).
    bool AppliesToAll() const;
    wxCheckBox* GetApplyToAllControl() const { return applyToAll_; }

    const wxString& GetHeading() const { return heading_; }
    const wxString& GetDetails() const { return details_; }
    long GetIconStyle() const { return iconStyle_; }
    bool IsQuestion() const { return question_; }
    wxStaticText* GetHeadingControl() const { return headingText_; }
    wxTextCtrl* GetDetailsControl() const { return detailsText_; }  // null without details

private:
    wxString heading_;
    wxString details_;
    long iconStyle_;
    bool question_;
    wxStaticText* headingText_ = nullptr;
    wxTextCtrl* detailsText_ = nullptr;
    wxCheckBox* applyToAll_ = nullptr;
    wxButton* defaultButton_ = nullptr;
};

// A modal CMessageDlg with OK, owned by `owner` (none: centred on the screen).
void ShowMessageBox(wxWindow* owner, const wxString& text, long iconStyle);

// A modal CMessageDlg with Replace and Cancel; true only for Replace.
bool AskReplaceBox(wxWindow* owner, const wxString& question);

// A modal CMessageDlg with Replace, Skip and Cancel (and "apply to all" when
// `remaining` is above 0): wxID_YES, wxID_NO or wxID_CANCEL, and in `applyToAll`
// whether the answer stands for the remaining files.
int AskReplaceOneOfBox(wxWindow* owner, const wxString& question, int remaining, bool* applyToAll);

}  // namespace vorlix
