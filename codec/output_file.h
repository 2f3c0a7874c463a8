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
