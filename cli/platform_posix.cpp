#include "cli/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace vorlix {

void PrepareProcess(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool IdentityOf(const std::string& path, FileIdentity* identity) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
    return true;
}

bool GoesToStandardOutput(const std::string& output) {
    if (output == "-") return true;
    struct stat out, target;
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(output.c_str(), &target) == 0 && out.st_dev == target.st_dev &&
           out.st_ino == target.st_ino;
}

}  // namespace vorlix
