#include "codec/bmp_write.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/output_file.h"

// The AVX2 paths are chosen at run time where the processor has AVX2; building with
// VORLIX_PORTABLE_ONLY leaves them out, so the tests can check the portable code too.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VORLIX_PORTABLE_ONLY)
#include <immintrin.h>
#define VORLIX_WIDE_RUNS 1
#endif

namespace {

inline uint64_t LoadU64(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The sum of the runs' counts. 8 runs are 24 bytes, three words in which the count
// bytes sit at distinct byte places (0, 3, 6 | 1, 4, 7 | 2, 5), so the masked words
// merge into one word of 8 counts, added up in four 16-bit lanes.
uint64_t CoveredPixels(const RunImage* image) {
    const uint8_t* run = reinterpret_cast<const uint8_t*>(image->runs);
    uint32_t left = image->runCount;
    uint64_t covered = 0;
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
    while (left >= 8) {
        // At most 128 words of 8 counts before a 16-bit lane could overflow (128 * 510).
        const uint32_t words = std::min<uint32_t>(left / 8, 128);
        uint64_t lanes = 0;
        for (uint32_t w = 0; w < words; ++w, run += 24) {
            const uint64_t counts = (LoadU64(run) & 0x00FF0000FF0000FFull) |
                                    (LoadU64(run + 8) & 0xFF0000FF0000FF00ull) |
                                    (LoadU64(run + 16) & 0x0000FF0000FF0000ull);
            lanes += (counts & kLow) + ((counts >> 8) & kLow);
        }
        covered += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
        left -= 8 * words;
    }
    for (; left != 0; --left, run += 3) covered += run[0];
    return covered;
}

// The bytes B, G, R of a pixel value as the little-endian word B | G << 8 | R << 16:
// each channel's bits at the top of its byte, the low bits 0.
inline uint32_t ColourWord(uint32_t v) {
    return ((v & 0x001F) << 3) | ((v & 0x07E0) << 5) | ((v & 0xF800) << 8);
}

inline void StoreWord(uint8_t* to, uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &word, sizeof word);
    } else {
        PutU32(to, word);
    }
}

// Writes the B, G, R bytes of `width` pixel values. The words are computed a chunk at
// a time (a loop the compiler turns into vector code), then stored 4 bytes each at
// 3-byte steps, each store's byte 3 overwritten by the next; the row's last pixel
// gets exactly its 3 bytes.
void ConvertRow(uint8_t* to, const uint16_t* pixel, uint32_t width) {
    constexpr uint32_t kChunk = 512;
    uint32_t words[kChunk];
    for (uint32_t x = 0; x < width; x += kChunk) {
        const uint32_t n = std::min(kChunk, width - x);
        for (uint32_t k = 0; k < n; ++k) words[k] = ColourWord(pixel[x + k]);
        const uint32_t whole = x + n < width ? n : n - 1;  // pixels with a 4-byte store
        uint32_t k = 0;
        for (; k + 4 <= whole; k += 4, to += 12) {
            StoreWord(to, words[k]);
            StoreWord(to + 3, words[k + 1]);
            StoreWord(to + 6, words[k + 2]);
            StoreWord(to + 9, words[k + 3]);
        }
        for (; k < whole; ++k, to += 3) StoreWord(to, words[k]);
        if (whole < n) {
            to[0] = static_cast<uint8_t>(words[whole]);
            to[1] = static_cast<uint8_t>(words[whole] >> 8);
            to[2] = static_cast<uint8_t>(words[whole] >> 16);
        }
    }
}

constexpr size_t kLongestBlocks = 256;  // 255 values rounded up to whole blocks

