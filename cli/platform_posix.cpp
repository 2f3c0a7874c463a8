/*
 * Sets up signals and compares files through POSIX calls, telling files apart by device and inode,
 * not by path.
 */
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

bool GoesToStandardOutput(const std::string& output) {
    if (output == "-") return true;
    struct stat out, target;
    // A target that doesn't exist yet fails stat, so the answer is false.
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(output.c_str(), &target) == 0 && out.st_dev == target.st_dev &&
           out.st_ino == target.st_ino;
}

bool CanAskOnTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1; }

}  // namespace vorlix
