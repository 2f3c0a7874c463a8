/*
 * Opens input by handing the path unchanged to stdio.
 */
#include "codec/input_file.h"

// Null on failure; the caller closes the stream.
std::FILE* OpenInputFile(const char* path) { return std::fopen(path, "rb"); }
