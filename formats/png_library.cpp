/*
 * Gives the PNG reader and writer libpng's functions, loaded at run time.
 */
#include "formats/png_library.h"

namespace vorlix {

const PngFunctions* OpenLibpng(std::string* detail) {
    return OpenLibraryOnce<PngFunctions>(VORLIX_LIBPNG_SONAME, VORLIX_LIBRARY_FILL(VORLIX_PNG_FUNCTIONS), detail);
}

}  // namespace vorlix
