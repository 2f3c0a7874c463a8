#include "formats/png_library.h"

namespace vorlix {

const PngFunctions* OpenLibpng(std::string* detail) {
    static const LibraryFunctions<PngFunctions> loaded = OpenLibraryFunctions<PngFunctions>(
        VORLIX_LIBPNG_SONAME,
        [](SharedLibrary& library, PngFunctions& functions) { VORLIX_PNG_FUNCTIONS(VORLIX_LIBRARY_FIND) });
    return loaded.Get(detail);
}

}  // namespace vorlix
