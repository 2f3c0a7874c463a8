// The command line's choices of output for firmware: --to c (or an -o ending in .h),
// --to rgb565, --big-endian and --name.
#pragma once

#include <string>

#include "commands/commands.h"

namespace vorlix {

// Sets the firmware fields of `options` from the given `format` (the --to value, any
// case; empty when not given), the -o path, --big-endian and --name. False after a
// usage error was printed: --big-endian or --name without an output that takes it,
// or a --name that is no C identifier.
bool ChooseDeviceOutput(const std::string& format, const std::string& output, bool bigEndian,
                        const std::string& arrayName, ConvertOptions* options);

// The extension of an output named after its source: ".h" or ".bin".
const char* DeviceOutputExtension(const ConvertOptions& options);

}  // namespace vorlix
