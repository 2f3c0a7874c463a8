#include "app/message_dlg.h"

#include <algorithm>

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/app_icon.h"
#include "app/resource.h"

namespace vorlix {

namespace {

// The part of the screen's work area that a box may take, across and down.
constexpr int kScreenShareNumerator = 2;
constexpr int kScreenShareDenominator = 3;
// The narrowest text column, so that a short message still makes a proper box.
constexpr int kMinTextWidth = 260;
// What a read-only text field adds around its text: frame, inner margins and a
// vertical scroll bar.
constexpr int kFieldMarginX = 34;
constexpr int kFieldMarginY = 14;

// The size of `text` in `widget`'s font, wrapped at `width` pixels as GTK wraps it
// (at spaces and after '/' where it can, inside a word where it must); unwrapped
// for width -1.
wxSize TextSize(GtkWidget* widget, const wxString& text, int width) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.utf8_str());
    if (width > 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return wxSize(w, h);
}

wxArtID ArtFor(long iconStyle) {
    switch (iconStyle & wxICON_MASK) {
        case wxICON_ERROR: return wxART_ERROR;
        case wxICON_EXCLAMATION: return wxART_WARNING;
        case wxICON_QUESTION: return wxART_QUESTION;
        default: return wxART_INFORMATION;
    }
}

}  // namespace

