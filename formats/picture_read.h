// Pictures in the formats people have: PNG, JPEG, GIF (first frame) and WebP, read
// with the reference library of each format and turned into a run image exactly as
// a 24-bit BMP of the same pixels would be.
//
// What each format gives, before the colours are cut to 5/6/5 bits:
//   PNG   every colour type and depth: 16-bit channels at their top 8 bits, grey and
//         palette pictures expanded to RGB, transparency (alpha or tRNS) laid on the
//         background; interlaced pictures too.
//   JPEG  the pixels libjpeg-turbo decodes (default settings: accurate integer IDCT,
//         smooth upsampling), grey as RGB; the EXIF orientation is not applied; CMYK
//         and YCCK pictures are refused.
//   GIF   the first frame, on a canvas of the logical screen (grown to the frame when
//         it reaches beyond); pixels of the transparent index and canvas outside the
//         frame take the background.
//   WebP  lossy and lossless, alpha laid on the background; animations are refused.
//
// Laying on the background, per channel with alpha a (0..255), rounded to nearest:
//     out = (c * a + background * (255 - a) + 127) / 255
// so an opaque pixel (a = 255) keeps its colour exactly.
//
// Limits: wider or taller than 65535 is refused before decoding (TooLargeForZrv). A
// small file can unfold into a huge picture, so the run block may grow to at most
// kMaxRunBytes, and a whole-picture buffer (interlaced PNG and GIF, WebP) may take at
// most kMaxPictureBufferBytes; beyond either the picture is refused (OverMemoryLimit).
// Rows are otherwise decoded and encoded one at a time; a row equal to the one before
// it is not encoded again, so a picture of one colour costs little whatever its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/codec_error.h"
#include "codec/run_image.h"

namespace vorlix {

enum class PictureFormat { Unknown, Bmp, Png, Jpeg, Gif, Webp, Tiff };

// The format that a file's first bytes announce (12 bytes are enough to tell). TIFF
// only in a build that reads it (Windows); elsewhere such a file is Unknown.
PictureFormat SniffPictureFormat(const uint8_t* bytes, size_t size);

// The names of the picture files besides BMP that this build reads, as a chooser's
// patterns ("*.PNG;*.JPG;..."): TIFF's only in a build that reads TIFF.
const char* PicturePatterns();

constexpr size_t kMaxRunBytes = size_t{512} << 20;
constexpr size_t kMaxPictureBufferBytes = size_t{512} << 20;

// The work budget of a picture file: whatever it declares, a file may make the
// decoding hold its runs and its picture buffer together in at most
// kBudgetBytesPerFileByte times its size, at least kMinBudgetBytes (so a file under
// 1 MiB stays under 64 MiB for the whole process), and do at most
// kWorkPerFileByte times its size in work units, at least kMinWork (about 2 s on a
// 2-core machine of 2026). A unit is one pixel decoded or filled: a GIF's frame rows
// times its screen width, a JPEG's 8 x 8 blocks times the scans that pass over them,
// a PNG's pixels in rows that differ from the row above (a row equal to it is one).
constexpr size_t kMinBudgetBytes = size_t{48} << 20;
constexpr size_t kBudgetBytesPerFileByte = 48;
constexpr uint64_t kMinWork = uint64_t{256} << 20;
constexpr uint64_t kWorkPerFileByte = 256;

struct Background {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct PictureOptions {
    Background background;  // black unless chosen
    // The ceilings; lower ones let tests and the fuzzer reach them with small files.
    size_t maxRunBytes = kMaxRunBytes;
    size_t maxPictureBufferBytes = kMaxPictureBufferBytes;
    uint64_t maxWork = UINT64_MAX;  // work units (see kMinWork), beyond which OverWorkLimit
    // The cut to 5/6/5 bits with its error spread (codec/dither.h, Floyd-Steinberg, top
    // row first); off, every pixel is cut alone (codec/pixels.h).
    bool dither = false;
};

// `options` with the budget of a file of `size` bytes applied: the ceilings lowered to
// it where they are higher.
PictureOptions BudgetFor(const PictureOptions& options, size_t size);

// Fills `image` (empty) from the `size` bytes of a whole PNG, JPEG, GIF or WebP file,
// rows bottom-up with flags 7, within the budget of its size (BudgetFor). False on a refusal; `why` gets the reason, `detail`
// (when given) the library's own words where it has some, such as "IDAT: CRC error".
// The image may then hold runs, which the caller releases with ClearRunImage.
bool DecodePicture(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& options,
                   CodecError* why, std::string* detail = nullptr);

// DecodePicture's readers, one set for each build (formats/CMakeLists.txt): the
// formats' own libraries (library_read.cpp), the Windows Imaging Component
// (wic_read.cpp), or none (picture_formats_absent.cpp: FormatNotInBuild). `options`
// is already budgeted and `detail` not null; Bmp and Unknown give NotBmp.
bool DecodeFormat(PictureFormat format, RunImage* image, const uint8_t* bytes, size_t size,
                  const PictureOptions& options, CodecError* why, std::string* detail);

}  // namespace vorlix
