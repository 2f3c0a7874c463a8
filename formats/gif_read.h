// GIF pictures into run images, through giflib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/codec_error.h"
#include "codec/run_image.h"
#include "formats/picture_read.h"

namespace vorlix {

// DecodePicture for a GIF file; `detail` is never null here.
bool DecodeGif(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& options, CodecError* why,
               std::string* detail);

}  // namespace vorlix
