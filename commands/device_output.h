// Conversions for firmware: a picture as a C header holding its ZRV file, and a ZRV
// file as raw RGB565 words or a C header holding them. Each reads its source whole
// (pictures for a microcontroller are small) and writes its output whole or not at all.
#pragma once

#include <string>

#include "codec/codec_error.h"
#include "commands/commands.h"

namespace vorlix {

// ConvertFile for options.cArray or options.rgb565: to ZRV only cArray; from ZRV
// rgb565, cArray, or both (a C header of the raw words).
bool ConvertForDevice(Direction direction, const std::string& sourcePath, const std::string& outputPath,
                      const ConvertOptions& options, CodecError* why, std::string* detail);

}  // namespace vorlix
