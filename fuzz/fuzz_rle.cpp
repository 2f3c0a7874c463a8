// Arbitrary bytes as BMP run-length data: the incremental decoder must stay inside
// its row buffer and the data, hand out each row at most once and every row when it
// reports Done, give indices below 16 for RLE4, and give the same rows and the same
// end whether the data comes whole or in pieces.
//
// The first 4 bytes choose the picture: width 1..1024, height 1..256, RLE4 or RLE8,
// and the size of the pieces (1..128 bytes); the rest is the data.
#include <algorithm>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/bmp_rle.h"
#include "fuzz_temp.h"

using namespace vorlix;

namespace {

struct Decoded {
    std::vector<uint8_t> rows;  // the rows handed out, blank ones as zeros
    uint32_t count = 0;
    RleStatus end = RleStatus::NeedMore;
};

Decoded Decode(const uint8_t* data, size_t size, uint8_t bits, uint32_t width, uint32_t height, size_t piece) {
    std::vector<uint8_t> row(width);
    RleDecoder decoder;
    StartRle(&decoder, bits, width, height, row.data());
    Decoded out;
    const uint8_t* at = data;
    size_t given = std::min(size, piece);
    for (;;) {
        const RleStatus status = NextRleRow(&decoder, &at, data + given, given == size);
        FUZZ_CHECK(at >= data && at <= data + given);
        if (status == RleStatus::NeedMore) {
            FUZZ_CHECK(given < size && at == data + given);
            given = std::min(size, given + piece);
            continue;
        }
        if (status == RleStatus::Row || status == RleStatus::BlankRow) {
            FUZZ_CHECK(++out.count <= height);
            if (status == RleStatus::Row) {
                for (uint8_t index : row) FUZZ_CHECK(bits == 8 || index < 16);
                out.rows.insert(out.rows.end(), row.begin(), row.end());
            } else {
                out.rows.insert(out.rows.end(), width, 0);
            }
            continue;
        }
        out.end = status;
        if (status == RleStatus::Done) FUZZ_CHECK(out.count == height);
        // Once ended, it stays ended.
        FUZZ_CHECK(NextRleRow(&decoder, &at, data + given, true) == status);
        return out;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t width = 1 + (data[0] | (data[1] & 0x3) << 8);
    const uint32_t height = 1 + data[2];
    const uint8_t bits = (data[3] & 1) ? 4 : 8;
    const size_t piece = 1 + (data[3] >> 1);
    data += 4;
    size -= 4;
    const Decoded whole = Decode(data, size, bits, width, height, size == 0 ? 1 : size);
    const Decoded pieces = Decode(data, size, bits, width, height, piece);
    FUZZ_CHECK(whole.end == pieces.end && whole.count == pieces.count && whole.rows == pieces.rows);
    return 0;
}
