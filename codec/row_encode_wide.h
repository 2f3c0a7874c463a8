// AVX2 steps of the row encoders, for the blocks of 8 pixels in the middle of a row.
//
// Each takes the state of a row being encoded by the word-wise encoders (the slot
// of the next closed run, the key and count of the open run, the key in the form
// that encoder's depth compares) and goes on from pixel `p` while a whole block and
// the bytes its load reads lie before `end`. It returns the pixel to take next; the
// portable steps finish the row from there. Blocks are left to the portable steps
// as well while the open run is near its limit of 255, so a run here never passes it.
//
// The work follows the runs: the 8 pixels are compared with their left neighbours
// at once, and the pixels that open runs (a bit mask) pick, from a table, where the
// runs they close end and how long they are. A block costs the same with any mix of
// equal and different neighbours. Two blocks go in one step while the row has room:
// their masks are independent; only the open run's count passes from one to the other.
//
// Like the portable steps, a block writes past the runs it closes: up to 28 bytes from
// `next` while 9 pixels or more follow it (10 slots of the row), else 24 (8 slots).
// The slots not taken belong to the row and are written over by the runs that follow.
#pragma once

#include <cstdint>

#include "codec/run_image.h"
#include "codec/simd.h"

namespace vorlix {

#ifdef VORLIX_WIDE_RUNS
using WideRowBlocks = const uint8_t* (*)(const uint8_t* p, const uint8_t* end, PixelRun*& next, uint32_t& key,
                                          uint32_t& count);

// The depths, each with its loads and keys in row_encode_wide.cpp:
struct Wide24;   // B, G, R bytes; key: the kept colour bits as B | G << 8 | R << 16
struct Wide32;   // B, G, R, X bytes; key as for 24 bits
struct Wide555;  // 5-5-5 words; key: the word's low 15 bits
struct Wide565;  // 5-6-5 words; key: the word
struct Wide8;    // palette indices, a byte each; key: the index

// The blocks of one depth (a WideRowBlocks).
template <typename Depth>
[[gnu::target("avx2")]] const uint8_t* EncodeBlocks(const uint8_t* p, const uint8_t* end, PixelRun*& next,
                                                    uint32_t& key, uint32_t& count);
#endif

}  // namespace vorlix
