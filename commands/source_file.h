// Opening a conversion's source: a regular file, whose size is known before a byte
// is read, or a stream (standard input as "-", a named pipe, a device), read as its
// bytes arrive. A folder is refused; nothing waits forever.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codec/codec_error.h"
#include "codec/output_file.h"

struct SourceStream {
    std::FILE* file = nullptr;
    uint64_t size = 0;      // bytes from the current position to the end; 0 for a stream
    bool stream = false;    // a pipe or device: its size is not known, read until it ends
    FileIdentity identity;  // device and inode of a regular file
};

// Opens `path` ("-": standard input) for reading in binary mode. A named pipe is
// opened without waiting for a writer; then the first bytes are waited for, at most
// PipeWaitMilliseconds() (NoWriter). False with CannotOpen, IsFolder or NoWriter.
bool OpenSource(const char* path, SourceStream* source, CodecError* why);

// Closes the source's stream (standard input itself stays open).
void CloseSource(SourceStream* source);

// Reads the source into the owned buffer `*bytes` and returns its size; 0 means
// failure (EmptyFile, OutOfMemory, ReadFailed), after which `*bytes` may still hold
// a block. A regular file is read whole in one go. A stream is read only as far as a
// BMP file's header says that the file goes (the larger of its file-size field and
// what its headers, palette and rows take), or up to its first bytes when it is no
// BMP; the buffer grows with the bytes that arrived, to at most twice as many,
// never with what a header merely announces. `held` bytes of a stream that were read
// already (to look at them) may stand in `*bytes`: reading goes on behind them.
uint64_t LoadSource(SourceStream* source, uint8_t** bytes, CodecError* why, uint64_t held = 0);

// Opens `path` for reading only when it is a regular file: a folder, a pipe or a
// device is refused without waiting (NotRegularFile), as is a missing file
// (CannotOpen). For peeking at a file's first bytes.
std::FILE* OpenSourceFile(const char* path, uint64_t* size, CodecError* why);
