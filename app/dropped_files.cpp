/*
 * Converts a batch of dropped files one after another and gathers a report line for each. Every
 * source goes through direction detection, output naming, two collision checks and the conversion
 * itself; the first of these to refuse decides its line, and the batch goes on with the next
 * source.
 */
#include "app/dropped_files.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "codec/codec_error.h"
#include "commands/commands.h"

namespace {

// Why an output of a drop was not written although its source could be converted.
const char* const kWouldReplaceDropped = "it would replace a dropped file";
const char* const kMadeAlready = "it was made from another dropped file";

bool Readable(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

}  // namespace

void ConvertDroppedFiles(CommandUi& ui, const std::vector<std::string>& paths) {
    std::vector<std::string> sources;
    // A linear search rather than a set, so that the report keeps the order of the drop.
    for (const std::string& path : paths)
        if (std::find(sources.begin(), sources.end(), path) == sources.end()) sources.push_back(path);
    if (sources.empty()) return;

    // Complete before the first conversion, so that an output is refused even when the file it
    // would overwrite comes later in the list. Paths are compared as plain strings.
    const std::set<std::string> dropped(sources.begin(), sources.end());
    std::set<std::string> outputs;
    std::string report;
    bool anyFailed = false;

    ui.BeginBusyCursor();
    for (const std::string& source : sources) {
        if (!report.empty()) report += '\n';
        Direction direction;
        if (!DirectionFromContent(source, &direction)) {
            report += "ERROR: " + source + (Readable(source) ? " is neither a BMP nor a ZRV file" : " cannot be read");
            anyFailed = true;
            continue;
        }
        const std::string output = MakeOutputPath(source, DescribeDirection(direction).targetExtension);
        const char* refusal = nullptr;
        // The conversion comes last in this chain, so nothing is written unless both name checks
        // pass. The insert tests and records the output name in one step.
        CodecError why = CodecError::None;
        if (dropped.count(output))
            refusal = kWouldReplaceDropped;
        else if (!outputs.insert(output).second)
            refusal = kMadeAlready;
        else if (!ConvertFile(direction, source, output, &why))
            refusal = DescribeCodecError(why);

        if (refusal) {
            report += "ERROR creating " + output + " (" + refusal + ")";
            anyFailed = true;
        } else {
            report += output + " created...";
        }
    }
    ui.EndBusyCursor();
    ui.ShowMessage(report, anyFailed ? MessageIcon::Error : MessageIcon::Information);
}
