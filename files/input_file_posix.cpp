#include "files/input_file.h"

namespace vorlix {

std::FILE* OpenInputFile(const char* path) { return std::fopen(path, "rb"); }

}  // namespace vorlix
