#include "files/codec_files.h"

#include <cstdio>

#include "codec/bmp_write.h"
#include "codec/zrv_file.h"
#include "files/file_stream.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/output_sink.h"

namespace vorlix {

bool WriteZrvFile(const char* path, const RunImage* image, CodecError* why) {
    size_t runBytes = 0;
    if (!RunBytes(image->runCount, &runBytes)) return Fail(why, CodecError::OutOfMemory);
    OutputFile out;
    if (!out.Open(path, why)) return false;
    OutputFileSink sink(out);
    if (!WriteZrv(sink, image, why)) return WriterFailed(sink, why);
    return out.Commit(why);
}

bool ReadZrvFile(RunImage* image, const char* path, CodecError* why) {
    const FileHandle file = OpenInputFile(path);
    if (!file) {
        ClearRunImage(image);
        return Fail(why, CodecError::CannotOpen);
    }
    FileSource source(file.get());
    return ReadZrv(source, image, why);
}

bool ReadZrvStream(RunImage* image, std::FILE* file, CodecError* why) {
    FileSource source(file);
    return ReadZrv(source, image, why);
}

bool WriteBitmap24(const char* path, const RunImage* image, CodecError* why) {
    // Refused before the output is opened, so that an existing file stays untouched.
    uint64_t fileBytes = 0;
    if (!Bmp24FileBytes(image->width, image->height, &fileBytes, why)) return false;
    OutputFile out;
    if (!out.Open(path, why)) return false;
    OutputFileSink sink(out);
    // On failure the temporary file goes with `out`; a failed write gives its own reason.
    if (!WriteBitmap24(sink, image, why)) return WriterFailed(sink, why);
    return out.Commit(why);
}

}  // namespace vorlix
