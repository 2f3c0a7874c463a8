// Pictures on Windows through the system's own codecs, the Windows Imaging Component:
// PNG, JPEG, GIF, TIFF (and WebP where Windows has its decoder), each decoded to 8-bit
// B,G,R,A rows and taken by the same RowFeeder as the Linux readers' rows, so that the
// same pixels give the same runs.
//
// What differs from the Linux readers is the decoders' own work: JPEG's IDCT and
// upsampling round differently from libjpeg-turbo's, so a JPEG's colours may be off by
// a step or two; 16-bit PNG channels are cut to 8 bits by the system's converter.
// GIF: the first frame on a canvas of the logical screen, as on Linux. TIFF: the first
// page. CMYK pictures are refused (CmykJpeg for a JPEG, DamagedTiff for a TIFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/codec_error.h"
#include "codec/run_image.h"
#include "formats/picture_read.h"

namespace vorlix {

// DecodePicture for a TIFF file; `detail` is never null here.
bool DecodeTiff(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& options, CodecError* why,
                std::string* detail);

}  // namespace vorlix
