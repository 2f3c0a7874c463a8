// zrv: the command-line converter between pictures and ZRV, on the same commands and
// codec as the desktop program.
//
//     zrv encode [-o OUT] [-q] [-f] [--background RRGGBB] [--dither] FILE...
//                                        BMP, PNG, JPEG, GIF, WebP -> ZRV, each output beside its source
//     zrv decode [-o OUT] [-q] [-f] [--to bmp|png] FILE...
//                                        ZRV -> 24-bit BMP (or PNG), likewise
//     zrv encode --to c [--name IDENT] ...  a C header holding the ZRV file (also -o NAME.h)
//     zrv decode --to rgb565|c [--big-endian] [--name IDENT] ...
//                                        raw RGB565 words, or a C header holding them
//     zrv info FILE...                   what each ZRV file holds
//
// FILE "-" is standard input (with -o), OUT "-" standard output. An output beside its
// source that exists already is replaced only with -f, or when the user says so on a
// terminal; OUT is always replaced. Every file name printed is made terminal-safe
// (QuoteName).
//
// stdout carries one "SOURCE -> OUTPUT" line per converted file (none with -q) and the
// info blocks; stderr one "zrv: ..." line per failed file. Exit status: 0 when every
// file succeeded, 1 when any failed (the others are still done), 2 on a usage error.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "commands/replace_question.h"
#include "files/output_file.h"

namespace vorlix {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintFailure(const std::string& source, const std::string& target, const std::string& reason) {
    std::cout.flush();  // keep the order of the two streams when they share a terminal
    std::cerr << "zrv: " << QuoteName(source);
    if (!target.empty()) std::cerr << " -> " << QuoteName(target);
    std::cerr << ": " << reason << "\n";
}

// Whether an existing output whose name was derived from its source may be replaced,
// as gzip asks: with -f yes; on a terminal the user is asked; without one, no.
bool MayReplace(const std::string& target, bool force) {
    if (force) return true;
    if (!CanAskOnTerminal()) return false;
    std::cout.flush();
    std::cerr << "zrv: " << QuoteName(target) << " already exists; replace? (y/N) " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        std::cerr << "\n";
        return false;
    }
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

int ConvertAll(Direction direction, const std::vector<std::string>& files, const std::string& output, bool quiet,
               const ConvertOptions& options, bool force = false) {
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
        // An output named with -o is the user's own choice and replaced without asking.
        // An output that is the source itself is refused as such by the conversion.
        FileIdentity sourceIdentity;
        const bool isSource = IdentityOfPath(source.c_str(), &sourceIdentity) && IdentityOfPath(target.c_str(), &existing) &&
                              sourceIdentity.device == existing.device && sourceIdentity.inode == existing.inode;
        if (output.empty() && !isSource && OutputExists(target) && !MayReplace(target, force)) {
            status = kExitFailed;
            PrintFailure(source, target, CanAskOnTerminal() ? "already exists; not replaced"
                                                            : "already exists; not replaced (-f replaces it)");
            continue;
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
                std::cerr << "zrv: " << QuoteName(source) << ": " << DescribeCoverage(coverage) << "\n";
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

// A usage error as GNU programs report it: what was wrong, then where to look; the
// exit status is 2.
int UsageError(const std::string& what) {
    std::cout.flush();
    std::cerr << "zrv: " << what << "\nTry 'zrv --help'.\n";
    return kExitUsage;
}

// CLI11's words for a usage error, in the form of the other messages: lower case,
// the argument named as given.
std::string DescribeParseError(const CLI::ParseError& error) {
    std::string text = error.what();
    const std::string notExpected = "not expected: ";
    const size_t extras = text.find(notExpected);
    if (dynamic_cast<const CLI::ExtrasError*>(&error) && extras != std::string::npos) {
        std::string first = text.substr(extras + notExpected.size());
        first = first.substr(0, first.find(' '));
        return (first.size() > 1 && first[0] == '-' ? "unrecognized option '" : "unexpected argument '") + first + "'";
    }
    const std::string required = " is required";
    if (dynamic_cast<const CLI::RequiredError*>(&error) && text.size() > required.size() &&
        text.compare(text.size() - required.size(), required.size(), required) == 0) {
        const std::string what = text.substr(0, text.size() - required.size());
        return what == "A subcommand" ? "missing command (encode, decode or info)" : "missing " + what;
    }
    const std::string missing = " required TEXT missing";
    const size_t colon = text.find(':');
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && colon != std::string::npos &&
        text.find(missing) != std::string::npos)
        return "option '" + text.substr(0, colon) + "' needs a value";
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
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
    bool force = false;

    auto addConversion = [&](const char* name, const char* description) {
        CLI::App* command = app.add_subcommand(name, description);
        command->add_option("-o,--output", output, "Output path (only with exactly one FILE; - is standard output)");
        command->add_flag("-q,--quiet", quiet, "Print nothing for files that converted");
        command->add_flag("-f,--force", force,
                          "Replace an existing output beside the source without asking (on a terminal zrv asks; "
                          "otherwise it refuses); an -o OUT is always replaced");
        command->add_option("FILE", files, "Source files (- is standard input)")->required();
        return command;
    };
    CLI::App* encode = addConversion(
        "encode", "Convert BMP, PNG, JPEG, GIF or WebP files (told by content) to ZRV; NAME.bmp gives NAME.zrv beside it; "
        "an existing NAME.zrv is replaced with -f, or when you answer y on a terminal");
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
    bool dither = false;
    encode->add_flag("--dither", dither,
                     "Spread the error of the cut to 5/6/5 bits (Floyd-Steinberg), so gradients show no bands; "
                     "for photos, not for flat graphics, whose runs it breaks");
    CLI::App* decode = addConversion(
        "decode", "Convert ZRV files to 24-bit BMP, or PNG with --to png or an -o ending in .png; NAME.zrv gives NAME.bmp beside it; "
        "an existing NAME.bmp is replaced with -f, or when you answer y on a terminal");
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

    // The command comes first: a word that names none is reported as such, not as a
    // missing one.
    auto isCommand = [&app](const char* word) {
        try {
            return app.get_subcommand(word) != nullptr;
        } catch (const CLI::OptionNotFound&) {
            return false;
        }
    };
    if (argc > 1 && argv[1][0] != '-' && !isCommand(argv[1]))
        return UsageError("unknown command '" + QuoteName(argv[1]) + "'");
    // Before the command only --help and --version are known; CLI11 would call
    // anything else a missing command.
    if (argc > 1 && argv[1][0] == '-' && std::strcmp(argv[1], "-h") != 0 && std::strcmp(argv[1], "--help") != 0 &&
        std::strcmp(argv[1], "--version") != 0)
        return UsageError("unrecognized option '" + QuoteName(argv[1]) + "'");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            app.exit(e);  // --help or --version
            return FinishStandardOutput(kExitOk);
        }
        // An unknown option is what was wrong, also when CLI11 stopped at a missing FILE.
        for (const CLI::App* command : {encode, decode, info})
            for (const std::string& extra : command->remaining())
                if (extra.size() > 1 && extra[0] == '-') return UsageError("unrecognized option '" + QuoteName(extra) + "'");
        return UsageError(DescribeParseError(e));
    }

