// Fixed sizes of the BMP file and its row stride, for its readers and its writers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlix {

constexpr uint64_t kBmpFileHeaderBytes = 14;  // "BM", file size, reserved, pixel-array offset
constexpr uint64_t kBmpInfoHeaderBytes = 40;  // the usual information header, behind the file header
// Both together: where the pixels of the usual file start.
constexpr size_t kBmpHeaderBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
static_assert(kBmpHeaderBytes == 54);

// Bytes of a stored row of `width` pixels of `bits` each: padded to a multiple of 4.
// Exact for any width below 2^32 and bits below 2^16.
constexpr uint64_t BmpStride(uint64_t bits, uint64_t width) { return (bits * width + 31) / 32 * 4; }

}  // namespace vorlix
