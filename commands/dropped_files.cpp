#include "commands/dropped_files.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "codec/codec_error.h"
#include "commands/commands.h"
#include "commands/natural_order.h"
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
    if (!OpenSourceFile(path.c_str(), &size, &why)) {
        if (why == CodecError::CannotOpen) return " cannot be read";
        return std::string(" cannot be read (") + DescribeCodecError(why) + ")";
    }
    if (size == 0) return std::string(" (") + DescribeCodecError(CodecError::EmptyFile) + ")";
    return " is not a picture that Vorlix reads (BMP, PNG, JPEG, GIF, WebP or ZRV)";
}

// `line` with `reason`: on a second line when the file is the drop's only one, as
// after a button's conversion; in a list, in brackets after it.
std::string WithReason(std::string line, const std::string& reason, bool single) {
    line += single ? "\n" : " (";
    line += reason;
    if (!single) line += ')';
    return line;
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

    // In the order people count, so that the list reads "beach 2" before "beach 10",
    // however the file manager or the shell handed them over.
    std::stable_sort(sources.begin(), sources.end(), NaturalLess);

    const std::vector<PlannedFile> plan = Plan(sources);
    std::vector<size_t> existing;
    for (size_t i = 0; i < plan.size(); ++i)
        if (plan[i].recognised && !plan[i].refusal && OutputExists(plan[i].output)) existing.push_back(i);
    // Every question is answered before anything is converted, so that Cancel leaves
    // the whole drop undone. One file alone: Replace or Cancel; one of several: Skip
    // too, and "apply to all" for the ones still to be asked about.
    std::vector<bool> skipped(plan.size(), false);
    if (plan.size() == 1 && !existing.empty()) {
        if (!ui.AskToReplace(ReplaceQuestion({plan[0].output}))) return DropOutcome::Cancelled;
    } else {
        bool answeredForAll = false;
        CommandUi::ReplaceAnswer forAll = CommandUi::ReplaceAnswer::Cancel;
        for (size_t k = 0; k < existing.size(); ++k) {
            CommandUi::ReplaceAnswer answer = forAll;
            if (!answeredForAll) {
                const CommandUi::ReplaceChoice choice =
                    ui.AskToReplaceOneOf(ReplaceQuestion({plan[existing[k]].output}), existing.size() - k - 1);
                answer = choice.answer;
                if (choice.applyToAll) {
                    answeredForAll = true;
                    forAll = answer;
                }
            }
            if (answer == CommandUi::ReplaceAnswer::Cancel) return DropOutcome::Cancelled;
            skipped[existing[k]] = answer == CommandUi::ReplaceAnswer::Skip;
        }
    }

    // Failures are listed first, so that in a long list they are seen without scrolling.
    const bool single = plan.size() == 1;
    std::string failures, kept, successes;
    size_t created = 0;
    size_t skips = 0;
    size_t damaged = 0;  // created from a ZRV file whose runs stop short
    auto add = [](std::string* list, const std::string& line) {
        if (!list->empty()) *list += '\n';
        *list += line;
    };
    BusyCursorScope busy(ui);
    for (size_t i = 0; i < plan.size(); ++i) {
        const PlannedFile& file = plan[i];
        if (skipped[i]) {
            add(&kept, file.output + " not replaced (skipped)");
            ++skips;
            continue;
        }
        if (!file.recognised) {
            add(&failures, "ERROR: " + file.source + WhyNotRecognised(file.source));
            continue;
        }
        const char* refusal = file.refusal;
        CodecError why = CodecError::None;
        ZrvCoverage coverage;
        if (!refusal && !ConvertFile(file.direction, file.source, file.output, &why, &coverage))
            refusal = DescribeCodecError(why);
        if (refusal) {
            add(&failures, WithReason("ERROR creating " + file.output, refusal, single));
        } else if (!coverage.Complete()) {
            // A damaged ZRV file: converted, with what is missing said as for a failure.
            add(&successes, WithReason(file.output + " created...", DescribeCoverage(coverage), single));
            ++created;
            ++damaged;
        } else {
            add(&successes, file.output + " created...");
            ++created;
        }
    }
    busy.End();

    const size_t failed = plan.size() - created - skips;
    std::string lines = failures;
    if (!kept.empty()) add(&lines, kept);
    if (!successes.empty()) add(&lines, successes);
    std::string text = lines;
    if (!single) {
        std::string summary = std::to_string(created) + " created";
        if (skips) summary += ", " + std::to_string(skips) + " skipped";
        if (failed) summary += ", " + std::to_string(failed) + " failed";
        text = summary + "\n" + lines;
    }
    ui.ShowMessage(text, failed ? MessageIcon::Error : damaged ? MessageIcon::Warning : MessageIcon::Information);
    return failed ? DropOutcome::SomeFailed : DropOutcome::AllCreated;
}

}  // namespace vorlix