    // An empty name (an unset variable in a script) would otherwise mean "beside the source".
    if (output.empty() && encode->count("--output") + decode->count("--output") != 0)
        return UsageError("-o needs an output name (- for standard output)");
    if (!output.empty() && files.size() != 1) return UsageError("-o names one output; give exactly one FILE with it");
    const bool readsStandardInput = std::find(files.begin(), files.end(), "-") != files.end();
    if ((encode->parsed() || decode->parsed()) && readsStandardInput && output.empty())
        return UsageError("standard input (-) has no name to derive an output from; give -o OUT (or -o - for standard output)");

    ConvertOptions options;
    if (encode->parsed() && !ParseColour(background, &options.background))
        return UsageError("--background takes a colour as six hex digits RRGGBB, such as ffffff");
    options.dither = dither;
    for (char& c : outputFormat) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    options.pngOutput = outputFormat.empty() ? NamesPng(output) : outputFormat == "png";
    if (!ChooseDeviceOutput(encode->parsed() ? encodeFormat : outputFormat, output, bigEndian, arrayName, &options))
        return kExitUsage;

    int status = kExitOk;
    if (encode->parsed()) status = ConvertAll(Direction::BmpToZrv, files, output, quiet, options, force);
    else if (decode->parsed()) status = ConvertAll(Direction::ZrvToBmp, files, output, quiet, options, force);
    else if (info->parsed()) status = DescribeAll(files);

    return FinishStandardOutput(status);
}
