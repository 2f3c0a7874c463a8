// The output file's part that is the same on every system: Open, Commit and Discard
// around the system's steps (OpenPath, PutInPlace, CloseQuietly, RemoveTemporary),
// and the buffer and placed writes: small writes gather in one block and go to the
// file through OutputFile::WriteAll and WriteAllAt, which each system's file defines.
// A large write (a band of rows, a block of runs) goes to the file as it is, behind
// what the buffer holds: copying it into the buffer first would cost one more pass
// over every byte and save no system call. The codec's writers fill the buffer in
// place instead where they can (Room).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "codec/run_image.h"
#include "files/output_file.h"

namespace vorlix {

std::string TemporaryName(unsigned long process, unsigned attempt) {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    char name[64];
    std::snprintf(name, sizeof name, ".vorlix-%lu-%llx-%u.tmp", process, static_cast<unsigned long long>(tick), attempt);
    return name;
}

namespace {

// Large enough that a row-at-a-time writer makes few system calls, and that a
// writer filling it in place (Room) gets a band of 1 MiB of rows behind what it
// holds; one huge page where the system gives them (PictureBlocks).
constexpr size_t kBufferBytes = size_t{2} << 20;

}  // namespace

bool OutputFile::Open(const char* path, CodecError* why) {
    Reset();
    const bool ok = std::strcmp(path, "-") == 0 ? OpenStraight("-", false, why) : OpenPath(path, why);
    if (!ok) return false;
    StartBuffer();
    return true;
}

void OutputFile::Reset() {
    Discard();
    error_ = 0;
    fileEnd_ = reserved_ = 0;
    straight_ = unnamed_ = replacing_ = linkedTarget_ = false;
}

bool OutputFile::Commit(CodecError* why) {
    if (fd_ < 0) return Fail(why, CodecError::CannotCreate);
    CodecError reason = CodecError::None;
    if (!Flush()) {
        reason = WriteFailure();
    } else if (PutInPlace(&reason)) {
        tempPath_.clear();  // it is the output now
        ReleaseBuffer();
        return true;
    }
    Discard();
    return Fail(why, reason);
}

CodecError OutputFile::WriteFailure() const { return error_ == 0 ? CodecError::WriteFailed : WriteReason(error_); }

void OutputFile::Discard() {
    if (fd_ >= 0) {
        CloseQuietly();
        fd_ = -1;
    }
    ReleaseBuffer();
    RemoveTemporary();
}

void OutputFile::StartBuffer() {
    // Without the buffer every write goes to the file as it is (WriteThrough).
    if (buffer_.Resize(kBufferBytes)) capacity_ = kBufferBytes;
}

void OutputFile::ReleaseBuffer() {
    buffer_.Resize(0);
    capacity_ = used_ = 0;
}

uint8_t* OutputFile::Room(size_t size) {
    if (fd_ < 0 || error_ != 0 || size > capacity_) return nullptr;
    if (capacity_ - used_ < size && !Flush()) return nullptr;
    return buffer_.get() + used_;
}

void OutputFile::WriteThrough(const void* data, size_t size) {
    if (!Flush()) return;
    // Small writes gather in the buffer; where it could not be had, they go as they are.
    if (size < kDirectWriteBytes && size <= capacity_) {
        std::memcpy(buffer_.get(), data, size);
        used_ = size;
        return;
    }
    ReserveAhead(fileEnd_ + size);
    error_ = WriteAll(fd_, static_cast<const uint8_t*>(data), size);
    fileEnd_ += size;
}

bool OutputFile::Flush() {
    if (error_ == 0 && used_ != 0) {
        ReserveAhead(fileEnd_ + used_);
        error_ = WriteAll(fd_, buffer_.get(), used_);
        fileEnd_ += used_;
    }
    used_ = 0;
    return error_ == 0;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (fd_ < 0 || error_ != 0) return false;
    if (!CanSeek()) {
        error_ = ESPIPE;
        return false;
    }
    if (size == 0) return true;
    if (!Flush()) return false;
    if (offset > static_cast<uint64_t>(INT64_MAX) - size) {
        error_ = EFBIG;
        return false;
    }
    ReserveAhead(offset + size);
    error_ = WriteAllAt(fd_, offset, static_cast<const uint8_t*>(data), size);
    if (offset + size > fileEnd_) fileEnd_ = offset + size;
    return error_ == 0;
}

}  // namespace vorlix
