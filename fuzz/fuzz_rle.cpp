// Arbitrary bytes as BMP run-length data: the incremental decoder must stay inside
// its row buffer and the data, hand out each row at most once and every row when it
// reports Done, give indices below 16 for RLE4, and give the same rows and the same
// end whether the data comes whole or in pieces; and those are the rows and the end
// of a plain decoder of its own below, which reads the data whole into a picture.
//
// The first 4 bytes choose the picture: width 1..1024, height 1..256, RLE4 or RLE8,
// and the size of the pieces (1..128 bytes); the rest is the data.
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

// The whole data decoded into a picture of stored rows (index 0 where nothing is
// put), as plainly as it can be said: the rows that were complete when it ended, and
// how it ended. A run, absolute run or delta may take the position as far as a row's
// fill reaches (pixels beyond the width are dropped), but not out of the rows; data
// that stops early is damaged unless the last row is filled to its end.
Decoded Reference(const uint8_t* data, size_t size, uint8_t bits, uint32_t width, uint32_t height) {
    const uint32_t perByte = bits == 4 ? 2 : 1;
    const uint32_t rowBytes = (width * bits + 31) / 32 * 4;
    const uint32_t reach = rowBytes * perByte;  // pixels a stored row holds with its fill
    std::vector<uint8_t> picture(size_t{width} * height, 0);
    uint32_t x = 0, y = 0;
    auto put = [&](uint8_t index) {
        if (x < width) picture[size_t{y} * width + x] = index;
        ++x;
    };
    auto finish = [&](RleStatus end, uint32_t rows) {
        Decoded out;
        out.end = end;
        out.count = rows;
        out.rows.assign(picture.begin(), picture.begin() + size_t{rows} * width);
        return out;
    };
    size_t i = 0;
    for (;;) {
        if (i + 2 > size) break;  // out of data
        const uint8_t n = data[i], c = data[i + 1];
        if (n > 0) {
            i += 2;
            if (y >= height || x + n > reach) return finish(RleStatus::Damaged, std::min(y, height));
            for (uint32_t k = 0; k < n; ++k) put(bits == 8 ? c : (k % 2 == 0 ? c >> 4 : c & 15));
        } else if (c == 0) {
            i += 2;
            if (y < height) {
                x = 0;
                ++y;
            }
        } else if (c == 1) {
            return finish(RleStatus::Done, height);
        } else if (c == 2) {
            if (i + 4 > size) break;
            const uint8_t dx = data[i + 2], dy = data[i + 3];
            i += 4;
            if (y >= height || x + dx > reach || y + dy >= height) return finish(RleStatus::Damaged, std::min(y, height));
            x += dx;
            y += dy;
        } else {
            i += 2;
            if (y >= height || x + c > reach) return finish(RleStatus::Damaged, std::min(y, height));
            const size_t bytes = (c + perByte - 1) / perByte;
            for (uint32_t k = 0; k < c && i + k / perByte < size; ++k) {
                const uint8_t b = data[i + k / perByte];
                put(bits == 8 ? b : (k % 2 == 0 ? b >> 4 : b & 15));
            }
            if (i + bytes > size) break;
            i += bytes + bytes % 2;  // the pad byte; one that is missing is data that stops
            if (i > size) break;
        }
    }
    // Out of data: complete when the rows are all behind, or the last is filled.
    if (y >= height || (y + 1 == height && x >= width)) return finish(RleStatus::Done, height);
    return finish(RleStatus::Damaged, y);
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
    const Decoded plain = Reference(data, size, bits, width, height);
    FUZZ_CHECK(whole.end == plain.end && whole.count == plain.count);
    FUZZ_CHECK(whole.rows == plain.rows);
    return 0;
}