// Writes runs from `run` on, up to `stop` or until the raster position passes
// `roomy`, each as blocks of 8 values: the raster has room for a whole block behind
// any run there, and values a block puts behind its run are overwritten by the runs
// that follow, or by the zeros for uncovered pixels. Returns the first run not written.
inline const uint8_t* ExpandRoomy(const uint8_t* run, const uint8_t* runsEnd, uint16_t** at,
                                  const uint16_t* roomy, const uint8_t* stop) {
    uint16_t* to = *at;
    for (; run != stop && run != runsEnd && to <= roomy; run += sizeof(PixelRun)) {
        const uint32_t count = run[0];
        const uint64_t four = GetU16(run + 1) * 0x0001000100010001ull;
        // The first block even for count 0: its values are overwritten.
        std::memcpy(to, &four, sizeof four);
        std::memcpy(to + 4, &four, sizeof four);
        for (uint32_t k = 8; k < count; k += 8) {
            std::memcpy(to + k, &four, sizeof four);
            std::memcpy(to + k + 4, &four, sizeof four);
        }
        to += count;
    }
    *at = to;
    return run;
}

#ifdef VORLIX_WIDE_RUNS
// The same with AVX2, for photo-like pictures where nearly every run is one pixel:
// when 8 runs in a row have count 1, their 8 values are gathered from the 24 bytes
// and stored at once; otherwise those 8 runs go one at a time.
[[gnu::target("avx2")]] const uint8_t* ExpandRoomyWide(const uint8_t* run, const uint8_t* runsEnd, uint16_t** at,
                                                       const uint16_t* roomy) {
    constexpr size_t kWideBytes = 28;  // 8 runs are 24 bytes; the second load ends 4 bytes later
    // 4 runs of a 16-byte load: their values as 4 words, then their counts.
    const __m128i split = _mm_setr_epi8(1, 2, 4, 5, 7, 8, 10, 11, 0, 3, 6, 9, -1, -1, -1, -1);
    while (run != runsEnd && *at <= roomy) {
        if (static_cast<size_t>(runsEnd - run) >= kWideBytes) {
            const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run)), split);
            const __m128i second =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 12)), split);
            const uint64_t counts = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi32(first, second)));
            if (counts == 0x0101010101010101ull) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(*at), _mm_unpacklo_epi64(first, second));
                *at += 8;
                run += 24;
                continue;
            }
        }
        run = ExpandRoomy(run, runsEnd, at, roomy, runsEnd - run > 24 ? run + 24 : runsEnd);
    }
    return run;
}
#endif

#ifdef VORLIX_WIDE_RUNS
// ConvertRow with AVX2: 8 pixel values widened to words, cut into B, G, R bytes and
// packed to their 24 bytes at once; the last pixels of the row go one at a time.
[[gnu::target("avx2")]] void ConvertRowWide(uint8_t* to, const uint16_t* pixel, uint32_t width) {
    // Per 128-bit lane, 4 words to 12 bytes; then the two lanes' 12 bytes side by side.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const __m256i blue = _mm256_set1_epi32(0x001F);
    const __m256i green = _mm256_set1_epi32(0x07E0);
    const __m256i red = _mm256_set1_epi32(0xF800);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8, to += 24) {
        const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + x)));
        const __m256i words =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, blue), 3),
                                            _mm256_slli_epi32(_mm256_and_si256(v, green), 5)),
                            _mm256_slli_epi32(_mm256_and_si256(v, red), 8));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack), joinLanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm256_extracti128_si256(packed, 1));
    }
    for (; x < width; ++x, to += 3) {
        const uint32_t word = ColourWord(pixel[x]);
        to[0] = static_cast<uint8_t>(word);
        to[1] = static_cast<uint8_t>(word >> 8);
        to[2] = static_cast<uint8_t>(word >> 16);
    }
}
#endif

}  // namespace

