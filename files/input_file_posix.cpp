/*
 * Hands the path to fopen unchanged; a failed open gives an empty handle.
 */
#include "files/input_file.h"

namespace vorlix {

FileHandle OpenInputFile(const char* path) { return FileHandle(std::fopen(path, "rb")); }

}  // namespace vorlix
