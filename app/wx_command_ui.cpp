/*
 * Carries the conversion commands' requests to the user and brings the answers back in the
 * commands' own types. Paths and texts arrive as file-system bytes and become wx strings only for
 * display, while a chosen path is read from GTK as bytes, so it needs no round trip through
 * Unicode. A filter string is parsed twice by the same rules, once into wx's wildcard and once
 * into GTK filters that replace it. The folder of the last chosen file is the only state kept
 * between calls.
 */
#include "app/wx_command_ui.h"

#include <fnmatch.h>

#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include "app/message_dlg.h"

namespace vorlix {

namespace {

// The patterns of one filter entry, matched against the last part of a file's path
// as the file system's bytes, whatever the case of the letters. GTK's own patterns
// match the display name, which GLib ends with " (invalid encoding)" for a name that
// is not valid UTF-8: such a file would never be listed.
struct BytePatterns {
    std::vector<std::string> patterns;
};

gboolean MatchesBytes(const GtkFileFilterInfo* info, gpointer data) {
    const auto* filter = static_cast<const BytePatterns*>(data);
    // Points into `base` or into GTK's own string, so `base` is declared out here to outlive the
    // branch that fills it.
    const char* name = nullptr;
    std::string base;
    if (info->filename) {
        base = info->filename;
        const size_t slash = base.rfind('/');
        // "/home/a/Photo.BMP" becomes "Photo.BMP"; a pattern such as "photo*.bmp" would not match
        // with the folders in front.
        if (slash != std::string::npos) base.erase(0, slash + 1);
        name = base.c_str();
    } else if (info->display_name) {
        name = info->display_name;
    }
    if (!name) return FALSE;
    for (const std::string& pattern : filter->patterns)
        if (::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0) return TRUE;
    return FALSE;
}

// Replaces the filters that wx made from the wildcard by filters of the same names
// that match the names' bytes.
void UseByteFilters(GtkFileChooser* chooser, const char* filter) {
    // The '\0' turns off wxSplit's escape character, so a backslash stays an ordinary character.
    const wxArrayString parts = wxSplit(wxString::FromUTF8(filter), '|', '\0');
    GSList* old = gtk_file_chooser_list_filters(chooser);
    // The list is a copy whose filters belong to the chooser, so removing them during the walk is
    // fine and only the list itself is freed afterwards.
    for (GSList* item = old; item; item = item->next) gtk_file_chooser_remove_filter(chooser, GTK_FILE_FILTER(item->data));
    g_slist_free(old);
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
        // Owned by the GTK filter from gtk_file_filter_add_custom on, whose last argument deletes
        // it along with the filter.
        auto* patterns = new BytePatterns;
        for (const wxString& one : wxSplit(parts[i + 1], ';', '\0')) patterns->patterns.push_back(one.ToStdString());
        GtkFileFilter* entry = gtk_file_filter_new();
        gtk_file_filter_set_name(entry, parts[i].utf8_str());
        gtk_file_filter_add_custom(
            entry, GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME), MatchesBytes,
            patterns, [](gpointer data) { delete static_cast<BytePatterns*>(data); });
        gtk_file_chooser_add_filter(chooser, entry);
    }
}

}  // namespace

