// Raw RGB565 for panels without a decoder: the pixel values as 16-bit words, top row
// first, each row left to right, nothing between rows, width x height x 2 bytes.
//
// Byte order is the panel's choice, not the host's: little-endian (low byte first)
// is what a little-endian microcontroller reads as a uint16_t; big-endian (high byte
// first) is what most SPI panel controllers take when the bytes are sent in order.
#pragma once

#include "codec/byte_sink.h"
#include "codec/codec_error.h"
#include "codec/run_image.h"

namespace vorlix {

// Writes `image` as raw words into `out`. Refused like a PNG: no pixels (NoPixels), or
// runs that cover fewer than width x height pixels (Truncated), so that a few header
// bytes never ask for a raster of gigabytes. False with the sink's reason (its
// FailureReason) when `out` failed.
bool WriteRgb565(ByteSink& out, const RunImage* image, bool bigEndian, CodecError* why = nullptr);

}  // namespace vorlix
