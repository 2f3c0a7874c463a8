// BMP to run image.
//
// Which BMP files are read, and where their rows and palette are, is the subject of
// codec/bmp_read.h (every header variant, palettes, bit fields, top-down rows) and
// codec/bmp_rle.h (RLE8 and RLE4 data). This file turns the rows into runs: the row
// encoders of codec/row_encode.h, the whole file (bmp_encode.cpp) and the stream
// (bmp_encode_stream.cpp).
//
// The usual file, as the first tools wrote it: the 14-byte file header, the 40-byte
// information header, the palette (1, 4 and 8 bits per pixel only, 2^bits entries of
// 4 bytes: blue, green, red, unused) and the rows, bottom row first:
//
//     offset  size  field                    requirement
//     0       2     signature "BM"           0x42 0x4D
//     6       2     reserved                 0
//     8       2     reserved                 0
//     10      4     pixel-array offset       54 + 4 * palette entries
//     14      4     information header size  40
//     18      4     width                    0..65535
//     22      4     height                   0..65535 (negative: top row stored first)
//     28      2     bits per pixel           1, 4, 8, 16, 24 or 32
//     30      4     compression              0 (uncompressed)
//     46      4     colours used             0 or 2^bits
//
// Each row takes ((bits * width + 31) / 32) * 4 bytes; its fill bytes and the unused low
// bits of its last byte are never read. The run image always holds the bottom row
// first and gets flags 7, whatever order the file stores its rows in.
//
// Pixel i of a row:   1 bit: bit 7 - i%8 of byte i/8     4 bits: high nibble first
//                     8 bits: byte i                      16 bits: u16 at 2i (x555)
//                     24 bits: B,G,R at 3i                32 bits: B,G,R at 4i, 4i+3 ignored
//
// Colour rule (24, 32 bits, palette entries, widened bit-field channels): the top 5/6/5 bits, no rounding:
//     value = (R & 0xF8) << 8 | (G & 0xFC) << 3 | B >> 3
// 16-bit rule for an x555 word v: red and green move up one place, blue stays, and
// bit 5 of the value takes bit 4 of v (the mask is 0xFFE0, so green's low bit is not 0):
//     value = ((v << 1) & 0xFFE0) | (v & 0x001F)
//
// Each row becomes runs of 1..255 equal values; a run never crosses into the next
// row. Palette images are run-length encoded on their indices, which are then
// replaced by the palette's colours (so runs of two indices of the same colour stay
// two runs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/bmp_read.h"
#include "codec/byte_order.h"
#include "codec/byte_sink.h"
#include "codec/byte_source.h"
#include "codec/codec_error.h"
#include "codec/pixels.h"
#include "codec/row_encode.h"
#include "codec/run_image.h"

