// Opening a conversion's source: a regular file, whose size is known before a byte
// is read, or a stream (standard input as "-", a named pipe, a device), read as its
// bytes arrive. A folder is refused; nothing waits forever. Implemented in
// source_stream_posix.cpp and source_stream_win32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codec/codec_error.h"
#include "files/file_handle.h"
#include "files/output_file.h"

namespace vorlix {

// Closes its stream when it goes (standard input itself stays open: the stream is a
// copy of it).
struct SourceStream {
    FileHandle file;
    uint64_t size = 0;      // bytes from the current position to the end; 0 for a stream
    bool stream = false;    // a pipe or device: its size is not known, read until it ends
    FileIdentity identity;  // device and inode of a regular file
};

// Opens `path` ("-": standard input) for reading in binary mode. A named pipe is
// opened without waiting for a writer; then the first bytes are waited for, at most
// PipeWaitMilliseconds() (NoWriter). False with CannotOpen, IsFolder or NoWriter.
bool OpenSource(const char* path, SourceStream* source, CodecError* why);

// Opens `path` for reading only when it is a regular file: a folder, a pipe or a
// device is refused without waiting (NotRegularFile), as is a missing file
// (CannotOpen). For peeking at a file's first bytes.
FileHandle OpenSourceFile(const char* path, uint64_t* size, CodecError* why);

}  // namespace vorlix
