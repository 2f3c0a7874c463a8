#include "codec/bmp_write.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "codec/bmp_format.h"
#include "codec/byte_source.h"
#include "codec/expand_wide.h"
#include "codec/pixels.h"
#include "codec/run_blocks.h"
#include "codec/simd.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_file.h"

namespace vorlix {

namespace {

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
        for (uint32_t k = 0; k < n; ++k) words[k] = PixelToColourWord(pixel[x + k]);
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
        StoreRunBlocks(to, count, GetU16(run + 1));
        to += count;
    }
    *at = to;
    return run;
}

#ifdef VORLIX_WIDE_RUNS
// The same with AVX2, for photo-like pictures where nearly every run is one or two
// pixels: 8 such runs in a row are stored at once (EightShortRuns); otherwise those
// 8 runs go one at a time.
[[gnu::target("avx2")]] const uint8_t* ExpandRoomyWide(const uint8_t* run, const uint8_t* runsEnd, uint16_t** at,
                                                       const uint16_t* roomy) {
    while (run != runsEnd && *at <= roomy) {
        if (static_cast<size_t>(runsEnd - run) >= kEightShortRunsBytes) {
            const uint32_t pixels = EightShortRuns(run, *at, kEightShortRunsValues);
            if (pixels != 0) {
                *at += pixels;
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
        const uint32_t word = PixelToColourWord(pixel[x]);
        to[0] = static_cast<uint8_t>(word);
        to[1] = static_cast<uint8_t>(word >> 8);
        to[2] = static_cast<uint8_t>(word >> 16);
    }
}
#endif

}  // namespace

OwnedBlock<uint16_t> ExpandRuns(const RunImage* image) {
    const uint64_t pixels = uint64_t{image->width} * image->height;
    OwnedBlock<uint16_t> owned(image->blocks);
    if (pixels == 0 || pixels > SIZE_MAX || !owned.Resize(static_cast<size_t>(pixels))) return owned;
    uint16_t* const raster = owned.get();

    // One pass over the runs: in blocks while the raster has room for them (see
    // ExpandRoomy), then exactly, then zeros for any pixels the runs leave uncovered.
    const uint8_t* run = reinterpret_cast<const uint8_t*>(image->runs);
    const uint8_t* const runsEnd = run + size_t{image->runCount} * sizeof(PixelRun);
    uint16_t* to = raster;
    uint16_t* const end = raster + pixels;
    if (pixels >= kLongestBlocks) {
        const uint16_t* const roomy = end - kLongestBlocks;
#ifdef VORLIX_WIDE_RUNS
        if (HasAvx2())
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

    if (!ZrvBottomUp(image->flags)) {
        const size_t width = image->width;
        for (size_t top = 0, bottom = image->height - 1u; top < bottom; ++top, --bottom)
            std::swap_ranges(raster + top * width, raster + (top + 1) * width, raster + bottom * width);
    }
    return owned;
}

bool Bmp24FileBytes(uint32_t width, uint32_t height, uint64_t* bytes, CodecError* why) {
    if (width == 0 || height == 0) return Fail(why, CodecError::NoPixels);
    const uint64_t stride = BmpStride(24, width);
    const uint64_t size = kBmpHeaderBytes + stride * height;
    if (size > UINT32_MAX) return Fail(why, CodecError::TooLarge);
    *bytes = size;
    return true;
}

namespace {

// A band of rows is converted in memory and handed to the sink in one write: large
// enough that a file sink makes few system calls, small enough to stay in the cache.
constexpr uint64_t kBandBytes = uint64_t{1} << 20;

// Rows in a band of a picture whose rows take `stride` bytes: at least one.
uint32_t BandRowsOf(uint64_t stride, uint32_t height) {
    const uint64_t rows = kBandBytes / stride;
    return rows == 0 ? 1 : rows < height ? static_cast<uint32_t>(rows) : height;
}

void WriteHeader(ByteSink* sink, uint32_t width, uint32_t height, uint64_t fileBytes) {
    uint8_t header[kBmpHeaderBytes] = {0x42, 0x4D};
    PutU32(header + 2, static_cast<uint32_t>(fileBytes));
    PutU32(header + 10, kBmpHeaderBytes);
    PutU32(header + kBmpFileHeaderBytes, static_cast<uint32_t>(kBmpInfoHeaderBytes));
    PutU32(header + 18, width);
    PutU32(header + 22, height);
    PutU16(header + 26, 1);
    PutU16(header + 28, 24);
    PutU32(header + 34, static_cast<uint32_t>(fileBytes - kBmpHeaderBytes));
    sink->Write(header, sizeof header);
}

inline void StoreLittle64(uint8_t* to, uint64_t v) {
    if constexpr (std::endian::native != std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(to, &v, sizeof v);
}

// The B, G, R bytes of two pixels of a value (B G R B G R 0 0, PixelToColourWord
// twice), as the part that its low byte gives ORed with the part of its high byte:
// two lookups by the bytes of a run instead of the shifts and masks of every run.
struct TwoPixelParts {
    uint64_t low[256], high[256];
};

constexpr TwoPixelParts MakeTwoPixelParts() {
    TwoPixelParts parts{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        const uint64_t low = PixelToColourWord(byte), high = PixelToColourWord(byte << 8);
        parts.low[byte] = low | low << 24;
        parts.high[byte] = high | high << 24;
    }
    return parts;
}

constexpr TwoPixelParts kTwoPixelParts = MakeTwoPixelParts();

// `count` pixels from `to` on of the B, G, R bytes that `two` holds twice, in 8-byte
// stores that overlap: the first 8 pixels in four stores whatever the count (the
// short runs among the long ones of flat pictures take no branch that depends on
// it), longer runs 8 pixels in three. Writes up to 26 bytes behind the pixels.
inline void StoreRunBgr(uint8_t* to, uint32_t count, uint64_t two) {
    StoreLittle64(to, two);
    StoreLittle64(to + 6, two);
    StoreLittle64(to + 12, two);
    StoreLittle64(to + 18, two);
    if (count <= 8) return;
    // Bytes 0 to 7, 8 to 15 and 16 to 23 of the pattern, which repeats every 24.
    const uint64_t w = two & 0xFFFFFF;
    const uint64_t first = two | w << 48;
    const uint64_t second = w >> 16 | w << 8 | w << 32 | w << 56;
    const uint64_t third = w >> 8 | w << 16 | w << 40;
    const size_t bytes = size_t{count} * 3;
    for (size_t at = 24; at < bytes; at += 24) {
        StoreLittle64(to + at, first);
        StoreLittle64(to + at + 8, second);
        StoreLittle64(to + at + 16, third);
    }
}

// The B, G, R bytes of a run's value, twice (see TwoPixelParts).
inline uint64_t TwoPixelsOf(const uint8_t* run) { return kTwoPixelParts.low[run[1]] | kTwoPixelParts.high[run[2]]; }

// Stores whole runs from `run` into the BMP row at `row`, as StoreRunsInRow does:
// from `*column` on, each run that ends before the row does, up to `end`; moves
// `*column` past them and returns the first run not stored. 4 runs of count 1 to 4
// at a time (one check of their counts and of the row's end, 8 stores); any other
// run, and those near the row's end, one at a time.
inline const uint8_t* FillBgrRow(const uint8_t* run, const uint8_t* end, uint8_t* row, uint32_t* column,
                                 uint32_t width) {
    uint8_t* to = row + size_t{*column} * 3;
    uint8_t* const rowEnd = row + size_t{width} * 3;
    while (run != end) {
        for (; end - run >= 12; run += 12) {
            const uint32_t c0 = run[0], c1 = run[3], c2 = run[6], c3 = run[9];
            // Counts less one of 0 to 3 leave no bit above bit 1 (a count of 0 wraps).
            if (((c0 - 1) | (c1 - 1) | (c2 - 1) | (c3 - 1)) > 3) break;
            uint8_t* const at1 = to + size_t{c0} * 3;
            uint8_t* const at2 = at1 + size_t{c1} * 3;
            uint8_t* const at3 = at2 + size_t{c2} * 3;
            uint8_t* const next = at3 + size_t{c3} * 3;
            if (next >= rowEnd) break;
            const uint64_t two0 = TwoPixelsOf(run), two1 = TwoPixelsOf(run + 3);
            const uint64_t two2 = TwoPixelsOf(run + 6), two3 = TwoPixelsOf(run + 9);
            StoreLittle64(to, two0);
            StoreLittle64(to + 6, two0);
            StoreLittle64(at1, two1);
            StoreLittle64(at1 + 6, two1);
            StoreLittle64(at2, two2);
            StoreLittle64(at2 + 6, two2);
            StoreLittle64(at3, two3);
            StoreLittle64(at3 + 6, two3);
            to = next;
        }
        if (run == end) break;
        const uint32_t count = run[0];
        uint8_t* const next = to + size_t{count} * 3;
        if (next >= rowEnd) break;
        StoreRunBgr(to, count, TwoPixelsOf(run));
        to = next;
        run += 3;
    }
    *column = static_cast<uint32_t>((to - row) / 3);
    return run;
}

#ifdef VORLIX_WIDE_RUNS
// The same with AVX2: runs of count 1 to 4, 8 at a time (SmallRunsBgr), while their
// pixels end before the row does; any other run, and the last runs of the row, one
// at a time in 32-byte stores of its pattern.
[[gnu::target("avx2")]] const uint8_t* FillBgrRowWide(const uint8_t* run, const uint8_t* end, uint8_t* row,
                                                      uint32_t* column, uint32_t width) {
    uint8_t* to = row + size_t{*column} * 3;
    uint8_t* const rowEnd = row + size_t{width} * 3;
    while (run != end) {
        SmallRunsBgr(&run, end, &to, rowEnd);
        if (run == end) break;
        // Then one run at a time while the kernel can't take them: longer runs (or
        // runs of 0), the runs near the row's end and the last few runs of the piece.
        do {
            const uint32_t count = run[0];
            if (to + size_t{count} * 3 >= rowEnd) {
                *column = static_cast<uint32_t>((to - row) / 3);
                return run;
            }
            StoreRunBgrWide(to, count, PixelToColourWord(GetU16(run + 1)));
            to += size_t{count} * 3;
            run += 3;
            // Back to the kernel only where it takes the next 8 runs: mixed runs
            // (flat pictures) would leave it at once, a branch foreseen wrongly.
        } while (run != end && (static_cast<size_t>(end - run) < kEightShortRunsBytes || rowEnd - to <= 24 ||
                                !TakesSmallRuns(run, to, rowEnd)));
    }
    *column = static_cast<uint32_t>((to - row) / 3);
    return run;
}
#endif

inline void StoreRun(uint8_t* to, uint32_t count, uint32_t word) {
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2()) return StoreRunBgrWide(to, count, word);
#endif
    StoreRunBgr(to, count, word | uint64_t{word} << 24);
}

}  // namespace

Bmp24Bands::Bmp24Bands(const ZrvHeader& header, ByteSink* sink)
    : width_(header.width), height_(header.height), bottomUp_(ZrvBottomUp(header.flags)), sink_(sink) {}

bool Bmp24Bands::Begin(size_t slack, bool zero, CodecError* why) {
    uint64_t fileBytes = 0;
    if (!Bmp24FileBytes(width_, height_, &fileBytes, why)) return false;
    stride_ = BmpStride(24, width_);
    bandRows_ = BandRowsOf(stride_, height_);
    const size_t bandBytes = static_cast<size_t>(stride_ * bandRows_) + slack;  // at most 1 MiB or one row
    if (!band_.Resize(bandBytes)) return Fail(why, CodecError::OutOfMemory);
    if (zero) std::memset(band_.get(), 0, bandBytes);
    sink_->ExpectSize(fileBytes);
    WriteHeader(sink_, width_, height_, fileBytes);
    sinkEnd_ = kBmpHeaderBytes;
    if (sink_->Failed()) return Fail(why, CodecError::WriteFailed);
    return true;
}

uint64_t Bmp24Bands::Offset(uint32_t band) const { return kBmpHeaderBytes + uint64_t{band} * bandRows_ * stride_; }

bool Bmp24Bands::Flush(uint32_t band, bool inRoom) {
    const uint64_t offset = Offset(band);
    const size_t bytes = BytesIn(band);
    if (inRoom)
        sink_->Appended(bytes);
    else if (offset == sinkEnd_)
        sink_->Write(band_.get(), bytes);
    else
        sink_->WriteAt(offset, band_.get(), bytes);
    sinkEnd_ = std::max(sinkEnd_, offset + bytes);
    return !sink_->Failed();
}

Bmp24RowWriter::Bmp24RowWriter(const ZrvHeader& header, ByteSink* sink)
    : width_(header.width), height_(header.height), bands_(header, sink) {}

// The pad bytes behind each row stay 0: the rows' pixels overwrite only the rest.
bool Bmp24RowWriter::Begin(CodecError* why) { return bands_.Begin(0, true, why); }

bool Bmp24RowWriter::TakeRow(uint32_t index, const uint16_t* pixels) {
    const uint32_t fileRow = bands_.FileRow(index);
    const uint32_t band = bands_.BandOf(fileRow);
    if (band != bandIndex_) {
        bandIndex_ = band;
        bandFilled_ = 0;
    }
    uint8_t* const to = bands_.Block() + (fileRow - band * bands_.BandRows()) * bands_.Stride();
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2())
        ConvertRowWide(to, pixels, width_);
    else
#endif
        ConvertRow(to, pixels, width_);
    if (++bandFilled_ == bands_.RowsIn(band)) {
        rowsWritten_ += bandFilled_;
        bandFilled_ = 0;
        return bands_.Flush(band, false);
    }
    return !bands_.Sink()->Failed();
}

bool Bmp24RowWriter::Finish() const { return rowsWritten_ == height_ && !bands_.Sink()->Failed(); }

Bmp24RunWriter::Bmp24RunWriter(const ZrvHeader& header, ByteSink* sink)
    : RunFeed(header.width, header.height, uint64_t{header.runCount} * sizeof(PixelRun)), bands_(header, sink) {}

// The band has room behind it for what the kernels write past a row's end.
bool Bmp24RunWriter::Begin(CodecError* why) { return bands_.Begin(kBgrSlack, false, why); }

// Points rowAt_ at the next row, in a band of the sink's room or of the band block,
// and keeps the bytes behind its pixels where they matter: the kernels write over
// them, the rows of a top-down picture lie in a band from its last to its first, and
// what lies behind the band's last row is not the writer's in the sink's room.
void Bmp24RunWriter::OpenRow() {
    const uint32_t fileRow = bands_.FileRow(row_);
    const uint32_t band = bands_.BandOf(fileRow);
    if (band != bandIndex_) {
        bandIndex_ = band;
        // Filled where it will stay when it is the next bytes of the sink.
        uint8_t* const room = bands_.IsNext(band) ? bands_.Sink()->RoomAtEnd(bands_.BytesIn(band) + kBgrSlack) : nullptr;
        inRoom_ = room != nullptr;
        base_ = inRoom_ ? room : bands_.Block();
    }
    rowAt_ = base_ + (fileRow - band * bands_.BandRows()) * bands_.Stride();
    // When the rows are filled in file order and the kernels' bytes behind this row
    // stay inside the band, they land on rows yet to be written: nothing to keep, and
    // reading them would wait on memory that no store has brought into the cache.
    const uint64_t rowOffset = static_cast<uint64_t>(rowAt_ - base_);
    const bool inOrder = row_ + 1 < height_ && bands_.FileRow(row_ + 1) == fileRow + 1;
    keepBehind_ = !inOrder || rowOffset + size_t{width_} * 3 + kBgrSlack > bands_.BytesIn(band);
    if (keepBehind_) std::memcpy(behind_, rowAt_ + size_t{width_} * 3, kBgrSlack);
}

const uint8_t* Bmp24RunWriter::FillRuns(const uint8_t* run, const uint8_t* end) {
#ifdef VORLIX_WIDE_RUNS
    if (HasAvx2()) return FillBgrRowWide(run, end, rowAt_, &column_, width_);
#endif
    return FillBgrRow(run, end, rowAt_, &column_, width_);
}

void Bmp24RunWriter::PutRun(uint32_t count, uint16_t value) {
    StoreRun(rowAt_ + size_t{column_} * 3, count, PixelToColourWord(value));
}

bool Bmp24RunWriter::RowDone(uint32_t index) {
    uint8_t* const pad = rowAt_ + size_t{width_} * 3;
    if (keepBehind_) std::memcpy(pad, behind_, kBgrSlack);
    std::memset(pad, 0, static_cast<size_t>(bands_.Stride()) - size_t{width_} * 3);
    rowAt_ = nullptr;
    // A band is complete at its last row in the order of the runs.
    if (index + 1 != height_ && bands_.BandOf(bands_.FileRow(index + 1)) == bandIndex_) return true;
    const bool flushed = bands_.Flush(bandIndex_, inRoom_);
    bandIndex_ = UINT32_MAX;
    inRoom_ = false;
    base_ = nullptr;
    return flushed;
}

bool Bmp24RunWriter::Finish() { return FinishRows() && !bands_.Sink()->Failed(); }

bool WriteBitmap24(ByteSink& sink, const RunImage* image, CodecError* why) {
    const ZrvHeader header = ZrvHeaderOf(image);
    MemorySource runs(reinterpret_cast<const uint8_t*>(image->runs), size_t{image->runCount} * sizeof(PixelRun));
    return DecodeZrvRuns(header, runs, 0, sink, nullptr, why);
}

}  // namespace vorlix
