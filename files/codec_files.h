// The codec's readers and writers by file name and on open streams: what a path
// names is opened here, through the operating system, and the bytes go through the
// codec's sources and sinks.
#pragma once

#include <cstdio>

#include "codec/codec_error.h"
#include "codec/run_image.h"

namespace vorlix {

// Writes `image` as a ZRV file at `path`, replacing an existing file only when the
// whole new file was written. True when it was.
bool WriteZrvFile(const char* path, const RunImage* image, CodecError* why = nullptr);

// Fills `image` from the ZRV file at `path`. A block that `image->runs` already holds
// is reused. On false the image is empty (a block it held is released).
bool ReadZrvFile(RunImage* image, const char* path, CodecError* why = nullptr);

// The same from an open stream, read from its current position: a regular file's
// size bounds the runs before anything is allocated; a pipe's runs are taken as they
// arrive, never allocated ahead of them. The stream stays open.
bool ReadZrvStream(RunImage* image, std::FILE* file, CodecError* why = nullptr);

// Writes `image` as a 24-bit BMP at `path`, replacing an existing file only when the
// whole new file was written. Refused without touching any file as above.
bool WriteBitmap24(const char* path, const RunImage* image, CodecError* why = nullptr);

}  // namespace vorlix
