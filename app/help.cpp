/*
 * Finds the help page, builds its URL and shows it in a modal HTML window, passing web links on to
 * the desktop's browser. The section travels as the part after '#': HelpSection picks it from a
 * dialog id, HelpPageUrl appends it, and ShowHelpWindow splits it off again to scroll there.
 * Failures come back as an empty string or false, and HelpFailureText words them for the user.
 */
#include "app/help.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "app/resource.h"

namespace vorlix {

wxString FindHelpPage(const wxString& executablePath, const wxString& appName,
                      const wxString& installedHelpDir, wxArrayString* searched) {
    const wxFileName executable(executablePath);
    const wxString pageName = appName + ".html";
    if (searched) searched->clear();

    wxFileName beside(executable.GetPath(), pageName);
    if (beside.FileExists()) return beside.GetFullPath();
    // Recorded only after the check failed, so the list holds just the folders that
    // HelpFailureText should name.
    if (searched) searched->push_back(beside.GetPath());

    if (installedHelpDir.empty()) return wxString();
    wxFileName installed(executable.GetPath() + wxFILE_SEP_PATH + installedHelpDir, pageName);
    // Resolves the dots: for /usr/bin/Vorlix, /usr/bin/../share/doc/vorlix becomes
    // /usr/share/doc/vorlix, which is also how the failure text shows it.
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    if (installed.FileExists()) return installed.GetFullPath();
    if (searched) searched->push_back(installed.GetPath());
    return wxString();
}

wxString HelpFailureText(const wxString& appName, const wxString& page, const wxArrayString& searched) {
    wxString text = "Failed to launch help.\n";
    if (!page.empty()) return text + "The help page " + page + " could not be read.";
    text << "The help page " << appName << ".html was not found";
    for (size_t i = 0; i < searched.size(); ++i) text << (i == 0 ? " in " : " or ") << searched[i];
    return text + ".";
}

// The empty result also tells the F1 handler to leave the key alone.
wxString HelpSection(int dialogId) {
    switch (dialogId) {
        case IDD_MAIN: return "main-dialog";
        case IDD_ABOUTBOX: return "about-box";
        case IDD_REPLACE: return "replace-question";
        default: return wxString();
    }
}

wxString HelpPageUrl(const wxString& page, const wxString& section) {
    wxString url = wxFileName::FileNameToURL(wxFileName(page));
    // Added after the conversion, which escapes special characters in the path, so that this '#'
    // remains a separator.
    if (!section.empty()) url << '#' << section;
    return url;
}

namespace {

bool FindProgram(const char* name, wxString* path) {
    wxString searchPath;
    return wxGetEnv("PATH", &searchPath) && wxFindFileInPath(path, searchPath, name);
}

}  // namespace

// The window lives on the stack and owns its controls and sizers, so each return, the early one
// included, destroys them with it.
bool ShowHelpWindow(wxWindow* owner, const wxString& url) {
    wxDialog window(owner, wxID_ANY, wxTheApp->GetAppName() + " Help", wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* html = new wxHtmlWindow(&window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_DEFAULT_STYLE);
    // The page first, the section once the window has its size: scrolled before,
    // the section would stay at the top of a window of no height.
    const int hash = url.Find('#', true);
    {
        wxLogNull quiet;  // wx's own complaints (a missing page) become this false
        if (!html->LoadPage(hash == wxNOT_FOUND ? url : url.Left(hash))) return false;
    }
    // The page's own links (#sections) are followed in the window; others, such as a
    // web address, go to the browser.
    html->Bind(wxEVT_HTML_LINK_CLICKED, [](wxHtmlLinkEvent& event) {
        const wxString href = event.GetLinkInfo().GetHref();
        if (href.StartsWith("http://") || href.StartsWith("https://") || href.StartsWith("mailto:"))
            OpenInBrowser(href);
        else
            event.Skip();
    });
    auto* buttons = new wxStdDialogButtonSizer;
    auto* close = new wxButton(&window, wxID_CLOSE);
    buttons->SetCancelButton(close);
    buttons->Realize();
    close->SetDefault();
    // Esc and the title bar's close button now act as a click on Close. By default wx would look
    // for a Cancel or OK button, and there is none here.
    window.SetEscapeId(wxID_CLOSE);
    close->Bind(wxEVT_BUTTON, [&window](wxCommandEvent&) { window.EndModal(wxID_CLOSE); });

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(html, 1, wxEXPAND);
    all->Add(buttons, 0, wxEXPAND | wxALL, window.FromDIP(8));
    window.SetSizer(all);
    // GetFromWindow gives -1 for a window on no display; the max turns that into the first display
    // before the cast to unsigned.
    const wxRect work = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(owner ? owner : &window))))
                            .GetClientArea();
    // At most nine tenths of the work area: on 800 by 600, unscaled, the window gets 720 by 540
    // instead of 760 by 620.
    window.SetSize(std::min(window.FromDIP(760), work.width * 9 / 10), std::min(window.FromDIP(620), work.height * 9 / 10));
    if (owner)
        window.CentreOnParent();
    else
        window.Centre();
    // Gives the HTML window its real size now, which the scroll to the section below depends on.
    window.Layout();
    if (hash != wxNOT_FOUND) html->LoadPage(url);  // the same page: only scrolls to the section
    html->SetFocus();  // the keys scroll the page at once
    window.ShowModal();
    return true;
}

// Both launchers get the URL as an argument of its own, with no shell in between, so characters
// such as '&' need no quoting. The named buffers keep the argv pointers valid until wxExecute
// returns.
bool OpenInBrowser(const wxString& url) {
    wxString program;
    if (FindProgram("gio", &program)) {
        const wxCharBuffer programBytes = program.fn_str();
        const wxCharBuffer urlBytes = url.utf8_str();
        const char* const argv[] = {programBytes.data(), "open", urlBytes.data(), nullptr};
        // Waits for the exit status without dispatching events meanwhile. A failure is final:
        // xdg-open is tried only when gio isn't on the PATH.
        return wxExecute(argv, wxEXEC_SYNC | wxEXEC_NOEVENTS) == 0;
    }
    if (FindProgram("xdg-open", &program)) {
        const wxCharBuffer programBytes = program.fn_str();
        const wxCharBuffer urlBytes = url.utf8_str();
        const char* const argv[] = {programBytes.data(), urlBytes.data(), nullptr};
        // An asynchronous start returns the process id, so a positive value means only that the
        // program was started.
        return wxExecute(argv, wxEXEC_ASYNC) > 0;
    }
    return false;
}

}  // namespace vorlix
