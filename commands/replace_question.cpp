/*
 * Tells whether an output would replace an existing file, and words the question that the user is
 * asked about such files.
 */
#include "commands/replace_question.h"

#include <filesystem>
#include <system_error>

namespace vorlix {

bool OutputExists(const std::string& path) {
    // The path is UTF-8 everywhere; on Windows a narrow path would mean the ANSI code page.
    const std::u8string utf8(path.begin(), path.end());
    // With this argument is_regular_file doesn't throw: a path that can't be examined gives false,
    // the same as a missing file, so no question is asked about it.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(utf8), error);
}

namespace {

std::string FileNameOf(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.rfind('/');
#endif
    // For "out/photo.bmp" the slash is at 3, so the name starts at 4: "photo.bmp".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ReplaceQuestion(const std::vector<std::string>& outputs) {
    std::string question = outputs.size() == 1
                               ? FileNameOf(outputs[0]) + " already exists. Replace it?"
                               : std::to_string(outputs.size()) + " files already exist. Replace them?";
    // A single file is listed too, since the first line gives its name without the folder.
    for (const std::string& output : outputs) question += "\n" + output;
    return question;
}

}  // namespace vorlix
