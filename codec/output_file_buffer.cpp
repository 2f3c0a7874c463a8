// The output file's buffer, the same on every system: bytes gather in one block and
// go to the file through OutputFile::WriteAll, which each system's file defines.
#include <cstring>

#include "codec/output_file.h"

void OutputFile::WriteThrough(const void* data, size_t size) {
    if (!Flush()) return;
    if (size <= capacity_) {
        std::memcpy(buffer_, data, size);
        used_ = size;
        return;
    }
    error_ = WriteAll(fd_, static_cast<const uint8_t*>(data), size);
}

bool OutputFile::Flush() {
    if (error_ == 0 && used_ != 0) error_ = WriteAll(fd_, buffer_, used_);
    used_ = 0;
    return error_ == 0;
}