uint16_t* ExpandRuns(const RunImage* image) {
    const uint64_t pixels = uint64_t{image->width} * image->height;
    if (pixels == 0 || pixels > SIZE_MAX / sizeof(uint16_t)) return nullptr;
    uint16_t* raster = nullptr;
    if (!ResizeBuffer(&raster, static_cast<size_t>(pixels) * sizeof(uint16_t))) return nullptr;

    // One pass over the runs: in blocks while the raster has room for them (see
    // ExpandRoomy), then exactly, then zeros for any pixels the runs leave uncovered.
    const uint8_t* run = reinterpret_cast<const uint8_t*>(image->runs);
    const uint8_t* const runsEnd = run + size_t{image->runCount} * sizeof(PixelRun);
    uint16_t* to = raster;
    uint16_t* const end = raster + pixels;
    if (pixels >= kLongestBlocks) {
        const uint16_t* const roomy = end - kLongestBlocks;
#ifdef VORLIX_WIDE_RUNS
        if (__builtin_cpu_supports("avx2"))
            run = ExpandRoomyWide(run, runsEnd, &to, roomy);
        else
#endif
            run = ExpandRoomy(run, runsEnd, &to, roomy, runsEnd);
    }
    for (; run != runsEnd && to != end; run += sizeof(PixelRun)) {
        const size_t count = std::min<size_t>(run[0], static_cast<size_t>(end - to));
        std::fill_n(to, count, GetU16(run + 1));
        to += count;
    }
    std::fill(to, end, uint16_t{0});

    if (!(image->flags & kFlagBottomUp)) {
        const size_t width = image->width;
        for (size_t top = 0, bottom = image->height - 1u; top < bottom; ++top, --bottom)
            std::swap_ranges(raster + top * width, raster + (top + 1) * width, raster + bottom * width);
    }
    return raster;
}

bool WriteBitmap24(const char* path, const RunImage* image, CodecError* why) {
    const uint32_t width = image->width;
    const uint32_t height = image->height;
    if (width == 0 || height == 0) return Fail(why, CodecError::NoPixels);
    const uint64_t stride = (uint64_t{width} * 24 + 31) / 32 * 4;
    const uint64_t imageSize = stride * height;
    if (imageSize + kBmpHeaderBytes > UINT32_MAX) return Fail(why, CodecError::TooLarge);
    // The raster's size comes from the header alone; only runs that cover the whole
    // picture justify it. Otherwise a 14-byte file could ask for gigabytes of memory
    // and a file of as many.
    if (CoveredPixels(image) < uint64_t{width} * height) return Fail(why, CodecError::Truncated);

    uint16_t* raster = ExpandRuns(image);
    if (!raster) return Fail(why, CodecError::OutOfMemory);
    uint8_t* row = nullptr;
    if (!ResizeBuffer(&row, static_cast<size_t>(stride))) {
        ResizeBuffer(&raster, 0);
        return Fail(why, CodecError::OutOfMemory);
    }

    uint8_t header[kBmpHeaderBytes] = {0x42, 0x4D};
    PutU32(header + 2, static_cast<uint32_t>(imageSize + kBmpHeaderBytes));
    PutU32(header + 10, kBmpHeaderBytes);
    PutU32(header + 14, 40);
    PutU32(header + 18, width);
    PutU32(header + 22, height);
    PutU16(header + 26, 1);
    PutU16(header + 28, 24);
    PutU32(header + 34, static_cast<uint32_t>(imageSize));

    bool ok = false;
    OutputFile out;
    if (out.Open(path, why)) {
        out.Write(header, sizeof header);
        // Fill bytes at the end of each row stay 0; each row's pixels overwrite the rest.
        std::memset(row, 0, static_cast<size_t>(stride));
        const uint16_t* pixel = raster;
#ifdef VORLIX_WIDE_RUNS
        const auto convert = __builtin_cpu_supports("avx2") ? ConvertRowWide : ConvertRow;
#else
        const auto convert = ConvertRow;
#endif
        for (uint32_t y = 0; y < height; ++y, pixel += width) {
            convert(row, pixel, width);
            out.Write(row, static_cast<size_t>(stride));
        }
        ok = out.Commit(why);
    }
    ResizeBuffer(&row, 0);
    ResizeBuffer(&raster, 0);
    return ok;
}
