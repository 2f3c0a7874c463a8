#include "files/input_file.h"

#include <string>

#include "files/wide_path.h"

namespace vorlix {

std::FILE* OpenInputFile(const char* path) {
    const std::wstring wide = WidePath(path);
    return wide.empty() ? nullptr : ::_wfopen(wide.c_str(), L"rb");
}

}  // namespace vorlix
