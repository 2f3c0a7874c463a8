// The name of a conversion's output, made from its source's name.
#pragma once

#include <string>

namespace vorlix {

// The source path with the extension of its file name replaced by `targetExtension`
// (appended when the file name has no '.'). Only the last '/' (also '\\' on Windows)
// separates folders; a dot in a folder name never counts. Byte-safe for UTF-8.
std::string MakeOutputPath(const std::string& sourcePath, const char* targetExtension);

}  // namespace vorlix
