#include "commands/dropped_files.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "codec/codec_error.h"
#include "commands/commands.h"
#include "commands/output_path.h"
#include "commands/replace_question.h"
#include "commands/source_file.h"

namespace vorlix {

namespace {

// Why an output of a drop was not written although its source could be converted.
const char* const kWouldReplaceDropped = "it would replace a dropped file";
const char* const kMadeAlready = "it was made from another dropped file";

// Why a dropped file that is no picture Vorlix reads, by its first bytes, was not
// converted. The source is opened the way a conversion opens it, so that a pipe
// can't hold the drop up.
std::string WhyNotRecognised(const std::string& path) {
    uint64_t size = 0;
    CodecError why = CodecError::None;
    std::FILE* file = OpenSourceFile(path.c_str(), &size, &why);
    if (!file) {
        if (why == CodecError::CannotOpen) return " cannot be read";
        return std::string(" cannot be read (") + DescribeCodecError(why) + ")";
    }
    std::fclose(file);
    return " is not a picture that Vorlix reads (BMP, PNG, JPEG, GIF, WebP or ZRV)";
}

// What is to happen to one dropped file, decided before anything is written.
struct PlannedFile {
    std::string source;
    bool recognised = false;  // a BMP or a ZRV file by its first bytes
    Direction direction = Direction::BmpToZrv;
    std::string output;
    const char* refusal = nullptr;  // set: the output is not written, for this reason
};

std::vector<PlannedFile> Plan(const std::vector<std::string>& sources) {
    const std::set<std::string> dropped(sources.begin(), sources.end());
    std::set<std::string> outputs;
    std::vector<PlannedFile> plan;
    for (const std::string& source : sources) {
        PlannedFile file;
        file.source = source;
        file.recognised = DirectionFromContent(source, &file.direction);
        if (file.recognised) {
            file.output = MakeOutputPath(source, DescribeDirection(file.direction).targetExtension);
            if (dropped.count(file.output))
                file.refusal = kWouldReplaceDropped;
            else if (!outputs.insert(file.output).second)
                file.refusal = kMadeAlready;
        }
        plan.push_back(std::move(file));
    }
    return plan;
}

}  // namespace

DropOutcome ConvertDroppedFiles(CommandUi& ui, const std::vector<std::string>& paths) {
    std::vector<std::string> sources;
    for (const std::string& path : paths)
        if (std::find(sources.begin(), sources.end(), path) == sources.end()) sources.push_back(path);
    if (sources.empty()) return DropOutcome::NothingDropped;

    const std::vector<PlannedFile> plan = Plan(sources);
    std::vector<std::string> existing;
    for (const PlannedFile& file : plan)
        if (file.recognised && !file.refusal && OutputExists(file.output)) existing.push_back(file.output);
    if (!existing.empty() && !ui.AskToReplace(ReplaceQuestion(existing))) return DropOutcome::Cancelled;

    // Failures are listed first, so that in a long list they are seen without scrolling.
    const bool single = plan.size() == 1;
    std::string failures, successes;
    size_t created = 0;
    auto add = [](std::string* list, const std::string& line) {
        if (!list->empty()) *list += '\n';
        *list += line;
    };
    BusyCursorScope busy(ui);
    for (const PlannedFile& file : plan) {
        if (!file.recognised) {
            add(&failures, "ERROR: " + file.source + WhyNotRecognised(file.source));
            continue;
        }
        const char* refusal = file.refusal;
        CodecError why = CodecError::None;
        if (!refusal && !ConvertFile(file.direction, file.source, file.output, &why))
            refusal = DescribeCodecError(why);
        if (refusal) {
            // Alone, the reason gets the second line as after a button's conversion;
            // in a list it follows the output in brackets.
            add(&failures, "ERROR creating " + file.output + (single ? "\n" + std::string(refusal)
                                                                     : " (" + std::string(refusal) + ")"));
        } else {
            add(&successes, file.output + " created...");
            ++created;
        }
    }
    busy.End();

    const size_t failed = plan.size() - created;
    std::string lines = failures;
    if (!successes.empty()) add(&lines, successes);
    std::string text = lines;
    if (!single) {
        std::string summary = std::to_string(created) + " created";
        if (failed) summary += ", " + std::to_string(failed) + " failed";
        text = summary + "\n" + lines;
    }
    ui.ShowMessage(text, failed ? MessageIcon::Error : MessageIcon::Information);
    return failed ? DropOutcome::SomeFailed : DropOutcome::AllCreated;
}

}  // namespace vorlix
