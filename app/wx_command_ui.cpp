#include "app/wx_command_ui.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>  // also declares wx's own wxGenericMessageDialog
#include <wx/strconv.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

bool WxCommandUi::ChooseFile(const ChooserRequest& request, std::string* path) {
    wxFileDialog chooser(owner_, wxString::FromUTF8(request.title), wxEmptyString,
                         wxString::FromUTF8(request.pattern), ChooserWildcard(request.filter),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK) return false;
    std::string chosen;
    if (!ToFileSystem(chooser.GetPath(), &chosen)) return false;
    *path = std::move(chosen);
    return true;
}

void WxCommandUi::ShowMessage(const std::string& text, MessageIcon icon) {
    ShowMessageBox(owner_, FromFileSystem(text),
                   icon == MessageIcon::Error ? wxICON_ERROR : wxICON_INFORMATION);
}

void WxCommandUi::BeginBusyCursor() { wxBeginBusyCursor(); }

void WxCommandUi::EndBusyCursor() {
    if (wxIsBusy()) wxEndBusyCursor();
}

void ShowMessageBox(wxWindow* owner, const wxString& text, long iconStyle) {
    wxGenericMessageDialog box(owner, text, wxTheApp->GetAppName(), wxOK | iconStyle | wxCENTRE);
    box.ShowModal();
}

wxString CaseInsensitivePattern(const wxString& pattern) {
    wxString result;
    for (wxUniChar c : pattern) {
        const wxString lower = wxString(c).Lower();
        const wxString upper = wxString(c).Upper();
        if (lower != upper)
            result << '[' << lower << upper << ']';
        else
            result << c;
    }
    return result;
}

wxString ChooserWildcard(const char* filter) {
    const wxArrayString parts = wxSplit(wxString::FromUTF8(filter), '|', '\0');
    wxString wildcard;
    // Pairs of description and pattern, up to the empty field of the closing "||".
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
        wxString patterns;
        for (const wxString& one : wxSplit(parts[i + 1], ';', '\0')) {
            if (!patterns.empty()) patterns << ';';
            patterns << CaseInsensitivePattern(one);
        }
        if (!wildcard.empty()) wildcard << '|';
        wildcard << parts[i] << '|' << patterns;
    }
    return wildcard;
}

bool ToFileSystem(const wxString& path, std::string* bytes) {
    const wxCharBuffer buffer = path.fn_str();
    if (!buffer.data() || (buffer.length() == 0 && !path.empty())) return false;
    bytes->assign(buffer.data(), buffer.length());
    return true;
}

wxString FromFileSystem(const std::string& bytes) {
    wxString text(bytes.data(), *wxConvFileName, bytes.size());
    // A name that is not valid in the file-name encoding still gets shown, byte for
    // byte, rather than as an empty message.
    if (text.empty() && !bytes.empty()) text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}
