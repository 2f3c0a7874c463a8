#include "codec/output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "codec/run_image.h"

namespace {

// Output buffer: large enough that a row-at-a-time writer makes few system calls.
constexpr size_t kBufferBytes = 1 << 20;

std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of('/');
#ifdef _WIN32
    const size_t back = path.find_last_of("\\:");
    if (back != std::string::npos && (cut == std::string::npos || back > cut)) cut = back;
#endif
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A name unlikely to collide: process id, a clock tick and an attempt number. Open
// uses O_EXCL, so a collision only costs another attempt.
std::string TempName(const std::string& path, unsigned attempt) {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    char tail[64];
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    std::snprintf(tail, sizeof tail, ".vorlix-%lu-%llx-%u.tmp", pid,
                  static_cast<unsigned long long>(tick), attempt);
    return FolderOf(path) + tail;
}

}  // namespace

bool OutputFile::Open(const char* path, CodecError* why) {
    Discard();
    path_ = path;
    failed_ = false;

    struct stat existing;
    const bool exists = ::stat(path, &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return Fail(why, CodecError::OutputNotFile);
#ifdef _WIN32
    if (exists && !(existing.st_mode & _S_IWRITE)) return Fail(why, CodecError::OutputReadOnly);
#else
    // Root may write anything, but a file without any write bit is meant to stay.
    if (exists && ((existing.st_mode & 0222) == 0 || ::access(path, W_OK) != 0))
        return Fail(why, CodecError::OutputReadOnly);
#endif

    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = TempName(path_, attempt);
#ifdef _WIN32
        const int fd = ::_open(tempPath_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                               _S_IREAD | _S_IWRITE);
#else
        const int fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
        if (fd < 0) {
            if (errno == EEXIST) continue;  // someone else's file: try another name
            break;
        }
#ifndef _WIN32
        // A replaced file keeps its permission bits, as truncating it would.
        if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
        file_ = ::fdopen(fd, "wb");
        if (!file_) ::close(fd);
#else
        file_ = ::_fdopen(fd, "wb");
        if (!file_) ::_close(fd);
#endif
        if (!file_) {
            std::remove(tempPath_.c_str());  // ours: created just above
            break;
        }
        // The buffer is ours: left to allocate it, glibc ignores the size and takes the
        // file's block size (4 KiB), and every row longer than that would become a
        // system call of its own.
        if (ResizeBuffer(&buffer_, kBufferBytes)) std::setvbuf(file_, buffer_, _IOFBF, kBufferBytes);
        return true;
    }
    // Only a file this call created is removed: after EEXIST the name is another's.
    tempPath_.clear();
    return Fail(why, CodecError::CannotCreate);
}

bool OutputFile::Commit(CodecError* why) {
    if (!file_) return Fail(why, CodecError::CannotCreate);
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    ResizeBuffer(&buffer_, 0);
    if (ok) {
#ifdef _WIN32
        ok = MoveFileExA(tempPath_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
        ok = std::rename(tempPath_.c_str(), path_.c_str()) == 0;
#endif
    }
    if (!ok) {
        std::remove(tempPath_.c_str());
        tempPath_.clear();
        return Fail(why, CodecError::WriteFailed);
    }
    tempPath_.clear();
    return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (!file_ || failed_) return false;
    if (size == 0) return true;
#ifdef _WIN32
    const auto seek = [](std::FILE* f, int64_t at, int whence) { return _fseeki64(f, at, whence); };
#else
    const auto seek = [](std::FILE* f, int64_t at, int whence) { return fseeko(f, static_cast<off_t>(at), whence); };
#endif
    // The seek flushes what the stream buffered; the last one puts appends back at the end.
    if (offset > INT64_MAX || seek(file_, static_cast<int64_t>(offset), SEEK_SET) != 0 ||
        std::fwrite(data, 1, size, file_) != size || seek(file_, 0, SEEK_END) != 0)
        failed_ = true;
    return !failed_;
}

void OutputFile::Discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    ResizeBuffer(&buffer_, 0);  // only now: stdio uses it until the file is closed
    if (!tempPath_.empty()) {
        std::remove(tempPath_.c_str());
        tempPath_.clear();
    }
}
