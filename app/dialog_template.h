// Building a dialog from its template in resources.xrc.
#pragma once

#include <wx/dialog.h>

namespace vorlix {

// Creates `dialog` from the template `name` with `parent` as its owner; the
// template's size is the dialog's client area. False when the template can't be
// loaded: the dialog then has no window, and its modal run returns -1 at once.
bool LoadDialogTemplate(wxDialog* dialog, wxWindow* parent, const char* name);

}  // namespace vorlix
