// The whole-or-nothing output file as a COM stream, for the Windows Imaging
// Component's encoders: they write into the files layer's new file (delete-on-close
// until committed) instead of opening the output path themselves, so that a failed or
// killed conversion leaves the output as it was.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <objidl.h>

#include "files/output_file.h"

namespace vorlix {

// A write-only IStream over an open OutputFile. Writes at the end append; a Seek
// back followed by a Write overwrites in place, which only an output that can seek
// allows (a pipe or device refuses it at the Write). Commit on the stream does
// nothing: the file gets its name from its owner's OutputFile::Commit, after the
// encoder has finished. The OutputFile must outlive every reference to the stream.
IStream* NewOutputFileStream(OutputFile* file);

}  // namespace vorlix
