// zrv: the command-line converter between pictures and ZRV, on the same commands and
// codec as the desktop program.
//
//     zrv encode [-o OUT] [-q] [--background RRGGBB] FILE...
//                                        BMP, PNG, JPEG, GIF, WebP -> ZRV, each output beside its source
//     zrv decode [-o OUT] [-q] [--to bmp|png] FILE...
//                                        ZRV -> 24-bit BMP (or PNG), likewise
//     zrv encode --to c [--name IDENT] ...  a C header holding the ZRV file (also -o NAME.h)
//     zrv decode --to rgb565|c [--big-endian] [--name IDENT] ...
//                                        raw RGB565 words, or a C header holding them
//     zrv info FILE...                   what each ZRV file holds
//
// FILE "-" is standard input (with -o), OUT "-" standard output. Every file name
// printed is made terminal-safe (QuoteName).
//
// stdout carries one "SOURCE -> OUTPUT" line per converted file (none with -q) and the
// info blocks; stderr one "zrv: ..." line per failed file. Exit status: 0 when every
// file succeeded, 1 when any failed (the others are still done), 2 on a usage error.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/device_options.h"
#include "cli/platform.h"
#include "cli/quote_name.h"
#include "cli/zrv_info.h"
#include "codec/codec_error.h"
#include "commands/commands.h"
#include "commands/output_path.h"
#include "files/output_file.h"

namespace vorlix {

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
        case CodecError::OutputIsSource:
        case CodecError::DiskFull:
        case CodecError::QuotaExceeded:
        case CodecError::FileTooLarge:
        case CodecError::BrokenPipe:
        case CodecError::ReadOnlyFileSystem:
        case CodecError::NameTooLong:
        case CodecError::ReplaceDenied:
        case CodecError::FolderNotWritable:
        case CodecError::FolderMissing:
        case CodecError::OutputIsTerminal:
        case CodecError::NoReader:
        case CodecError::UntrustedLink:
        case CodecError::OthersFileInSharedFolder:
        case CodecError::LinkLoop:
            return true;
        default:
            return false;
    }
}

void PrintFailure(const std::string& source, const std::string& target, const std::string& reason) {
    std::cout.flush();  // keep the order of the two streams when they share a terminal
    std::cerr << "zrv: " << QuoteName(source);
    if (!target.empty()) std::cerr << " -> " << QuoteName(target);
    std::cerr << ": " << reason << "\n";
}

int ConvertAll(Direction direction, const std::vector<std::string>& files, const std::string& output, bool quiet,
               const ConvertOptions& options) {
    const char* extension = options.pngOutput ? ".png" : DescribeDirection(direction).targetExtension;
    if (options.cArray || options.rgb565) extension = DeviceOutputExtension(options);
    // The outputs written in this run, by the file they became, with their sources: a
    // second source that maps to one of them would replace the first's result.
    std::vector<std::pair<FileIdentity, std::string>> written;
    int status = kExitOk;
    for (const std::string& source : files) {
        const std::string target = output.empty() ? MakeOutputPath(source, extension) : output;
        FileIdentity existing;
        if (IdentityOfPath(target.c_str(), &existing)) {
            const auto first = std::find_if(written.begin(), written.end(), [&](const auto& entry) {
                return entry.first.device == existing.device && entry.first.inode == existing.inode;
            });
            if (first != written.end()) {
                status = kExitFailed;
                PrintFailure(source, target, "same output as " + QuoteName(first->second));
                continue;
            }
        }
        CodecError why = CodecError::None;
        std::string detail;
        ZrvCoverage coverage;
        if (ConvertFile(direction, source, target, options, &why, &detail, &coverage)) {
            FileIdentity made;
            if (IdentityOfPath(target.c_str(), &made)) written.emplace_back(made, source);
            if (!quiet && !GoesToStandardOutput(target)) std::cout << QuoteName(source) << " -> " << QuoteName(target) << "\n";
            if (!coverage.Complete()) {
                std::cout.flush();
                std::cerr << "zrv: " << QuoteName(source) << ": runs cover " << coverage.covered << " of "
                          << coverage.pixels << " pixels; the rest is black\n";
            }
            continue;
        }
        status = kExitFailed;
        if (IsOutputError(why))
            PrintFailure(source, target, DescribeCodecError(why));
        else
            PrintFailure(source, std::string(),
                         std::string(DescribeCodecError(why)) + (detail.empty() ? "" : " (" + QuoteName(detail) + ")"));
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
            PrintZrvSummary(std::cout, QuoteName(path), summary);
            continue;
        }
        status = kExitFailed;
        PrintFailure(path, std::string(), DescribeCodecError(why));
    }
    return status;
}

// Flushes standard output; a failure there (a closed pipe, a full disk) is the run's
// failure, reported once.
int FinishStandardOutput(int status) {
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed) return status;
    std::cerr << "zrv: cannot write to standard output\n";
    return kExitFailed;
}

}  // namespace

}  // namespace vorlix

