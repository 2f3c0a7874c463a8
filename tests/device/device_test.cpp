// The device decoder (device/zrv_device.h) against the codec, row by row.
//
//     device_test_c [PATH...]     (device_test_cxx: the decoder compiled as C++)
//
// First a table of small files with the rows they must give, then every file given
// (a folder: every file in it): a ZRV as it is, a BMP encoded by the codec first,
// anything else skipped. Each must be refused by the device decoder exactly when the
// codec's reader refuses it, for the same kind of reason, and give the codec's rows
// (RunRowExpander) value for value, in both byte orders, and so must every prefix of
// it that the decoder is asked to open.
//
// A plain program rather than a GoogleTest suite: it is also cross-built for 32-bit ARM
// and a big-endian CPU and run there under qemu-user, where no GoogleTest is at hand.
// The input lies at the very end of a page with an unmapped page behind it, so a read
// past the given size is a crash on every machine, not only under a sanitizer.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/bmp_encode.h"
#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_file.h"
#include "codec/zrv_stream.h"
#include "device/zrv_device.h"

using namespace vorlix;

namespace {

using Bytes = std::vector<uint8_t>;
using Row = std::vector<uint16_t>;

int failures = 0;

void Failure(const std::string& what, const std::string& detail) {
    ++failures;
    std::fprintf(stderr, "FAIL %s: %s\n", what.c_str(), detail.c_str());
}

// Larger pictures are compared up to this many pixels (qemu is slow); the rest of their
// rows is still read from the device decoder and counted, up to the second figure (a
// 65535 x 65535 picture of a few runs is left at its first rows).
constexpr uint64_t kComparedPixels = uint64_t{4} << 20;
constexpr uint64_t kCountedPixels = uint64_t{64} << 20;

// A copy of some bytes that ends where an unmapped page begins.
class GuardedBytes {
public:
    explicit GuardedBytes(const Bytes& bytes) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t pages = (bytes.size() + page - 1) / page + 1;
        length_ = pages * page;
        void* map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            std::perror("mmap");
            std::exit(2);
        }
        base_ = static_cast<uint8_t*>(map);
        guard_ = base_ + length_ - page;
        if (mprotect(guard_, page, PROT_NONE) != 0) {
            std::perror("mprotect");
            std::exit(2);
        }
        data_ = guard_ - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap(base_, length_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return static_cast<size_t>(guard_ - data_); }

private:
    uint8_t* base_ = nullptr;
    uint8_t* guard_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t length_ = 0;
};

