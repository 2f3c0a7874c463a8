// The application object: its start-up runs the main dialog modally, and the program
// ends when that dialog closes; or, given files on the command line, converts them
// with one message and ends. It also answers F1 with the help page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>

namespace vorlix {

class CConverterApp : public wxApp {
public:
    // Start-up: the image handlers and the dialog templates. No command-line
    // parsing, no configuration.
    bool OnInit() override;

    // Runs the main dialog modally; its close ends the program with status 0. With
    // files from the command line, converts them instead (ConvertFiles).
    int OnRun() override;

    // Converts `paths` as a drop onto the dialog does, with its question and its one
    // message, owned by no window. The exit status: 1 when a file failed, else 0.
    int ConvertFiles(const std::vector<std::string>& paths);

    // Shows the help page at the section of `dialog` (the main dialog, the about box
    // or the replace question). When the page is missing or can't be read, says
    // "Failed to launch help." in a message box owned by `dialog`.
    void ShowHelp(wxWindow* dialog);

    // How the help page's URL is shown, modal to the dialog: in the program's help
    // window (ShowHelpWindow), unless replaced. The executable path from which the
    // page is found: this program's, unless replaced.
    void SetHelpViewer(std::function<bool(wxWindow* owner, const wxString& url)> viewer);
    void SetExecutablePath(const wxString& path) { executablePath_ = path; }

private:
    void OnCharHook(wxKeyEvent& event);

    std::function<bool(wxWindow* owner, const wxString& url)> showHelpPage_;
    wxString executablePath_;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace vorlix

// wx defines wxGetApp at global scope (wxIMPLEMENT_APP_NO_MAIN in main.cpp).
wxDECLARE_APP(vorlix::CConverterApp);

namespace vorlix {

// The files named on the command line, for OnRun; set before wx starts.
void SetCommandLineFiles(const std::vector<std::string>& paths);

}  // namespace vorlix
