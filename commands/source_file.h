// Reading a conversion's source, once files/source_stream.h has opened it, and
// telling from its first bytes which way it converts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/codec_error.h"
#include "codec/heap_block.h"
#include "commands/commands.h"
#include "files/source_stream.h"

namespace vorlix {

// Reads the source into the block `*bytes` (through its own block source) and
// returns its size; 0 means failure (EmptyFile, OutOfMemory, ReadFailed), after which
// `*bytes` may still hold a block. A regular file is read whole in one go. A stream is read only as far as a
// BMP file's header says that the file goes (the larger of its file-size field and
// what its headers, palette and rows take), or up to its first bytes when it is no
// BMP; the buffer grows with the bytes that arrived, to at most twice as many,
// never with what a header merely announces. `held` bytes of a stream that were read
// already (to look at them) may stand in `*bytes`: reading goes on behind them.
uint64_t LoadSource(SourceStream* source, OwnedBlock<uint8_t>* bytes, CodecError* why, uint64_t held = 0);

// Reads the whole file at `path` ("-": standard input) into the block `*bytes` and
// returns its size; 0 means failure: can't open, a folder,
// a named pipe that no writer opened in time, empty, more bytes than a size_t can
// count, no memory, or a short read. A pipe or device is read as far as a BMP's
// header says (see LoadSource). The size is taken as 64 bits and never cut down.
// After a failure `*bytes` may still hold a block.
uint64_t LoadWholeFile(OwnedBlock<uint8_t>* bytes, const char* path, CodecError* why = nullptr);

// The direction that a file's first bytes ask for: a BMP, PNG, JPEG, GIF or WebP to
// ZRV, "MP" to BMP. False when the file can't be read or starts with none of these.
bool DirectionFromContent(const std::string& path, Direction* direction);

}  // namespace vorlix