uint16_t Swapped(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

std::string Hex(uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

// Values written behind the line's end, which the decoder must leave alone.
constexpr uint16_t kGuardValue = 0xA5C3;
constexpr size_t kGuardValues = 8;

// Feeds the codec's rows to the comparison one by one, reading the device decoder's
// row of the same number each time.
class CompareRows : public PixelRowSink {
public:
    CompareRows(const std::string& name, zrv_reader* reader, uint32_t width, bool swap, uint64_t budget)
        : name_(name), reader_(reader), width_(width), swap_(swap), budget_(budget),
          line_(size_t{width} + kGuardValues) {}

    bool TakeRow(uint32_t index, const uint16_t* pixels) override {
        std::fill(line_.begin(), line_.end(), kGuardValue);
        const int got = zrv_reader_row(reader_, line_.data());
        const std::string where = name_ + (swap_ ? " (bytes swapped)" : "") + " row " + std::to_string(index);
        if (got != ZRV_ROW) {
            Failure(where, "device decoder gave " + std::to_string(got) + " instead of a row");
            return false;
        }
        for (uint32_t x = 0; x < width_; ++x) {
            const uint16_t want = swap_ ? Swapped(pixels[x]) : pixels[x];
            if (line_[x] != want) {
                Failure(where, "pixel " + std::to_string(x) + " is " + Hex(line_[x]) + ", the codec's " + Hex(want));
                return false;
            }
        }
        for (size_t k = width_; k < line_.size(); ++k) {
            if (line_[k] != kGuardValue) {
                Failure(where, "written past the row's end, at value " + std::to_string(k));
                return false;
            }
        }
        ++rows_;
        if (uint64_t{rows_} * width_ >= budget_) {
            capped_ = true;
            return false;
        }
        return true;
    }

    uint32_t rows() const { return rows_; }
    bool capped() const { return capped_; }

private:
    std::string name_;
    zrv_reader* reader_;
    uint32_t width_;
    bool swap_;
    uint64_t budget_;
    std::vector<uint16_t> line_;
    uint32_t rows_ = 0;
    bool capped_ = false;
};

int DeviceReasonFor(CodecError why) {
    switch (why) {
        case CodecError::None: return ZRV_OK;
        case CodecError::NotZrv: return ZRV_NOT_ZRV;
        case CodecError::Truncated: return ZRV_TRUNCATED;
        default: return 100;  // a reason the device decoder has no word for
    }
}

struct Totals {
    int files = 0;
    int refused = 0;
    uint64_t rows = 0;
    int capped = 0;
};
Totals totals;

// Opens `bytes` with both decoders; on agreement that it is a ZRV, compares every row.
// `prefixes`: also every cut of the file near its edges, which both must refuse alike.
void Compare(const std::string& name, const Bytes& bytes, bool prefixes) {
    const GuardedBytes guarded(bytes);
    MemorySource source(guarded.data(), guarded.size());
    ZrvHeader header;
    CodecError why = CodecError::None;
    const bool hostRead = ReadZrvHeader(source, &header, &why);
    zrv_reader reader;
    std::memset(&reader, 0x5A, sizeof reader);  // begin must set everything it uses
    const int begun = zrv_reader_begin(&reader, guarded.data(), guarded.size());
    const int expected = hostRead ? ZRV_OK : DeviceReasonFor(why);
    if (begun != expected) {
        Failure(name, "device begin gave " + std::to_string(begun) + ", the codec's reader " + DescribeCodecError(why));
        return;
    }
    ++totals.files;
    if (!hostRead) {
        ++totals.refused;
        uint16_t line[4];
        if (zrv_reader_row(&reader, line) != ZRV_NOT_BEGUN || zrv_reader_row(&reader, line) != ZRV_NOT_BEGUN)
            Failure(name, "rows given after a refused begin");
        return;
    }
    if (reader.width != header.width || reader.height != header.height || reader.flags != header.flags ||
        reader.reserved != header.reserved || reader.run_count != header.runCount) {
        Failure(name, "header fields differ from the codec's");
        return;
    }
    if (zrv_reader_bottom_up(&reader) != ((header.flags & kFlagBottomUp) != 0)) Failure(name, "row order misread");

    const uint8_t* runs = guarded.data() + kZrvHeaderBytes;
    const size_t runBytes = size_t{header.runCount} * 3;
    for (const bool swap : {false, true}) {
        zrv_reader_begin(&reader, guarded.data(), guarded.size());
        reader.swap_bytes = swap ? 1 : 0;
        CompareRows rows(name, &reader, header.width, swap, kComparedPixels);
        RunRowExpander expander(header, &rows);
        const int before = failures;
        if (!expander.Begin()) {
            Failure(name, "the codec's expander could not start");
            return;
        }
        if (expander.Feed(runs, runBytes)) expander.Finish();
        if (failures != before) return;
        if (rows.capped() && uint64_t{header.width} * header.height > kCountedPixels) {
            if (!swap) ++totals.capped;
        } else if (rows.capped()) {
            // The rest of the rows without comparison: only that there are as many.
            std::vector<uint16_t> line(header.width);
            const uint32_t all = header.width == 0 ? 0 : header.height;
            uint32_t more = 0;
            while (rows.rows() + more <= all && zrv_reader_row(&reader, line.data()) == ZRV_ROW) ++more;
            if (rows.rows() + more != all) Failure(name, "device decoder gave " + std::to_string(rows.rows() + more) + " rows of " + std::to_string(all));
            if (!swap) ++totals.capped;
        } else {
            const uint32_t all = header.width == 0 ? 0 : header.height;
            if (rows.rows() != all) Failure(name, "the codec gave " + std::to_string(rows.rows()) + " rows of " + std::to_string(all));
            std::vector<uint16_t> spare(size_t{header.width} + 1);
            if (zrv_reader_row(&reader, spare.data()) != ZRV_DONE || zrv_reader_row(&reader, spare.data()) != ZRV_DONE)
                Failure(name, "more rows than the picture has");
        }
        if (!swap) totals.rows += rows.rows();
    }

    if (!prefixes) return;
    // Cuts: inside the header, at its end, in the first and the last run.
    std::vector<size_t> cuts;
    for (size_t n = 0; n <= std::min<size_t>(bytes.size(), kZrvHeaderBytes + 7); ++n) cuts.push_back(n);
    for (size_t back = 1; back <= 4 && back <= bytes.size(); ++back) cuts.push_back(bytes.size() - back);
    for (const size_t cut : cuts) {
        if (cut >= bytes.size()) continue;
        Compare(name + " cut to " + std::to_string(cut) + " bytes", Bytes(bytes.begin(), bytes.begin() + cut), false);
    }
}

Bytes ZrvFile(uint32_t runCount, uint16_t width, uint16_t height, uint16_t flags, const std::vector<int>& runs) {
    Bytes bytes(kZrvHeaderBytes);
    ZrvHeader header;
    header.runCount = runCount;
    header.width = width;
    header.height = height;
    header.reserved = 0x0102;
    header.flags = flags;
    PutZrvHeader(bytes.data(), header);
    for (size_t k = 0; k + 1 < runs.size(); k += 2) {
        bytes.push_back(static_cast<uint8_t>(runs[k]));
        bytes.push_back(static_cast<uint8_t>(runs[k + 1]));
        bytes.push_back(static_cast<uint8_t>(runs[k + 1] >> 8));
    }
    return bytes;
}

Bytes ZrvFile(uint16_t width, uint16_t height, uint16_t flags, const std::vector<int>& runs) {
    return ZrvFile(static_cast<uint32_t>(runs.size() / 2), width, height, flags, runs);
}

// Small files with the rows they must give, written out by hand: the codec comparison
// alone would pass a device decoder that shared a misreading with the codec.
struct Case {
    const char* name;
    Bytes bytes;
    int begin;
    std::vector<Row> rows;  // in stored order
};

std::vector<Case> Cases() {
    const uint16_t R = 0xF800, G = 0x07E0, B = 0x001F, W = 0xFFFF;
    std::vector<Case> cases = {
        {"red and blue, 2 x 1", ZrvFile(2, 1, 7, {1, R, 1, B}), ZRV_OK, {{R, B}}},
        {"no runs: black", ZrvFile(5, 3, 6, {}), ZRV_OK, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"a run into the next row", ZrvFile(2, 2, 7, {3, R, 1, B}), ZRV_OK, {{R, R}, {R, B}}},
        {"runs of count 0, surplus ignored", ZrvFile(2, 1, 7, {0, W, 2, G, 0, B, 5, W}), ZRV_OK, {{G, G}}},
        {"runs stop in the second row", ZrvFile(3, 3, 6, {4, W, 1, B}), ZRV_OK, {{W, W, W}, {W, B, 0}, {0, 0, 0}}},
        {"one run over many rows", ZrvFile(1, 4, 7, {255, G}), ZRV_OK, {{G}, {G}, {G}, {G}}},
        {"width 0", ZrvFile(0, 5, 7, {3, R}), ZRV_OK, {}},
        {"height 0", ZrvFile(5, 0, 7, {3, R}), ZRV_OK, {}},
        {"bytes behind the runs", [&] { Bytes b = ZrvFile(1, 1, 7, {1, B}); b.insert(b.end(), {9, 9, 9, 9}); return b; }(),
         ZRV_OK, {{B}}},
        {"no bytes", {}, ZRV_NOT_ZRV, {}},
        {"one byte", {0x4D}, ZRV_NOT_ZRV, {}},
        {"magic swapped", {0x50, 0x4D, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 7, 0}, ZRV_NOT_ZRV, {}},
        {"a BMP's signature", {0x42, 0x4D, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 7, 0}, ZRV_NOT_ZRV, {}},
        {"header cut short", {0x4D, 0x50, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 7}, ZRV_TRUNCATED, {}},
        {"last run cut short", [&] { Bytes b = ZrvFile(2, 1, 7, {1, R, 1, B}); b.pop_back(); return b; }(), ZRV_TRUNCATED, {}},
        {"all 32 bits of runs, none there", ZrvFile(0xFFFFFFFFu, 4, 4, 7, {}), ZRV_TRUNCATED, {}},
        // 0x55555556 runs take 0x1'0000'0002 bytes: 2 where the product wraps at 32 bits.
        {"run bytes past 32 bits", [&] { Bytes b = ZrvFile(0x55555556u, 4, 4, 7, {}); b.insert(b.end(), {1, 0}); return b; }(),
         ZRV_TRUNCATED, {}},
    };
    return cases;
}

void CheckCases() {
    for (const Case& c : Cases()) {
        const GuardedBytes guarded(c.bytes);
        zrv_reader reader;
        const int begun = zrv_reader_begin(&reader, guarded.data(), guarded.size());
        if (begun != c.begin) {
            Failure(c.name, "begin gave " + std::to_string(begun) + ", not " + std::to_string(c.begin));
            continue;
        }
        if (begun == ZRV_OK) {
            for (const bool swap : {false, true}) {
                zrv_reader_begin(&reader, guarded.data(), guarded.size());
                reader.swap_bytes = swap ? 1 : 0;
                for (size_t r = 0; r <= c.rows.size(); ++r) {
                    Row line(reader.width + 1, kGuardValue);
                    const int got = zrv_reader_row(&reader, line.data());
                    if (r == c.rows.size()) {
                        if (got != ZRV_DONE) Failure(c.name, "a row too many");
                        break;
                    }
                    Row want = c.rows[r];
                    if (swap) std::transform(want.begin(), want.end(), want.begin(), Swapped);
                    want.push_back(kGuardValue);
                    if (got != ZRV_ROW || line != want)
                        Failure(c.name, std::string("row ") + std::to_string(r) + (swap ? " with bytes swapped" : "") + " differs");
                }
            }
        }
        Compare(c.name, c.bytes, false);  // and the codec agrees with the table
    }
}

bool ReadWhole(const std::filesystem::path& path, Bytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// True when the file was compared: a ZRV, or a BMP that the codec encodes.
bool CheckFile(const std::filesystem::path& path) {
    Bytes bytes;
    if (!ReadWhole(path, &bytes)) {
        Failure(path.string(), "can't be read");
        return false;
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        OwnedRunImage image;
        if (!EncodeBitmap(&image, bytes.data(), bytes.size())) return false;  // a BMP the codec refuses
        MemorySink zrv;
        if (!WriteZrv(zrv, &image)) {
            Failure(path.string(), "can't be written as a ZRV");
            return false;
        }
        bytes.assign(zrv.data(), zrv.data() + zrv.size());
    } else if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'P') {
        return false;  // neither: not a picture for this test
    }
    Compare(path.string(), bytes, true);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CheckCases();
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        int compared = 0;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files) compared += CheckFile(file) ? 1 : 0;
        } else {
            compared = CheckFile(path) ? 1 : 0;
        }
        // A path that gave nothing to compare is a mistake of the caller, not a pass.
        if (compared == 0) Failure(path.string(), "holds no ZRV and no BMP that the codec encodes");
    }
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    std::printf("device decoder, %u-bit %s-endian: %d files and cuts (%d refused alike, %d compared in part), %llu rows equal to the codec's\n",
                static_cast<unsigned>(sizeof(void*) * 8), first == 1 ? "little" : "big", totals.files, totals.refused, totals.capped, static_cast<unsigned long long>(totals.rows));
    if (failures != 0) {
        std::printf("%d failures\n", failures);
        return 1;
    }
    return 0;
}
