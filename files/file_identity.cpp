/*
 * Compares the output's device and inode with those recorded earlier for a source.
 */
#include "files/file_identity.h"

#include <cstring>

namespace vorlix {

bool OutputWouldReplace(const char* outputPath, const FileIdentity& source) {
    // An unknown identity matches nothing; otherwise two unset ones, both 0 and 0, would compare
    // equal.
    if (!source.known) return false;
    FileIdentity output;
    const bool known = std::strcmp(outputPath, "-") == 0 ? IdentityOfStandardOutput(&output)
                                                         : IdentityOfPath(outputPath, &output);
    return known && output.device == source.device && output.inode == source.inode;
}

}  // namespace vorlix
