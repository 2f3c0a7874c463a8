// Opening sources on POSIX systems: regular files, standard input, named pipes
// (waited on for a writer, at most PipeWaitMilliseconds()) and devices.
#include "files/source_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vorlix {

namespace {

// Waits until a named pipe opened without blocking has bytes or has been closed by a
// writer; false when no writer came within the wait.
bool AwaitWriter(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PipeWaitMilliseconds());
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

namespace {

// Why a source could not be opened, in the kernel's terms where they say more than
// "cannot open".
CodecError OpenFailure(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return CodecError::NoSuchFile;
        case EACCES:
        case EPERM: return CodecError::PermissionDenied;
        default: return CodecError::CannotOpen;
    }
}

}  // namespace

bool OpenSource(const char* path, SourceStream* source, CodecError* why) {
    *source = SourceStream{};
    const bool standardInput = std::strcmp(path, "-") == 0;
    // O_NONBLOCK only so that a named pipe without a writer can't hold up the open.
    const int fd = standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                                 : ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Fail(why, OpenFailure(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return Fail(why, CodecError::CannotOpen);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return Fail(why, CodecError::IsFolder);
    }
    if (S_ISREG(info.st_mode)) {
        const off_t at = standardInput ? ::lseek(fd, 0, SEEK_CUR) : 0;
        source->size = at >= 0 && info.st_size >= at ? static_cast<uint64_t>(info.st_size - at) : 0;
        source->identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
    } else {
        source->stream = true;
        if (!standardInput && S_ISFIFO(info.st_mode) && !AwaitWriter(fd)) {
            ::close(fd);
            return Fail(why, CodecError::NoWriter);
        }
    }
    if (!standardInput) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    source->file.reset(::fdopen(fd, "rb"));
    if (!source->file) {
        ::close(fd);
        return Fail(why, CodecError::CannotOpen);
    }
    return true;
}

FileHandle OpenSourceFile(const char* path, uint64_t* size, CodecError* why) {
    // O_NONBLOCK only so that a pipe can't hold up the open; it means nothing for the
    // regular files that pass the check below.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Fail(why, OpenFailure(errno));
        return nullptr;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        Fail(why, CodecError::NotRegularFile);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        Fail(why, CodecError::CannotOpen);
        return nullptr;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return FileHandle(file);
}

}  // namespace vorlix
