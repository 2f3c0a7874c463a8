// zrv: the command-line converter between pictures and ZRV, on the same commands and
// codec as the desktop program.
//
//     zrv encode [-o OUT] [-q] [--background RRGGBB] FILE...
//                                        BMP, PNG, JPEG, GIF, WebP -> ZRV, each output beside its source
//     zrv decode [-o OUT] [-q] [--to bmp|png] FILE...
//                                        ZRV -> 24-bit BMP (or PNG), likewise
//     zrv info FILE...                   what each ZRV file holds
//
// stdout carries one "SOURCE -> OUTPUT" line per converted file (none with -q) and the
// info blocks; stderr one "zrv: ..." line per failed file. Exit status: 0 when every
// file succeeded, 1 when any failed (the others are still done), 2 on a usage error.
#include <CLI/CLI.hpp>

#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "cli/zrv_info.h"
#include "codec/codec_error.h"
#include "commands/commands.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Errors that concern the output rather than the source: their line names both.
bool IsOutputError(CodecError error) {
    switch (error) {
        case CodecError::OutputReadOnly:
        case CodecError::OutputNotFile:
        case CodecError::CannotCreate:
        case CodecError::WriteFailed:
            return true;
        default:
            return false;
    }
}

int ConvertAll(Direction direction, const std::vector<std::string>& files, const std::string& output, bool quiet,
               const ConvertOptions& options) {
    const char* extension = options.pngOutput ? ".png" : DescribeDirection(direction).targetExtension;
    int status = kExitOk;
    for (const std::string& source : files) {
        const std::string target = output.empty() ? MakeOutputPath(source, extension) : output;
        CodecError why = CodecError::None;
        std::string detail;
        if (ConvertFile(direction, source, target, options, &why, &detail)) {
            if (!quiet) std::cout << source << " -> " << target << "\n";
            continue;
        }
        status = kExitFailed;
        std::cout.flush();  // keep the order of the two streams when they share a terminal
        if (IsOutputError(why))
            std::cerr << "zrv: " << source << " -> " << target << ": " << DescribeCodecError(why) << "\n";
        else
            std::cerr << "zrv: " << source << ": " << DescribeCodecError(why)
                      << (detail.empty() ? "" : " (" + detail + ")") << "\n";
    }
    return status;
}

// "RRGGBB" (six hex digits, an optional leading '#') to 0xRRGGBB.
bool ParseColour(const std::string& text, uint32_t* colour) {
    const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (digits.size() != 6 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    *colour = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return true;
}

// A path whose extension is .png, in any case.
bool NamesPng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

int DescribeAll(const std::vector<std::string>& files) {
    int status = kExitOk;
    for (const std::string& path : files) {
        ZrvSummary summary;
        CodecError why = CodecError::None;
        if (SummarizeZrvFile(path, &summary, &why)) {
            PrintZrvSummary(std::cout, path, summary);
            continue;
        }
        status = kExitFailed;
        std::cout.flush();
        std::cerr << "zrv: " << path << ": " << DescribeCodecError(why) << "\n";
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zrv - convert BMP, PNG, JPEG, GIF and WebP pictures to ZRV, and ZRV to BMP or PNG", "zrv"};
    app.set_version_flag("--version", "zrv " ZRV_VERSION);
    app.require_subcommand(1);

    std::vector<std::string> files;
    std::string output;
    bool quiet = false;

    auto addConversion = [&](const char* name, const char* description) {
        CLI::App* command = app.add_subcommand(name, description);
        command->add_option("-o,--output", output, "Output path (only with exactly one FILE)");
        command->add_flag("-q,--quiet", quiet, "Print nothing for files that converted");
        command->add_option("FILE", files, "Source files")->required();
        return command;
    };
    CLI::App* encode = addConversion(
        "encode", "Convert BMP, PNG, JPEG, GIF or WebP files (told by content) to ZRV; NAME.png gives NAME.zrv beside it");
    encode->footer(
        "What each format gives, before the 5/6/5 cut:\n"
        "  BMP   uncompressed, 1, 4, 8, 16, 24 or 32 bits per pixel\n"
        "  PNG   any type and depth; 16-bit channels at their top 8 bits; interlaced too\n"
        "  JPEG  the pixels libjpeg-turbo decodes; EXIF orientation not applied; CMYK refused\n"
        "  GIF   the first frame\n"
        "  WebP  lossy or lossless; animations refused\n"
        "Transparent pixels are laid on --background (black by default).");
    std::string background = "000000";
    encode->add_option("--background", background, "RRGGBB colour that transparent pixels are laid on (default 000000, black)");
    CLI::App* decode = addConversion(
        "decode", "Convert ZRV files to 24-bit BMP, or PNG with --to png or an -o ending in .png; NAME.zrv gives NAME.bmp beside it");
    std::string outputFormat;
    decode->add_option("--to", outputFormat, "Output format: bmp (default) or png")
        ->check(CLI::IsMember({"bmp", "png"}, CLI::ignore_case));
    CLI::App* info = app.add_subcommand("info", "Describe ZRV files: size, flags, runs, pixels covered, BMP size");
    info->add_option("FILE", files, "ZRV files")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }

    if (!output.empty() && files.size() != 1) {
        std::cerr << "zrv: -o names one output; give exactly one FILE with it\n"
                  << "Run with --help for more information.\n";
        return kExitUsage;
    }

    ConvertOptions options;
    if (encode->parsed() && !ParseColour(background, &options.background)) {
        std::cerr << "zrv: --background takes a colour as six hex digits RRGGBB, such as ffffff\n"
                  << "Run with --help for more information.\n";
        return kExitUsage;
    }
    for (char& c : outputFormat) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    options.pngOutput = outputFormat.empty() ? NamesPng(output) : outputFormat == "png";

    int status = kExitOk;
    if (encode->parsed()) status = ConvertAll(Direction::BmpToZrv, files, output, quiet, options);
    else if (decode->parsed()) status = ConvertAll(Direction::ZrvToBmp, files, output, quiet, options);
    else if (info->parsed()) status = DescribeAll(files);

    std::cout.flush();
    if (!std::cout) {
        std::cerr << "zrv: cannot write to standard output\n";
        return kExitFailed;
    }
    return status;
}
