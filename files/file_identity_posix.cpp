/*
 * Takes a file's identity from stat or fstat and accepts regular files only; on failure the
 * caller's struct is left untouched.
 */
#include "files/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vorlix {

bool IdentityOfPath(const char* path, FileIdentity* identity) {
    struct stat info;
    // stat, unlike lstat, follows links, so a link yields its target's identity.
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
    return true;
}

bool IdentityOfStandardOutput(FileIdentity* identity) {
    struct stat info;
    if (::fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
    return true;
}

}  // namespace vorlix
