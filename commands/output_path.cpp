#include "commands/output_path.h"

namespace vorlix {

// The searches below look for the ASCII bytes '/', '\\' and '.' only. In UTF-8 every
// byte of a multi-byte character is 0x80 or above, so no part of such a character
// can be taken for a separator or a dot: byte-wise search is safe for any UTF-8 path.
std::string MakeOutputPath(const std::string& sourcePath, const char* targetExtension) {
#ifdef _WIN32
    const char* separators = "/\\";
#else
    const char* separators = "/";
#endif
    const size_t lastSeparator = sourcePath.find_last_of(separators);
    const size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    const size_t dot = sourcePath.rfind('.');
    // A dot before the file name belongs to a folder and never counts.
    const bool nameHasDot = dot != std::string::npos && dot >= nameStart;
    return (nameHasDot ? sourcePath.substr(0, dot) : sourcePath) + targetExtension;
}

}  // namespace vorlix
