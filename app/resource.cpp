#include "app/resource.h"

#include <wx/xrc/xmlres.h>

// Generated with wxrc -c from resources.xrc.
#include "app/resources_xrc.h"

namespace vorlix {

wxString LoadResourceString(int id) {
    switch (id) {
        case IDS_ABOUTBOX: return wxString::FromUTF8("&Info über Vorlix...");
        default: return wxString();
    }
}

void LoadDialogResources() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;

    // XRC gives each name its own id the first time it is looked up; the names that
    // carry fixed numbers are bound to them before any template is read.
    const struct {
        const char* name;
        int id;
    } fixedIds[] = {
        {"IDD_ABOUTBOX", IDD_ABOUTBOX},
        {"IDD_MAIN", IDD_MAIN},
        {"IDC_ENCODE", IDC_ENCODE},
        {"IDC_DECODE", IDC_DECODE},
    };
    for (const auto& fixed : fixedIds) wxXmlResource::GetXRCID(fixed.name, fixed.id);

    wxXmlResource::Get()->InitAllHandlers();
    InitVorlixResources();
}

}  // namespace vorlix
