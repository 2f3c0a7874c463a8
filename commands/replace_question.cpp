#include "commands/replace_question.h"

#include <sys/stat.h>

bool OutputExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG;
}

namespace {

std::string FileNameOf(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ReplaceQuestion(const std::vector<std::string>& outputs) {
    std::string question = outputs.size() == 1
                               ? FileNameOf(outputs[0]) + " already exists. Replace it?"
                               : std::to_string(outputs.size()) + " files already exist. Replace them?";
    for (const std::string& output : outputs) question += "\n" + output;
    return question;
}
