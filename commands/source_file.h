// Opening a conversion's source: a regular file, whose size is known before a byte
// is read, or a stream (standard input as "-", a named pipe, a device), read as its
// bytes arrive. A folder is refused; nothing waits forever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/codec_error.h"
#include "codec/output_file.h"
#include "commands/commands.h"

namespace vorlix {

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

// Reads the whole file at `path` ("-": standard input) into the owned buffer `*bytes`
// (through ResizeBuffer) and returns its size; 0 means failure: can't open, a folder,
// a named pipe that no writer opened in time, empty, more bytes than a size_t can
// count, no memory, or a short read. A pipe or device is read as far as a BMP's
// header says (see LoadSource). The size is taken as 64 bits and never cut down.
// After a failure `*bytes` may still hold a block, which the caller releases with
// ResizeBuffer(bytes, 0).
uint64_t LoadWholeFile(uint8_t** bytes, const char* path, CodecError* why = nullptr);

// The direction that a file's first bytes ask for: a BMP, PNG, JPEG, GIF or WebP to
// ZRV, "MP" to BMP. False when the file can't be read or starts with none of these.
bool DirectionFromContent(const std::string& path, Direction* direction);

}  // namespace vorlix