namespace vorlix {

// Replaces the palette index of every run by the colour of that palette entry.
// Does nothing without a palette or with more than 256 entries; a run whose index is
// not below `entries` keeps its value.
void MapPaletteRuns(RunImage* image, const uint8_t* palette, uint32_t entries);

// Fills `image` (its runs empty) from the `size` bytes of a whole BMP file. Never
// reads outside those bytes: a file too short for its headers, palette and rows is
// refused, and so is RLE data that leaves the picture or stops short of it. On false
// the image is untouched and `why` names the reason.
//
// Pictures without pixels encode to an image without runs: a height of 0, and also
// a width of 0 (its rows have no pixels), give runCount 0 and a true result.
bool EncodeBitmap(RunImage* image, const uint8_t* bytes, size_t size, CodecError* why = nullptr);

// The same picture as a stream: a BMP read a band of rows (or a chunk of RLE data) at
// a time through a fixed buffer, its runs written through a fixed block into a sink,
// so memory stays the same (about 1.5 MiB) for any picture. The ZRV file written is
// byte for byte the one EncodeBitmap and WriteZrv give, and a refusal has the same
// reason.
//
// Bottom-up rows and RLE data are read front to back, so they also stream from a
// source that can't seek (a pipe). Top-down plain rows are read band by band from the
// end of the file, which needs a source that seeks. Top-down RLE data, whose bottom
// row comes last, is read twice, which needs a source that seeks as well: the first
// pass counts each row's runs, the second places the rows by offset in the sink
// (RleRowsPlaced).
//
// The run count stands at offset 2, before the runs, and is known only at the end.
// A sink that seeks gets it placed there last. Into a sink that can't seek (standard
// output, a device) the encoder makes two passes when the source seeks, the first
// only counting; from a source that can't seek either, and for top-down RLE data,
// the ZRV file is built in a memory block that grows with its runs (never with what
// a header announces) and then written in one go.
constexpr size_t kBitmapBandBytes = size_t{1} << 20;  // stored rows or RLE data read at once (at least one row)
constexpr size_t kBitmapRunBlock = size_t{1} << 16;   // runs gathered before a write, plus one row's

// A source whose size is not known (a pipe) as ReadBmpLayout's file size: no limit.
constexpr uint64_t kUnknownFileSize = UINT64_MAX;

bool CanStreamBitmap(const BmpLayout& layout, bool sourceSeeks = true);

// True for top-down RLE data: its rows are placed by offset, so a sink that can't seek
// gets the ZRV file built in memory first.
bool RleRowsPlaced(const BmpLayout& layout);

// Writes the ZRV file of the BMP in `source`, whose layout ReadBmpLayout took from
// the file's first bytes, into `sink`. Offsets are from the source's start; a source
// that can't seek is read forward from where it stands (a ReplaySource gives the
// bytes read for the layout again). On false `why` names the reason (Truncated or
// ReadFailed for rows that are not there after all, DamagedRle, the sink's reason
// when it failed, OutOfMemory for a file built in memory) and the sink may hold a partial
// file, which the caller discards. The working blocks (a band of rows, a block of runs)
// come from `blocks` where given.
bool EncodeBitmapRows(ByteSource& source, const BmpLayout& layout, ByteSink& sink, CodecError* why = nullptr,
                      const BlockSource* blocks = nullptr);

// The first bytes of a BMP source, and how the file is to be encoded.
//
// ReadBmpLayout needs the file's size for two rules: the pixel-array offset counts
// only when it lies inside the file, and the rows must all be there. For a source of
// unknown size the layout is read with no size limit; the rows are then checked as
// they are read (a short read is Truncated, as it would have been up front). The
// offset is decided on the spot when it lies inside the bytes read; when it lies
// behind them, the bytes up to it are read and held: if the source ends first, the
// offset lay outside the file, the rows start behind the palette, and the held bytes
// are the whole file.
struct BitmapStart {
    OwnedBlock<uint8_t> bytes;  // the bytes read from the source's start
    size_t size = 0;            // how many
    size_t capacity = 0;        // the block's size
    bool sized = false;         // the source's size is known (a regular file, memory)
    bool ended = false;         // the source ended within `bytes`: they are the whole file
    uint64_t fileSize = 0;      // when sized or ended
    BmpLayout layout;
    bool stream = false;        // EncodeBitmapRows takes it; otherwise EncodeBitmap on the whole file
};

// Reads the first kBmpLayoutBytes (fewer when the source ends) from `source`, which
// stands at its start. False only when the source can't be read (ReadFailed).
bool ReadBitmapStart(ByteSource& source, BitmapStart* start, CodecError* why = nullptr);

// ReadBmpLayout on the bytes read, reading on where the pixel-array offset needs it
// (see above), and the choice between the stream and the whole file. False with the
// layout's refusal, or ReadFailed or OutOfMemory for the bytes held.
bool PlanBitmap(ByteSource& source, BitmapStart* start, CodecError* why = nullptr);

// Reads the rest of the source behind the bytes held, to its end, into the same
// block (which grows with what arrives, at most twice as large): then they are the
// whole file. False with ReadFailed or OutOfMemory.
bool ReadBitmapRest(ByteSource& source, BitmapStart* start, CodecError* why = nullptr);

// The whole conversion: ReadBitmapStart, PlanBitmap, then EncodeBitmapRows, or
// EncodeBitmap and WriteZrv on the whole file.
bool EncodeBitmapStream(ByteSource& source, ByteSink& sink, CodecError* why = nullptr);

}  // namespace vorlix
