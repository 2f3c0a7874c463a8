// An output file that appears whole or not at all.
//
// The bytes go into a new temporary file in the output's own folder; Commit flushes
// and closes it and renames it over the output path only when every write, the flush
// and the close succeeded. Anything else (a failed write, a full disk that shows only
// at the flush or close, the object going out of scope uncommitted) removes the
// temporary file: an existing output keeps its content and no partial file ever
// stands under the output's name. Two writers racing for one path leave one of the
// two whole files, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/codec_error.h"

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Discard(); }

    // Creates the temporary file beside `path`. Refuses an output that exists and is
    // read-only or is a folder, as opening it for writing would.
    bool Open(const char* path, CodecError* why);

    // Buffered write. A failure sticks and makes Commit fail.
    void Write(const void* data, size_t size) {
        if (file_ && !failed_ && size != 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    }

    // Writes at `offset` from the file's start (a gap behind the end reads as 0);
    // later Writes go on at the end. A failure sticks like Write's. False on failure.
    bool WriteAt(uint64_t offset, const void* data, size_t size);

    // True once a write has failed.
    bool Failed() const { return failed_; }

    // Flush, close, rename over the output path. On any failure the temporary file
    // is removed and the output path is left as it was.
    bool Commit(CodecError* why);

    // Closes and removes the temporary file. Harmless when nothing is open.
    void Discard();

private:
    std::FILE* file_ = nullptr;
    char* buffer_ = nullptr;  // the stream's buffer, released once the stream is closed
    std::string path_;
    std::string tempPath_;
    bool failed_ = false;
};
