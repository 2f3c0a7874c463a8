/*
 * Makes sure the dialog resources are loaded before wx fills the already constructed dialog from
 * them.
 */
#include "app/dialog_template.h"

#include <wx/xrc/xmlres.h>

#include "app/resource.h"

namespace vorlix {

bool LoadDialogTemplate(wxDialog* dialog, wxWindow* parent, const char* name) {
    LoadDialogResources();
    return wxXmlResource::Get()->LoadDialog(dialog, parent, name);
}

}  // namespace vorlix
