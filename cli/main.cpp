// zrv: the command-line converter between uncompressed BMP and ZRV, on the same
// commands and codec as the desktop program.
//
//     zrv encode [-o OUT] [-q] FILE...   BMP -> ZRV, each output beside its source
//     zrv decode [-o OUT] [-q] FILE...   ZRV -> 24-bit BMP, likewise
//     zrv info FILE...                   what each ZRV file holds
//
// stdout carries one "SOURCE -> OUTPUT" line per converted file (none with -q) and the
// info blocks; stderr one "zrv: ..." line per failed file. Exit status: 0 when every
// file succeeded, 1 when any failed (the others are still done), 2 on a usage error.
#include <CLI/CLI.hpp>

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

int ConvertAll(Direction direction, const std::vector<std::string>& files, const std::string& output, bool quiet) {
    const char* extension = DescribeDirection(direction).targetExtension;
    int status = kExitOk;
    for (const std::string& source : files) {
        const std::string target = output.empty() ? MakeOutputPath(source, extension) : output;
        CodecError why = CodecError::None;
        ZrvCoverage coverage;
        if (ConvertFile(direction, source, target, &why, &coverage)) {
            if (!quiet) std::cout << source << " -> " << target << "\n";
            if (!coverage.Complete()) {
                std::cout.flush();
                std::cerr << "zrv: " << source << ": runs cover " << coverage.covered << " of " << coverage.pixels
                          << " pixels; the rest is black\n";
            }
            continue;
        }
        status = kExitFailed;
        std::cout.flush();  // keep the order of the two streams when they share a terminal
        if (IsOutputError(why))
            std::cerr << "zrv: " << source << " -> " << target << ": " << DescribeCodecError(why) << "\n";
        else
            std::cerr << "zrv: " << source << ": " << DescribeCodecError(why) << "\n";
    }
    return status;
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
    CLI::App app{"zrv - convert pictures between uncompressed BMP and ZRV", "zrv"};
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
        "encode", "Convert BMP files (1, 4, 8, 16, 24 or 32 bits, uncompressed) to ZRV; NAME.bmp gives NAME.zrv beside it");
    CLI::App* decode = addConversion("decode", "Convert ZRV files to 24-bit BMP; NAME.zrv gives NAME.bmp beside it");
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

    int status = kExitOk;
    if (encode->parsed()) status = ConvertAll(Direction::BmpToZrv, files, output, quiet);
    else if (decode->parsed()) status = ConvertAll(Direction::ZrvToBmp, files, output, quiet);
    else if (info->parsed()) status = DescribeAll(files);

    std::cout.flush();
    if (!std::cout) {
        std::cerr << "zrv: cannot write to standard output\n";
        return kExitFailed;
    }
    return status;
}