using namespace vorlix;

int main(int argc, char** argv) {
    PrepareProcess(&argc, &argv);
    CLI::App app{"zrv - convert BMP, PNG, JPEG, GIF and WebP pictures to ZRV, and ZRV to BMP or PNG", "zrv"};
    app.set_version_flag("--version", "zrv " ZRV_VERSION);
    app.require_subcommand(1);

    std::vector<std::string> files;
    std::string output;
    bool quiet = false;

    auto addConversion = [&](const char* name, const char* description) {
        CLI::App* command = app.add_subcommand(name, description);
        command->add_option("-o,--output", output, "Output path (only with exactly one FILE; - is standard output)");
        command->add_flag("-q,--quiet", quiet, "Print nothing for files that converted");
        command->add_option("FILE", files, "Source files (- is standard input)")->required();
        return command;
    };
    CLI::App* encode = addConversion(
        "encode", "Convert BMP, PNG, JPEG, GIF or WebP files (told by content) to ZRV; NAME.bmp gives NAME.zrv beside it");
    encode->footer(
        "What each format gives, before the 5/6/5 cut:\n"
        "  BMP   1, 4, 8, 16, 24 or 32 bits per pixel; uncompressed, RLE or bit fields\n"
        "  PNG   any type and depth; 16-bit channels at their top 8 bits; interlaced too\n"
        "  JPEG  the pixels libjpeg-turbo decodes; EXIF orientation not applied; CMYK refused\n"
        "  GIF   the first frame\n"
        "  WebP  lossy or lossless; animations refused\n"
        "Transparent pixels are laid on --background (black by default).");
    std::string encodeFormat;
    encode->add_option("--to", encodeFormat, "Output format: zrv (default) or c, a C header holding the ZRV file; "
                                             "an -o ending in .h chooses c")
        ->check(CLI::IsMember({"zrv", "c"}, CLI::ignore_case));
    std::string background = "000000";
    encode->add_option("--background", background, "RRGGBB colour that transparent pixels are laid on (default 000000, black)");
    CLI::App* decode = addConversion(
        "decode", "Convert ZRV files to 24-bit BMP, or PNG with --to png or an -o ending in .png; NAME.zrv gives NAME.bmp beside it");
    std::string outputFormat;
    decode->add_option("--to", outputFormat,
                       "Output format: bmp (default), png, rgb565 (raw pixel words, top row first) or c (a C "
                       "header holding those words); an -o ending in .png or .h chooses png or c")
        ->check(CLI::IsMember({"bmp", "png", "rgb565", "c"}, CLI::ignore_case));
    bool bigEndian = false;
    decode->add_flag("--big-endian", bigEndian, "With rgb565 or c: each word high byte first (for most SPI panels)");
    std::string arrayName;
    for (CLI::App* command : {encode, decode})
        command->add_option("--name", arrayName, "With c: the C array's name (default: from the output's file name)");
    CLI::App* info = app.add_subcommand("info", "Describe ZRV files: size, flags, runs, pixels covered, BMP size");
    info->add_option("FILE", files, "ZRV files (- is standard input)")->required();

    // How long a named pipe is waited on for its writer or reader, in seconds.
    if (const char* wait = std::getenv("ZRV_PIPE_WAIT")) {
        char* end = nullptr;
        const double seconds = std::strtod(wait, &end);
        if (end != wait && *end == '\0' && seconds >= 0 && seconds <= 86400)
            SetPipeWaitMilliseconds(static_cast<int>(seconds * 1000));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? FinishStandardOutput(kExitOk) : kExitUsage;
    }

    // An empty name (an unset variable in a script) would otherwise mean "beside the source".
    if (output.empty() && encode->count("--output") + decode->count("--output") != 0) {
        std::cerr << "zrv: -o needs an output name (- for standard output)\n"
                  << "Run with --help for more information.\n";
        return kExitUsage;
    }
    if (!output.empty() && files.size() != 1) {
        std::cerr << "zrv: -o names one output; give exactly one FILE with it\n"
                  << "Run with --help for more information.\n";
        return kExitUsage;
    }
    const bool readsStandardInput = std::find(files.begin(), files.end(), "-") != files.end();
    if ((encode->parsed() || decode->parsed()) && readsStandardInput && output.empty()) {
        std::cerr << "zrv: standard input (-) has no name to derive an output from; give -o OUT (or -o - for standard output)\n";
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
    if (!ChooseDeviceOutput(encode->parsed() ? encodeFormat : outputFormat, output, bigEndian, arrayName, &options))
        return kExitUsage;

    int status = kExitOk;
    if (encode->parsed()) status = ConvertAll(Direction::BmpToZrv, files, output, quiet, options);
    else if (decode->parsed()) status = ConvertAll(Direction::ZrvToBmp, files, output, quiet, options);
    else if (info->parsed()) status = DescribeAll(files);

    return FinishStandardOutput(status);
}
