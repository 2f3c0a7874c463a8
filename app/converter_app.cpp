#include "app/converter_app.h"

#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/converter_dlg.h"
#include "app/help.h"
#include "app/message_dlg.h"
#include "app/resource.h"
#include "app/wx_command_ui.h"
#include "commands/dropped_files.h"

namespace vorlix {

// The help page's folder for an installed program, relative to the executable's.
#ifndef VORLIX_INSTALLED_HELP_DIR
#define VORLIX_INSTALLED_HELP_DIR "../share/doc/vorlix"
#endif

// Key events that no dialog takes end here, after their dialog: this is where F1 is
// served for both dialogs.
// clang-format off
wxBEGIN_EVENT_TABLE(CConverterApp, wxApp)
    EVT_CHAR_HOOK(CConverterApp::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// The files named on the command line: set by main before wx starts, read by OnRun.
std::vector<std::string>& CommandLineFiles() {
    static std::vector<std::string> files;
    return files;
}

}  // namespace

void SetCommandLineFiles(const std::vector<std::string>& paths) { CommandLineFiles() = paths; }

bool CConverterApp::OnInit() {
    // The application name, the caption of every message box, is wx's default: the
    // executable's file name without its extension.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    LoadDialogResources();
    executablePath_ = wxStandardPaths::Get().GetExecutablePath();
    showHelpPage_ = ShowHelpWindow;
    return true;
}

int CConverterApp::OnRun() {
    if (!CommandLineFiles().empty()) return ConvertFiles(CommandLineFiles());
    CConverterDlg dialog(nullptr);
    SetTopWindow(&dialog);
    dialog.ShowModal();
    SetTopWindow(nullptr);
    return 0;
}

void CConverterApp::SetHelpViewer(std::function<bool(wxWindow* owner, const wxString& url)> viewer) {
    showHelpPage_ = std::move(viewer);
}

void CConverterApp::OnCharHook(wxKeyEvent& event) {
    event.Skip();
    if (event.GetKeyCode() != WXK_F1) return;
    if (event.GetModifiers() & (wxMOD_SHIFT | wxMOD_CONTROL | wxMOD_ALT)) return;
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    wxWindow* dialog = window ? wxGetTopLevelParent(window) : nullptr;
    if (!dialog || HelpSection(dialog->GetId()).empty()) return;
    event.Skip(false);
    ShowHelp(dialog);
}

void CConverterApp::ShowHelp(wxWindow* dialog) {
    wxLogNull quiet;  // a failure is told by the one message below
    wxArrayString searched;
    wxString page;
    {
        wxBusyCursor busy;
        page = FindHelpPage(executablePath_, GetAppName(), VORLIX_INSTALLED_HELP_DIR, &searched);
    }
    const bool shown = !page.empty() && showHelpPage_ &&
                       showHelpPage_(dialog, HelpPageUrl(page, HelpSection(dialog ? dialog->GetId() : 0)));
    if (!shown) ShowMessageBox(dialog, HelpFailureText(GetAppName(), page, searched), wxICON_EXCLAMATION);
}

int CConverterApp::ConvertFiles(const std::vector<std::string>& paths) {
    wxLogNull quiet;  // the one message box is all that the user sees
    WxCommandUi ui(nullptr);
    return ConvertDroppedFiles(ui, paths) == DropOutcome::SomeFailed ? 1 : 0;
}

}  // namespace vorlix
