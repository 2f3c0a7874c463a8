// Open stdio streams as the codec's byte sources and sinks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "codec/byte_sink.h"
#include "codec/byte_source.h"

namespace vorlix {

// An open stdio stream, not owned, from its current position on. Its size is known
// when it is a regular file; it seeks when the stream does.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file);
    size_t Read(uint8_t* to, size_t size) override;
    bool Remaining(uint64_t* bytes) const override;
    bool Seek(uint64_t offset) override;
    bool Failed() const override { return std::ferror(file_) != 0; }

private:
    std::FILE* file_;
    int64_t start_ = -1;  // the stream's position at construction, -1 when it can't tell
    int64_t size_ = -1;   // the file's size when it is a regular file, else -1
    uint64_t read_ = 0;   // bytes read or skipped from the start
};

// An open stdio stream, not owned, written from its current position on. It seeks
// (WriteAt) when the stream does: a scratch file, for bytes that must be placed out
// of order and read back.
class FileSink : public ByteSink {
public:
    explicit FileSink(std::FILE* file);
    bool CanSeek() const override { return start_ >= 0; }

protected:
    bool Append(const void* data, size_t size) override;
    bool Place(uint64_t offset, const void* data, size_t size) override;

private:
    std::FILE* file_;
    int64_t start_ = -1;  // the stream's position at the start; -1 when it can't seek
};

}  // namespace vorlix