CMessageDlg::CMessageDlg(wxWindow* owner, const wxString& text, long iconStyle, bool question, int remaining)
    : wxDialog(owner, question ? IDD_REPLACE : wxID_ANY, wxTheApp->GetAppName(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | (owner ? 0 : wxDIALOG_NO_PARENT)),
      iconStyle_(iconStyle & wxICON_MASK),
      question_(question) {
    const int lineEnd = text.Find('\n');
    heading_ = lineEnd == wxNOT_FOUND ? text : text.Left(lineEnd);
    details_ = lineEnd == wxNOT_FOUND ? wxString() : text.Mid(lineEnd + 1);

    SetIcons(LoadAppIcons());  // shown by the desktop when no dialog of ours owns the box
    const int gap = FromDIP(12);
    const wxBitmap icon = wxArtProvider::GetBitmap(ArtFor(iconStyle_), wxART_MESSAGE_BOX);
    auto* picture = new wxStaticBitmap(this, wxID_ANY, icon);

    // The heading is a GTK label made selectable; its text is set on the label itself,
    // so that a '&' in a path is not taken for a mnemonic.
    headingText_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxST_NO_AUTORESIZE);
    GtkWidget* label = headingText_->GetHandle();
    if (GTK_IS_LABEL(label)) {
        GtkLabel* gtkLabel = GTK_LABEL(label);
        gtk_label_set_text(gtkLabel, heading_.utf8_str());
        gtk_label_set_line_wrap(gtkLabel, TRUE);
        gtk_label_set_line_wrap_mode(gtkLabel, PANGO_WRAP_WORD_CHAR);
        gtk_label_set_selectable(gtkLabel, TRUE);
        gtk_label_set_xalign(gtkLabel, 0);
        gtk_label_set_yalign(gtkLabel, 0);
    }
    if (!details_.empty()) {
        detailsText_ = new wxTextCtrl(this, wxID_ANY, details_, wxDefaultPosition, wxDefaultSize,
                                      wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP);
    }

    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer;
    wxButton* defaultButton;
    if (question_) {
        auto* replace = new wxButton(this, wxID_YES, "&Replace");
        defaultButton = new wxButton(this, wxID_CANCEL, "&Cancel");
        buttons->SetAffirmativeButton(replace);
        buttons->SetCancelButton(defaultButton);
        SetEscapeId(wxID_CANCEL);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_YES); }, wxID_YES);
        if (remaining >= 0) {
            buttons->SetNegativeButton(new wxButton(this, wxID_NO, "&Skip"));
            Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_NO); }, wxID_NO);
        }
        if (remaining > 0) {
            applyToAll_ = new wxCheckBox(this, wxID_ANY,
                                         wxString::Format("&Apply to all (%d more %s)", remaining,
                                                          remaining == 1 ? "file" : "files"));
        }
    } else {
        defaultButton = new wxButton(this, wxID_OK, "OK");
        buttons->SetAffirmativeButton(defaultButton);
        SetEscapeId(wxID_OK);
    }
    buttons->Realize();
    defaultButton->SetDefault();

    // The text column: as wide as the longest line, within the screen's share.
    int screen = owner ? wxDisplay::GetFromWindow(owner) : wxNOT_FOUND;
    if (screen == wxNOT_FOUND) screen = 0;  // no owner, or one off every screen: the primary
    const wxRect work = wxDisplay(static_cast<unsigned>(screen)).GetClientArea();
    const int maxBoxWidth = work.width * kScreenShareNumerator / kScreenShareDenominator;
    const int maxBoxHeight = work.height * kScreenShareNumerator / kScreenShareDenominator;
    const int frame = FromDIP(24);  // the window manager's frame and title bar, roughly
    const int maxTextWidth = std::max(kMinTextWidth, maxBoxWidth - icon.GetWidth() - 3 * gap - frame);
    int natural = TextSize(label, heading_, -1).x;
    if (!details_.empty())
        natural = std::max(natural, TextSize(label, details_, -1).x + kFieldMarginX);
    const int textWidth = std::clamp(natural, kMinTextWidth, maxTextWidth);

    const int headingHeight = TextSize(label, heading_, textWidth).y;
    headingText_->SetMinSize(wxSize(textWidth, headingHeight));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(headingText_, 0, wxEXPAND);
    if (detailsText_) {
        const int buttonsHeight = buttons->GetMinSize().y;
        const int room = maxBoxHeight - frame - headingHeight - buttonsHeight - 4 * gap;
        const int wanted = TextSize(label, details_, textWidth - kFieldMarginX).y + kFieldMarginY;
        const int lineHeight = TextSize(label, "X", -1).y;
        detailsText_->SetMinSize(wxSize(textWidth, std::max(std::min(wanted, room), 3 * lineHeight)));
        column->AddSpacer(gap / 2);
        column->Add(detailsText_, 1, wxEXPAND);
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(picture, 0, wxALIGN_TOP | wxRIGHT, gap);
    row->Add(column, 1, wxEXPAND);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(row, 1, wxEXPAND | wxALL, gap);
    if (applyToAll_) all->Add(applyToAll_, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
    all->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetSizerAndFit(all);

    defaultButton->SetFocus();
    defaultButton_ = defaultButton;
    // The box takes the keyboard as soon as it shows, however its owner came to ask:
    // after a drop the file manager is the active window, and a box that is merely
    // mapped would leave Esc and Alt+R with it until the user clicks.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) return;
        CallAfter([this] {
            if (!IsShown()) return;
            Raise();
            if (GTK_IS_WINDOW(m_widget)) gtk_window_present_with_time(GTK_WINDOW(m_widget), GDK_CURRENT_TIME);
            if (defaultButton_) defaultButton_->SetFocus();
        });
    });
    if (owner)
        CentreOnParent();
    else
        Centre();
}

void ShowMessageBox(wxWindow* owner, const wxString& text, long iconStyle) {
    CMessageDlg box(owner, text, iconStyle);
    box.ShowModal();
}

bool AskReplaceBox(wxWindow* owner, const wxString& question) {
    CMessageDlg box(owner, question, wxICON_EXCLAMATION, true);
    return box.ShowModal() == wxID_YES;
}

int AskReplaceOneOfBox(wxWindow* owner, const wxString& question, int remaining, bool* applyToAll) {
    CMessageDlg box(owner, question, wxICON_EXCLAMATION, true, remaining < 0 ? 0 : remaining);
    const int answer = box.ShowModal();
    *applyToAll = answer != wxID_CANCEL && box.AppliesToAll();
    return answer == wxID_YES || answer == wxID_NO ? answer : wxID_CANCEL;
}

bool CMessageDlg::AppliesToAll() const { return applyToAll_ && applyToAll_->GetValue(); }

}  // namespace vorlix
