// libpng's functions that the PNG reader and writer call, from the library opened
// when the first PNG comes (formats/shared_library.h).
#pragma once

#include <png.h>

#include <csetjmp>
#include <string>

#include "formats/shared_library.h"

#define VORLIX_PNG_FUNCTIONS(X)                                                                                  \
    X(png_create_read_struct) X(png_create_write_struct) X(png_create_info_struct) X(png_destroy_read_struct) \
    X(png_destroy_write_struct) X(png_set_longjmp_fn) X(png_longjmp) X(png_error) X(png_get_error_ptr)        \
    X(png_get_io_ptr) X(png_set_read_fn) X(png_set_write_fn) X(png_set_user_limits)                           \
    X(png_set_chunk_cache_max) X(png_set_chunk_malloc_max) X(png_set_keep_unknown_chunks) X(png_set_option)   \
    X(png_read_info) X(png_get_image_width) X(png_get_image_height) X(png_get_rowbytes) X(png_get_color_type) \
    X(png_get_bit_depth) X(png_get_interlace_type) X(png_get_tRNS) X(png_get_PLTE)                            \
    X(png_set_interlace_handling) X(png_read_update_info) X(png_read_row) X(png_set_compression_level)        \
    X(png_set_filter) X(png_set_IHDR) X(png_set_sBIT) X(png_write_info) X(png_write_row) X(png_write_end)

namespace vorlix {

struct PngFunctions {
    VORLIX_PNG_FUNCTIONS(VORLIX_LIBRARY_MEMBER)
};

// libpng's functions, the library opened on the first call; null, with the loader's
// words in `*detail` (when given), where it can't be.
const PngFunctions* OpenLibpng(std::string* detail);

}  // namespace vorlix

// png_jmpbuf(png) through the opened library: the jump buffer that libpng's errors
// longjmp to, for setjmp in the caller's own frame.
#define VORLIX_PNG_JMPBUF(functions, png) (*(functions).png_set_longjmp_fn((png), std::longjmp, sizeof(std::jmp_buf)))
