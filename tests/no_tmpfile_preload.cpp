// Loaded into zrv with LD_PRELOAD by the file tests: makes open() refuse O_TMPFILE
// as a file system without unnamed files does, so that the path with a named
// temporary file (and its signal handlers) runs on any machine.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

int Forward(const char* name, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static OpenFunction next[2] = {};
    const int which = name[4] == '6' ? 1 : 0;  // "open" or "open64"
    if (!next[which]) next[which] = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, name));
    return next[which](path, flags, mode);
}

mode_t ModeArgument(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    return Forward("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    return Forward("open64", path, flags, mode);
}
