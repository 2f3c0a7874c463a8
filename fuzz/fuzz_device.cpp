// Arbitrary bytes to the device decoder (device/zrv_device.h), under the sanitizers:
// - it refuses exactly what the codec's reader refuses, and never reads past the bytes
//   given (the input buffer is exactly that long);
// - a file it opens gives the codec's rows (RunRowExpander) value for value, also with
//   the bytes swapped, then no more rows, and never writes past a row's width.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/byte_source.h"
#include "codec/zrv_decode.h"
#include "codec/zrv_stream.h"
#include "fuzz_check.h"

#define ZRV_DEVICE_IMPLEMENTATION
#include "device/zrv_device.h"

using namespace vorlix;

namespace {

// Work per input, whole rows: a 14-byte file may declare 65535 x 65535 pixels. A row
// costs its pixels and a fixed part (two readers' calls and checks), so that a
// picture one pixel wide is cut as short as a wide one. The rows behind are left out.
constexpr uint64_t kMaxWork = uint64_t{1} << 14;
constexpr uint64_t kRowWork = 64;

uint64_t RowsWork(uint64_t rows, uint32_t width) { return rows * (width + kRowWork); }

class CompareRows : public PixelRowSink {
public:
    CompareRows(zrv_reader* reader, uint32_t width, uint32_t height)
        : reader_(reader), line_(size_t{width} + 1), height_(height) {}

    // Not instrumented for coverage: its loop over the pixels tells the fuzzer nothing
    // and would cost more than the decoders it checks.
    __attribute__((no_sanitize("coverage"))) bool TakeRow(uint32_t, const uint16_t* pixels) override {
        const size_t width = line_.size() - 1;
        line_[width] = 0x5AA5;
        FUZZ_CHECK(zrv_reader_row(reader_, line_.data()) == ZRV_ROW);
        for (size_t x = 0; x < width; ++x) {
            const uint16_t want = reader_->swap_bytes ? static_cast<uint16_t>((pixels[x] >> 8) | (pixels[x] << 8)) : pixels[x];
            FUZZ_CHECK(line_[x] == want);
        }
        FUZZ_CHECK(line_[width] == 0x5AA5);
        ++rows;
        // The last row never stops the expander: a picture within the budget is taken whole.
        return rows == height_ || RowsWork(uint64_t{rows} + 1, static_cast<uint32_t>(width)) <= kMaxWork;
    }

    uint32_t rows = 0;

private:
    zrv_reader* reader_;
    std::vector<uint16_t> line_;
    uint32_t height_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    ZrvHeader header;
    CodecError why = CodecError::None;
    const bool read = ReadZrvHeader(source, &header, &why);
    zrv_reader reader;
    const int begun = zrv_reader_begin(&reader, data, size);
    if (!read) {
        FUZZ_CHECK(begun == (why == CodecError::NotZrv ? ZRV_NOT_ZRV : ZRV_TRUNCATED));
        uint16_t line[1];
        FUZZ_CHECK(zrv_reader_row(&reader, line) == ZRV_NOT_BEGUN);
        return 0;
    }
    FUZZ_CHECK(begun == ZRV_OK);
    FUZZ_CHECK(reader.width == header.width && reader.height == header.height && reader.flags == header.flags &&
               reader.reserved == header.reserved && reader.run_count == header.runCount);
    const bool whole = header.width == 0 || RowsWork(header.height, header.width) <= kMaxWork;
    for (const uint8_t swap : {0, 1}) {
        zrv_reader_begin(&reader, data, size);
        reader.swap_bytes = swap;
        CompareRows rows(&reader, header.width, header.height);
        RunRowExpander expander(header, &rows);
        FUZZ_CHECK(expander.Begin());
        if (!expander.Feed(data + 14, size_t{header.runCount} * 3) || !expander.Finish()) {
            FUZZ_CHECK(!whole);  // stopped at the budget
            continue;
        }
        FUZZ_CHECK(rows.rows == (header.width == 0 ? 0u : header.height));
        std::vector<uint16_t> spare(size_t{header.width} + 1);
        FUZZ_CHECK(zrv_reader_row(&reader, spare.data()) == ZRV_DONE);
    }
    return 0;
}
