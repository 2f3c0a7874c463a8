#include "app/help.h"

#include <wx/filename.h>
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
    if (searched) searched->push_back(beside.GetPath());

    if (installedHelpDir.empty()) return wxString();
    wxFileName installed(executable.GetPath() + wxFILE_SEP_PATH + installedHelpDir, pageName);
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    if (installed.FileExists()) return installed.GetFullPath();
    if (searched) searched->push_back(installed.GetPath());
    return wxString();
}

wxString HelpFailureText(const wxString& appName, const wxString& page, const wxArrayString& searched) {
    wxString text = "Failed to launch help.\n";
    if (!page.empty()) return text + "No program could open " + page + ".";
    text << "The help page " << appName << ".html was not found";
    for (size_t i = 0; i < searched.size(); ++i) text << (i == 0 ? " in " : " or ") << searched[i];
    return text + ".";
}

wxString HelpSection(int dialogId) {
    switch (dialogId) {
        case IDD_MAIN: return "main-dialog";
        case IDD_ABOUTBOX: return "about-box";
        default: return wxString();
    }
}

wxString HelpPageUrl(const wxString& page, const wxString& section) {
    wxString url = wxFileName::FileNameToURL(wxFileName(page));
    if (!section.empty()) url << '#' << section;
    return url;
}

namespace {

bool FindProgram(const char* name, wxString* path) {
    wxString searchPath;
    return wxGetEnv("PATH", &searchPath) && wxFindFileInPath(path, searchPath, name);
}

}  // namespace

bool OpenInBrowser(const wxString& url) {
    wxString program;
    if (FindProgram("gio", &program)) {
        const wxCharBuffer programBytes = program.fn_str();
        const wxCharBuffer urlBytes = url.utf8_str();
        const char* const argv[] = {programBytes.data(), "open", urlBytes.data(), nullptr};
        return wxExecute(argv, wxEXEC_SYNC | wxEXEC_NOEVENTS) == 0;
    }
    if (FindProgram("xdg-open", &program)) {
        const wxCharBuffer programBytes = program.fn_str();
        const wxCharBuffer urlBytes = url.utf8_str();
        const char* const argv[] = {programBytes.data(), urlBytes.data(), nullptr};
        return wxExecute(argv, wxEXEC_ASYNC) > 0;
    }
    return false;
}

}  // namespace vorlix
