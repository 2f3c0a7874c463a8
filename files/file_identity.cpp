#include "files/file_identity.h"

#include <cstring>

namespace vorlix {

bool OutputWouldReplace(const char* outputPath, const FileIdentity& source) {
    if (!source.known || std::strcmp(outputPath, "-") == 0) return false;
    FileIdentity output;
    return IdentityOfPath(outputPath, &output) && output.device == source.device && output.inode == source.inode;
}

}  // namespace vorlix
