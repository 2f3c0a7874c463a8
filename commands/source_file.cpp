#include "commands/source_file.h"

#include "commands/commands.h"
#include "codec/run_image.h"
#include "input/picture_read.h"

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::FILE* OpenSourceFile(const char* path, uint64_t* size, CodecError* why) {
#ifdef _WIN32
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        Fail(why, CodecError::CannotOpen);
        return nullptr;
    }
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        Fail(why, CodecError::NotRegularFile);
        return nullptr;
    }
#else
    // O_NONBLOCK only so that a pipe can't hold up the open; it means nothing for the
    // regular files that pass the check below.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(why, CodecError::CannotOpen);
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
#endif
    *size = static_cast<uint64_t>(info.st_size);
    return file;
}

uint64_t LoadWholeFile(uint8_t** bytes, const char* path, CodecError* why) {
    uint64_t size = 0;
    std::FILE* file = OpenSourceFile(path, &size, why);
    if (!file) return 0;

    CodecError error = CodecError::None;
    if (size == 0) {
        error = CodecError::EmptyFile;
    } else if (size > SIZE_MAX) {
        // More bytes than this machine can address: refused like a failed allocation,
        // never cut down to the low bits of the size.
        error = CodecError::OutOfMemory;
    } else if (!ResizeBuffer(bytes, static_cast<size_t>(size))) {
        error = CodecError::OutOfMemory;
    } else if (std::fread(*bytes, 1, static_cast<size_t>(size), file) != size) {
        // The file shrank since its size was taken, or a read error: not read whole.
        error = CodecError::ReadFailed;
    }
    std::fclose(file);
    if (error != CodecError::None) {
        Fail(why, error);
        return 0;
    }
    return size;
}

bool DirectionFromContent(const std::string& path, Direction* direction) {
    uint64_t size = 0;
    std::FILE* file = OpenSourceFile(path.c_str(), &size, nullptr);
    if (!file) return false;
    uint8_t magic[12] = {};  // enough for every signature, WebP's the longest
    const size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    if (got < 2) return false;
    if (SniffPictureFormat(magic, got) != PictureFormat::Unknown) {
        *direction = Direction::BmpToZrv;
        return true;
    }
    if (magic[0] == 'M' && magic[1] == 'P') {
        *direction = Direction::ZrvToBmp;
        return true;
    }
    return false;
}
