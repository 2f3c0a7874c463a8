#include "codec/zrv_stream.h"

#include <algorithm>

#include "codec/byte_order.h"
#include "codec/run_image.h"

bool ParseZrvHeader(const uint8_t* bytes, size_t size, ZrvHeader* header, CodecError* why) {
    if (size < 2 || bytes[0] != 0x4D || bytes[1] != 0x50) return Fail(why, CodecError::NotZrv);
    if (size < 14) return Fail(why, CodecError::Truncated);
    header->runCount = GetU32(bytes + 2);
    header->width = GetU16(bytes + 6);
    header->height = GetU16(bytes + 8);
    header->reserved = GetU16(bytes + 10);
    header->flags = GetU16(bytes + 12);
    return true;
}

void PutZrvHeader(uint8_t* out, const ZrvHeader& header) {
    out[0] = 0x4D;
    out[1] = 0x50;
    PutU32(out + 2, header.runCount);
    PutU16(out + 6, header.width);
    PutU16(out + 8, header.height);
    PutU16(out + 10, header.reserved);
    PutU16(out + 12, header.flags);
}

RunRowExpander::RunRowExpander(const ZrvHeader& header, PixelRowSink* sink)
    : width_(header.width),
      height_(header.width == 0 ? 0 : header.height),
      sink_(sink),
      runBytesLeft_(uint64_t{header.runCount} * 3) {}

RunRowExpander::~RunRowExpander() { ResizeBuffer(&pixels_, 0); }

bool RunRowExpander::Begin(CodecError* why) {
    if (width_ == 0) return true;
    if (!ResizeBuffer(&pixels_, size_t{width_} * sizeof(uint16_t))) return Fail(why, CodecError::OutOfMemory);
    return true;
}

bool RunRowExpander::EmitRow() {
    column_ = 0;
    if (!sink_->TakeRow(row_++, pixels_)) stopped_ = true;
    return !stopped_;
}

// Places `count` pixels of `value`, sending every row that they complete.
bool RunRowExpander::Place(uint32_t count, uint16_t value) {
    while (count != 0 && row_ < height_) {
        const uint32_t n = std::min(count, width_ - column_);
        std::fill_n(pixels_ + column_, n, value);
        column_ += n;
        covered_ += n;
        count -= n;
        if (column_ == width_ && !EmitRow()) return false;
    }
    return true;
}

bool RunRowExpander::Feed(const uint8_t* bytes, size_t size) {
    if (stopped_) return false;
    if (size > runBytesLeft_) size = static_cast<size_t>(runBytesLeft_);
    runBytesLeft_ -= size;
    if (row_ >= height_) return true;  // the picture is complete: the rest is surplus
    // Finish a run that the previous piece split.
    while (partialBytes_ != 0 && size != 0) {
        partial_[partialBytes_++] = *bytes++;
        --size;
        if (partialBytes_ == 3) {
            partialBytes_ = 0;
            if (!Place(partial_[0], GetU16(partial_ + 1))) return false;
        }
    }
    const uint8_t* const end = bytes + size / 3 * 3;
    for (; bytes != end && row_ < height_; bytes += 3)
        if (!Place(bytes[0], GetU16(bytes + 1))) return false;
    if (bytes == end) {
        for (size_t k = 0; k < size % 3; ++k) partial_[partialBytes_++] = end[k];
    }
    return true;
}

bool RunRowExpander::Finish() {
    if (stopped_) return false;
    while (row_ < height_) {
        std::fill(pixels_ + column_, pixels_ + width_, uint16_t{0});
        if (!EmitRow()) return false;
    }
    return true;
}