bool WxCommandUi::ChooseFile(const ChooserRequest& request, std::string* path) {
    wxFileDialog chooser(owner_, wxString::FromUTF8(request.title), wxEmptyString,
                         wxString::FromUTF8(request.pattern), ChooserWildcard(request.filter),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    GtkWidget* widget = chooser.GetHandle();
    // Where the handle is no GTK chooser, wx's wildcard filters stay in force and the path comes
    // from wx below.
    GtkFileChooser* gtkChooser = GTK_IS_FILE_CHOOSER(widget) ? GTK_FILE_CHOOSER(widget) : nullptr;
    if (gtkChooser) {
        UseByteFilters(gtkChooser, request.filter);
        if (!chooserFolder_.empty()) gtk_file_chooser_set_current_folder(gtkChooser, chooserFolder_.c_str());
    }
    if (chooser.ShowModal() != wxID_OK) return false;

    std::string chosen;
    if (gtkChooser) {
        gchar* name = gtk_file_chooser_get_filename(gtkChooser);
        if (name) chosen = name;
        g_free(name);
    } else if (!ToFileSystem(chooser.GetPath(), &chosen)) {
        return false;
    }
    if (chosen.empty()) return false;
    const size_t slash = chosen.rfind('/');
    // For "/photo.bmp" the slash is at 0 and the folder is "/", since an empty string would mean
    // that no folder is remembered. This must precede the move out of `chosen`.
    if (slash != std::string::npos) chooserFolder_ = slash == 0 ? "/" : chosen.substr(0, slash);
    *path = std::move(chosen);
    return true;
}

void WxCommandUi::ShowMessage(const std::string& text, MessageIcon icon) {
    const long style = icon == MessageIcon::Error     ? wxICON_ERROR
                       : icon == MessageIcon::Warning ? wxICON_EXCLAMATION
                                                      : wxICON_INFORMATION;
    ShowMessageBox(owner_, FromFileSystem(text), style);
}

bool WxCommandUi::AskToReplace(const std::string& question) { return AskReplaceBox(owner_, FromFileSystem(question)); }

CommandUi::ReplaceChoice WxCommandUi::AskToReplaceOneOf(const std::string& question, size_t remaining) {
    bool applyToAll = false;
    // Capped before the cast: a count too large for an int could turn negative, which the box
    // takes as a question about a single file, without Skip.
    const int shownRemaining = remaining > 100000 ? 100000 : static_cast<int>(remaining);
    const int answer = AskReplaceOneOfBox(owner_, FromFileSystem(question), shownRemaining, &applyToAll);
    // Any answer other than wxID_YES and wxID_NO counts as Cancel.
    const ReplaceAnswer chosen = answer == wxID_YES  ? ReplaceAnswer::Replace
                                 : answer == wxID_NO ? ReplaceAnswer::Skip
                                                     : ReplaceAnswer::Cancel;
    return {chosen, applyToAll};
}

void WxCommandUi::BeginBusyCursor() { wxBeginBusyCursor(); }

void WxCommandUi::EndBusyCursor() {
    // An end without a matching begin is ignored, as wxEndBusyCursor expects a busy cursor to be
    // set.
    if (wxIsBusy()) wxEndBusyCursor();
}

wxString CaseInsensitivePattern(const wxString& pattern) {
    wxString result;
    for (wxUniChar c : pattern) {
        const wxString lower = wxString(c).Lower();
        const wxString upper = wxString(c).Upper();
        // Only characters with two cases get a bracket pair: "*.r8" becomes "*.[rR]8".
        if (lower != upper)
            result << '[' << lower << upper << ']';
        else
            result << c;
    }
    return result;
}

// "Pictures|*.BMP;*.DIB||" becomes "Pictures|*.[bB][mM][pP];*.[dD][iI][bB]", without the closing
// bars, as wxFileDialog expects it.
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
    // A failed conversion shows as an empty result for a path that isn't empty; an empty path
    // itself succeeds with empty bytes. On failure `bytes` is left as it was.
    if (!buffer.data() || (buffer.length() == 0 && !path.empty())) return false;
    bytes->assign(buffer.data(), buffer.length());
    return true;
}

wxString FromFileSystem(const std::string& bytes) {
    // The text may hold zero bytes only by mistake; GLib stops at the first.
    gchar* shown = g_filename_display_name(bytes.c_str());
    // GLib's result is always valid UTF-8, so this conversion can't fail, but the text may no
    // longer name the file and must not be used to open it.
    const wxString text = wxString::FromUTF8(shown);
    g_free(shown);
    return text;
}

}  // namespace vorlix
