// Opening a file by its UTF-8 path for reading in binary mode. On Windows the path
// goes through the wide-character API, so that any name works, not only those of
// the ANSI code page that fopen takes. Implemented in input_file_posix.cpp and
// input_file_win32.cpp.
#pragma once

#include "files/file_handle.h"

namespace vorlix {

// Like std::fopen(path, "rb"): null when the file can't be opened.
FileHandle OpenInputFile(const char* path);

}  // namespace vorlix
