// Opening a conversion's source: only a regular file, whose size is known before a
// byte is read, is accepted.
#pragma once

#include <cstdint>
#include <cstdio>

#include "codec/codec_error.h"

// Opens `path` for reading in binary mode and reports its size. Refuses, without
// waiting, a folder, a pipe or a device: a pipe with no writer would block the
// open, and its size can't be known. Null on failure (CannotOpen, NotRegularFile).
std::FILE* OpenSourceFile(const char* path, uint64_t* size, CodecError* why);
