// Opening sources on Windows: by their UTF-8 path through the wide-character API, or
// standard input as "-". A disk file has a known size; a pipe or a device (NUL, CON,
// COM1) is read as a stream. Windows has no named pipe in the file system to wait
// on: a pipe's name (\\.\pipe\...) that no server offers fails to open at once.
#include "files/source_stream.h"

#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "files/wide_path.h"

namespace vorlix {

namespace {

// Opens `path` for reading. FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it
// is refused as a folder rather than as missing. Other processes may read, write,
// rename or delete the file meanwhile, as they may on POSIX: an output path equal to
// the source path can then still be replaced.
HANDLE OpenForReading(const char* path) {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Why a source could not be opened, where the system says more than "cannot open".
CodecError OpenFailure(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return CodecError::NoSuchFile;
        case ERROR_ACCESS_DENIED: return CodecError::PermissionDenied;
        default: return CodecError::CannotOpen;
    }
}

// A stdio stream on `handle`, which it then owns; null (and the handle closed) on failure.
std::FILE* StreamOf(HANDLE handle) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "rb");
    if (!file) ::_close(fd);  // closes the handle too
    return file;
}

}  // namespace

bool OpenSource(const char* path, SourceStream* source, CodecError* why) {
    *source = SourceStream{};
    if (std::strcmp(path, "-") == 0) {
        // A copy of standard input's descriptor, so that closing ours keeps it open.
        const int fd = ::_dup(0);
        if (fd < 0) return Fail(why, CodecError::CannotOpen);
        ::_setmode(fd, _O_BINARY);
        const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
            const uint64_t size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
            const __int64 at = ::_lseeki64(fd, 0, SEEK_CUR);
            source->size = at >= 0 && size >= static_cast<uint64_t>(at) ? size - static_cast<uint64_t>(at) : 0;
            source->identity = {info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
                                true};
        } else {
            source->stream = true;
        }
        source->file.reset(::_fdopen(fd, "rb"));
        if (!source->file) {
            ::_close(fd);
            return Fail(why, CodecError::CannotOpen);
        }
        return true;
    }

    const HANDLE handle = OpenForReading(path);
    if (handle == INVALID_HANDLE_VALUE) return Fail(why, OpenFailure(GetLastError()));
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle, &info)) {
            CloseHandle(handle);
            return Fail(why, CodecError::CannotOpen);
        }
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CloseHandle(handle);
            return Fail(why, CodecError::IsFolder);
        }
        source->size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
        source->identity = {info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow, true};
    } else {
        source->stream = true;
    }
    source->file.reset(StreamOf(handle));
    if (!source->file) return Fail(why, CodecError::CannotOpen);
    return true;
}

FileHandle OpenSourceFile(const char* path, uint64_t* size, CodecError* why) {
    const HANDLE handle = OpenForReading(path);
    if (handle == INVALID_HANDLE_VALUE) {
        Fail(why, OpenFailure(GetLastError()));
        return nullptr;
    }
    // A disk file that is not a folder; devices and pipes are FILE_TYPE_CHAR and
    // FILE_TYPE_PIPE.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        Fail(why, CodecError::NotRegularFile);
        return nullptr;
    }
    std::FILE* file = StreamOf(handle);
    if (!file) {
        Fail(why, CodecError::CannotOpen);
        return nullptr;
    }
    *size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
    return FileHandle(file);
}

}  // namespace vorlix
