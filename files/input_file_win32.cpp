/*
 * Opens the path in its wide form; an empty conversion gives a null handle.
 */
#include "files/input_file.h"

#include <string>

#include "files/wide_path.h"

namespace vorlix {

FileHandle OpenInputFile(const char* path) {
    const std::wstring wide = WidePath(path);
    return FileHandle(wide.empty() ? nullptr : ::_wfopen(wide.c_str(), L"rb"));
}

}  // namespace vorlix
