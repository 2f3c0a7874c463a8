/*
 * Turns the command line's output choices into ConvertOptions fields, then refuses switches that
 * the chosen output can't take. The fields are filled before the checks, so they change even when
 * the result is false.
 */
#include "cli/device_options.h"

#include <cctype>
#include <iostream>

#include "codec/c_array.h"

namespace vorlix {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool UsageError(const std::string& message) {
    std::cerr << "zrv: " << message << "\nTry 'zrv --help'.\n";
    return false;
}

}  // namespace

bool ChooseDeviceOutput(const std::string& format, const std::string& output, bool bigEndian,
                        const std::string& arrayName, ConvertOptions* options) {
    const std::string chosen = Lower(format);
    // The size test keeps size() - 2 from wrapping on short names, and a bare ".h" doesn't count
    // as a header.
    const bool namesHeader = output.size() > 2 && Lower(output.substr(output.size() - 2)) == ".h";
    // An explicit format beats the extension: rgb565 with -o logo.h leaves cArray false.
    options->cArray = chosen == "c" || (chosen.empty() && namesHeader);
    options->rgb565 = chosen == "rgb565";
    options->bigEndian = bigEndian;
    options->arrayName = arrayName;
    // With encode --to c -o x.png, pngOutput arrives here already true.
    if (options->cArray) options->pngOutput = false;
    if (bigEndian && !options->rgb565 && !options->cArray)
        return UsageError("--big-endian goes with --to rgb565 or --to c");
    if (!arrayName.empty() && !options->cArray) return UsageError("--name goes with --to c");
    if (!arrayName.empty() && !IsCIdentifier(arrayName))
        return UsageError("--name takes a C identifier: a letter, then letters, digits and single underscores "
                          "(not a keyword), such as logo_small");
    return true;
}

const char* DeviceOutputExtension(const ConvertOptions& options) { return options.cArray ? ".h" : ".bin"; }

}  // namespace vorlix
