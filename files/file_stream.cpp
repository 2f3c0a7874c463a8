/*
 * Adapts stdio streams to the codec's sources and sinks, counting offsets from where the stream
 * stood at construction. The constructors ask for that position once; a source also takes the size
 * then, and without it Remaining and Seek refuse.
 */
#include "files/file_stream.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace vorlix {

#ifdef _WIN32
// long has 32 bits on Windows, so plain ftell and fseek could not handle offsets past 2 GiB.
#define VORLIX_FSTAT _fstat64
#define VORLIX_STAT struct _stat64
#define VORLIX_FILENO _fileno
#define VORLIX_FTELL _ftelli64
#define VORLIX_FSEEK _fseeki64
#else
#define VORLIX_FSTAT ::fstat
#define VORLIX_STAT struct stat
#define VORLIX_FILENO fileno
#define VORLIX_FTELL ftello
#define VORLIX_FSEEK fseeko
#endif

FileSource::FileSource(std::FILE* file) : file_(file) {
    VORLIX_STAT info;
    const int64_t at = VORLIX_FTELL(file);
    if (at >= 0) start_ = at;
    if (start_ >= 0 && VORLIX_FSTAT(VORLIX_FILENO(file), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG)
        size_ = static_cast<int64_t>(info.st_size);
}

size_t FileSource::Read(uint8_t* to, size_t size) {
    const size_t got = size == 0 ? 0 : std::fread(to, 1, size, file_);
    read_ += got;
    return got;
}

bool FileSource::Remaining(uint64_t* bytes) const {
    if (size_ < 0) return false;
    // A 100-byte file taken over at 20 with 30 bytes read gives 50 here, so 50 remain.
    const uint64_t at = static_cast<uint64_t>(start_) + read_;
    *bytes = static_cast<uint64_t>(size_) > at ? static_cast<uint64_t>(size_) - at : 0;
    return true;
}

bool FileSource::Seek(uint64_t offset) {
    // With start 20 and size 100, offset 80 (the end) is accepted and 81 refused.
    if (size_ < 0 || offset > static_cast<uint64_t>(size_ - start_)) return false;
    if (VORLIX_FSEEK(file_, static_cast<int64_t>(start_ + static_cast<int64_t>(offset)), SEEK_SET) != 0) return false;
    // Set only after the seek succeeded, so that Remaining matches the stream's real position.
    read_ = offset;
    return true;
}

FileSink::FileSink(std::FILE* file) : file_(file) {
    const int64_t at = VORLIX_FTELL(file);
    if (at >= 0) start_ = at;
}

bool FileSink::Append(const void* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }

bool FileSink::Place(uint64_t offset, const void* data, size_t size) {
    if (offset > static_cast<uint64_t>(INT64_MAX - start_)) return false;
    if (VORLIX_FSEEK(file_, start_ + static_cast<int64_t>(offset), SEEK_SET) != 0) return false;
    // The result is held back so that the position returns to the end even after a failed write.
    const bool wrote = std::fwrite(data, 1, size, file_) == size;
    // Later appends go on at the end.
    return VORLIX_FSEEK(file_, 0, SEEK_END) == 0 && wrote;
}

}  // namespace vorlix
