// The program's help: one HTML page named after the application (Vorlix.html for the
// executable Vorlix), shown in a window of the program's own at the section of the
// dialog from which F1 was pressed, so that help needs no browser.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

namespace vorlix {

// Where the page is looked for, in this order: beside the executable (the build
// tree, or a copy of the program in a folder of its own), then in the documentation
// folder of an installed program, `installedHelpDir` relative to the executable's
// folder (../share/doc/vorlix for an executable installed in bin/). Empty when the
// page is in neither; `searched` (if given) then gets the folders looked in.
wxString FindHelpPage(const wxString& executablePath, const wxString& appName,
                      const wxString& installedHelpDir, wxArrayString* searched = nullptr);

// The two lines that tell why F1 opened nothing: "Failed to launch help.", then
// "The help page Vorlix.html was not found in FOLDER1 or FOLDER2." when `page` is
// empty, or "The help page PAGE could not be read." when it was found but could not
// be shown.
wxString HelpFailureText(const wxString& appName, const wxString& page, const wxArrayString& searched);

// The page's anchor for a dialog, by the dialog's window id (IDD_MAIN, IDD_ABOUTBOX,
// IDD_REPLACE); empty for any other window, which has no help.
wxString HelpSection(int dialogId);

// The file: URL of `page` at `section`.
wxString HelpPageUrl(const wxString& page, const wxString& section);

// Shows `url` (a file: URL of the help page, with its #section) in the help window,
// modal to `owner`, until the user closes it. Links to the web go to the desktop's
// browser. False when the page can't be read.
bool ShowHelpWindow(wxWindow* owner, const wxString& url);

// Opens `url` with the desktop's default application for it. With GIO's `gio open`
// (GLib's tools, on every GTK desktop) this waits only for the launch and tells
// whether it worked, and the browser gets the URL with its #section. Without it,
// `xdg-open` is started and only its start can be checked. wx's own
// wxLaunchDefaultBrowser is not used: when GTK finds no handler it falls back to
// xdg-open with the page's path and section glued into one file name that doesn't
// exist, and reports success.
bool OpenInBrowser(const wxString& url);

}  // namespace vorlix
