// Helpers shared by the codec test programs.
#pragma once

#include <cstring>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "codec/run_image.h"
#include "test_files.h"

using namespace vorlix;

// Sanitizer builds run the codec many times slower: the largest pictures of a test
// may be left to the other builds there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

// A run as (count, value), so that gtest prints and compares runs readably.
struct RunPair {
    int count;
    int value;
    bool operator==(const RunPair&) const = default;
};
using Runs = std::vector<RunPair>;

inline std::ostream& operator<<(std::ostream& out, const RunPair& run) {
    return out << "(" << run.count << ", 0x" << std::hex << run.value << std::dec << ")";
}

inline Runs RunsOf(const PixelRun* runs, uint32_t count) {
    Runs out;
    for (uint32_t i = 0; i < count; ++i) out.push_back({runs[i].count, RunValue(runs[i])});
    return out;
}

inline Runs RunsOf(const RunImage& image) { return RunsOf(image.runs, image.runCount); }

// The runs' file form: count, value low byte, value high byte.
inline Bytes RunBytesOf(const Runs& runs) {
    Bytes bytes;
    for (const RunPair& run : runs) {
        bytes.push_back(static_cast<uint8_t>(run.count));
        bytes.push_back(static_cast<uint8_t>(run.value));
        bytes.push_back(static_cast<uint8_t>(run.value >> 8));
    }
    return bytes;
}

// A run image that owns a copy of `runs`, made through ResizeBuffer like any other.
inline RunImage MakeImage(uint16_t width, uint16_t height, uint16_t flags, const Runs& runs,
                          uint16_t reserved = 0) {
    RunImage image;
    image.width = width;
    image.height = height;
    image.flags = flags;
    image.reserved = reserved;
    const Bytes bytes = RunBytesOf(runs);
    if (!bytes.empty() && ResizeBuffer(&image.runs, bytes.size())) {
        std::memcpy(image.runs, bytes.data(), bytes.size());
        image.runCount = static_cast<uint32_t>(runs.size());
    }
    return image;
}

// A heap block of exactly `size` bytes holding the first `size` bytes of `bytes`:
// the address sanitizer then reports any read past its end.
inline std::unique_ptr<uint8_t[]> ExactCopy(const Bytes& bytes, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    if (size != 0) std::memcpy(copy.get(), bytes.data(), size);
    return copy;
}

// Releases a run image at the end of a scope, whatever the test did with it.
struct ImageGuard {
    RunImage* image;
    ~ImageGuard() { ClearRunImage(image); }
};
