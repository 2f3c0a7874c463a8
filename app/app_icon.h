// The application icon (resource IDR_MAINFRAME), compiled into the program from the
// PNGs in app/icon, so that nothing needs to stand beside the executable.
#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

namespace vorlix {

// The icon at 16, 32 and 48 pixels: the dialog's small and big window icon, which the
// desktop also shows in its task bar and window switcher.
wxIconBundle LoadAppIcons();

// The icon at one of the sizes drawn for it (16, 32, 48, 64); an invalid bitmap for
// another size.
wxBitmap LoadAppBitmap(int size);

// The about box's picture: 32 pixels, drawn at 64 where the screen is scaled by 2
// (GDK_SCALE=2) rather than blown up from 32.
wxBitmapBundle LoadAboutBoxPicture();

}  // namespace vorlix
