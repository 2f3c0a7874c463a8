// Telling files apart as the system does: two paths, or a path and an open file, are
// the same file when their identities match, also through links or another hard
// link. Implemented in file_identity_posix.cpp and file_identity_win32.cpp.
#pragma once

#include <cstdint>

namespace vorlix {

// A file as the system knows it: device and inode.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known = false;
};

// The regular file that `path` names (after links): its identity. False when it names
// none (nothing, a folder, a pipe, a device).
bool IdentityOfPath(const char* path, FileIdentity* identity);

// The regular file that standard output writes into: its identity. False when it is
// none (a terminal, a console, a pipe).
bool IdentityOfStandardOutput(FileIdentity* identity);

// True when writing `outputPath` would replace the regular file `source` (same
// device and inode, also through links or another hard link); for "-", when standard
// output is that file (1<>FILE).
bool OutputWouldReplace(const char* outputPath, const FileIdentity& source);

}  // namespace vorlix
